// The floor of start-up and memory: the least a Qt 6 Widgets window of Clima's size can do,
// one label and one button.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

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
    return app.exec();
}
