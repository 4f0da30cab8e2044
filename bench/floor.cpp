// The floor of start-up and memory: the least a Qt 6 Widgets window of Clima's size can do,
// one label and one button. Built a second time as floor_network, linked with Qt Network as
// Clima must be, to show what that link alone costs.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#ifdef FLOOR_NETWORK
#include <QNetworkAccessManager>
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
#ifdef FLOOR_NETWORK
    // Never true: it only keeps the link to Qt Network.
    if (argc > 1000) {
        QNetworkAccessManager manager;
    }
#endif
    return app.exec();
}
