// atspi_tree APPLICATION: what a screen reader is told of APPLICATION's widgets, read over
// AT-SPI as Orca reads it: one line a widget, its depth, role and name, separated by tabs.
// Waits up to ten seconds for the application to appear on the accessibility bus.

#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

void print_tree(AtspiAccessible *node, int depth)
{
    gchar *role = atspi_accessible_get_role_name(node, nullptr);
    gchar *name = atspi_accessible_get_name(node, nullptr);
    std::printf("%d\t%s\t%s\n", depth, role ? role : "", name ? name : "");
    g_free(role);
    g_free(name);
    const gint children = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < children; ++i) {
        if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
            print_tree(child, depth + 1);
            g_object_unref(child);
        }
    }
}

AtspiAccessible *find_application(const char *wanted)
{
    AtspiAccessible *desktop = atspi_get_desktop(0);
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    AtspiAccessible *found = nullptr;
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible *application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        gchar *name = application ? atspi_accessible_get_name(application, nullptr) : nullptr;
        if (name && std::strcmp(name, wanted) == 0) {
            found = application;
        } else if (application) {
            g_object_unref(application);
        }
        g_free(name);
    }
    g_object_unref(desktop);
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || atspi_init() < 0) {
        std::fprintf(stderr, "usage: atspi_tree APPLICATION, with an accessibility bus\n");
        return 2;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (AtspiAccessible *application = find_application(argv[1])) {
            print_tree(application, 0);
            g_object_unref(application);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "atspi_tree: no application %s on the accessibility bus\n", argv[1]);
    return 1;
}
