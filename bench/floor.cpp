// The floor of start-up and memory: the least a Qt 6 Widgets window of Clima's size can do,
// one label and one button. Built a second time as floor_curl, linked with libcurl as Clima is,
// to show what that link alone costs.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#ifdef FLOOR_CURL
#include <curl/curl.h>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Piso"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Atualize"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("Atualizar"), &window));
    window.resize(220, 200);
    window.show();
#ifdef FLOOR_CURL
    // Never true: it only keeps the link to libcurl.
    if (argc > 1000) {
        curl_easy_cleanup(curl_easy_init());
    }
#endif
    return app.exec();
}
