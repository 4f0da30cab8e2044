// The window at start-up: its pictures, its six widgets on their grid, its title and colours.
#include "janela.h"

#include "atualizar.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace {

template <typename Widget, typename... Arguments>
Widget *place(QGridLayout &grid, const char *name, int row, int column, Arguments &...arguments)
{
    auto *widget = new Widget(grid.parentWidget(), arguments...);
    widget->setObjectName(QLatin1String(name));
    grid.addWidget(widget, row, column, Qt::AlignCenter);
    return widget;
}

QLabel *text_label(
    QGridLayout &grid, const char *name, int row, int column, const QString &text, int points)
{
    auto *label = place<QLabel>(grid, name, row, column);
    // A city is shown as typed: never read as rich text, which could also load local files.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(montserrat(points));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    return label;
}

// foto: shows its picture at the density it is painted at, chosen at each paint, so that it
// stays sharp when the window moves to another screen or the screen's scale changes.
class picture_label : public QLabel
{
public:
    picture_label(QWidget *parent, const weather_ui &ui)
        : QLabel(parent)
        , ui(ui)
    { }

    void show(picture_id id)
    {
        shown = id;
        setPixmap(ui.picture(id));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QPixmap &wanted = ui.picture(shown);
        if (pixmap().cacheKey() != wanted.cacheKey()) {
            setPixmap(wanted);
        }
        QLabel::paintEvent(event);
    }

private:
    const weather_ui &ui;
    picture_id shown = picture_id::erro;
};

} // namespace

QFont montserrat(int points)
{
    return QFont(QStringLiteral("Montserrat"), points);
}

weather_ui::weather_ui(const QString &folder)
    : current_hour([] { return QTime::currentTime().hour(); })
{
    picture_set read = read_pictures(folder);
    pictures = std::move(read.pictures);
    dense_pictures = std::move(read.dense_pictures);

    // The grid lives in a widget of its own that always takes the grid's natural size in the
    // window's top-left corner, and spare room stays empty. The window is never smaller than
    // the grid: a wider desktop font or a long city makes it grow rather than cut a text off.
    auto *area = new QWidget(&janela);
    auto *corner = new QVBoxLayout(&janela);
    corner->setContentsMargins(0, 0, 0, 0);
    corner->addWidget(area, 0, Qt::AlignTop | Qt::AlignLeft);
    area->setObjectName(QStringLiteral("grid"));
    auto *grid = new QGridLayout(area);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    foto = place<picture_label>(*grid, "foto", 0, 0, std::as_const(*this));
    foto->setAutoFillBackground(true);
    show_picture(picture_id::erro);
    resultado = text_label(*grid, "resultado", 0, 1, QStringLiteral("Atualize"), 10);
    maxmin = text_label(*grid, "maxmin", 1, 1, QString(), 8);
    resultado1 = text_label(*grid, "resultado1", 3, 0, QStringLiteral("Digite sua cidade:"), 10);
    city_get = place<QLineEdit>(*grid, "city_get", 4, 0);
    city_get->setAccessibleName(QStringLiteral("Cidade"));
    city_get->setAccessibleDescription(
        QStringLiteral("Digite o nome de uma cidade e pressione Atualizar"));
    botao = place<QPushButton>(*grid, "botao", 5, 0);
    botao->setText(QStringLiteral("Atualizar"));
    botao->setFont(montserrat(10));
    botao->setFixedWidth(botao->fontMetrics().averageCharWidth() * 12);
    QWidget::setTabOrder(city_get, botao);
    QObject::connect(botao, &QPushButton::clicked, &janela, [this] { atualizar(*this); });

    janela.setObjectName(QStringLiteral("janela"));
    janela.setWindowTitle(QStringLiteral("Clima"));
    janela.setWindowIcon(read.icon);
    // Application-wide too: a message box's own title bar (a Wayland compositor's, or Qt's
    // where it draws its own) shows the program's icon.
    QApplication::setWindowIcon(read.icon);
    // The labels' text gets a colour of its own beside the white: a dark desktop theme's
    // light text would not show on it. The entry and the button keep the theme's colours.
    QPalette white = janela.palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    janela.setPalette(white);
    janela.setAutoFillBackground(true);
    janela.resize(220, 200);
}

// 1.5 device pixels per point take the double size too: it loses less than the single size
// enlarged.
const QPixmap &weather_ui::picture(picture_id id) const
{
    const auto i = static_cast<std::size_t>(id);
    const QPixmap &dense = dense_pictures[i];
    return foto->devicePixelRatioF() > 1 && !dense.isNull() ? dense : pictures[i];
}

void weather_ui::show_picture(picture_id id)
{
    static_cast<picture_label *>(foto)->show(id);
    foto->setAccessibleName(sky_words(id));
}
