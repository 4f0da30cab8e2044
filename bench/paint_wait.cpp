// paint_wait PROGRAM [ARG...]: starts PROGRAM and prints, in milliseconds from the moment it
// was started, when its first top-level window was mapped and when that window was first
// painted, as the X server sees them; then ends the program at once and prints the processor
// time it had used, which a busy machine disturbs less than the clock. Needs $DISPLAY, with the
// DAMAGE extension (Xvfb has it).
//
// The X server reports every top-level window it creates (SubstructureNotify on the root);
// each gets a DAMAGE object at once, so the first drawing into it, after it is mapped, is the
// first paint a person would see.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <set>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Windows can be gone, or input-only, by the time they are asked about.
int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: paint_wait PROGRAM [ARG...]\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "paint_wait: no X display\n");
        return 1;
    }
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "paint_wait: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    std::set<Window> mapped;
    double map_time = -1;
    double paint_time = -1;
    while (paint_time < 0) {
        if (!XPending(display)) {
            if (waitpid(child, nullptr, WNOHANG) == child || now_ms() - start > 30'000) {
                std::fprintf(stderr, "paint_wait: %s ended or showed nothing in 30 s\n", argv[1]);
                return 1;
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(ConnectionNumber(display), &readable);
            timeval wait {0, 20'000};
            select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify) {
            mapped.insert(event.xmap.window);
            if (map_time < 0) {
                map_time = now_ms() - start;
            }
        } else if (event.type == damage_event + XDamageNotify) {
            const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
            if (mapped.count(damage.drawable)) {
                paint_time = now_ms() - start;
            }
        }
    }
    kill(child, SIGKILL);
    rusage usage {};
    wait4(child, nullptr, 0, &usage);
    const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("%.2f %.2f %.2f\n", map_time, paint_time, cpu);
    XCloseDisplay(display);
    return 0;
}
