// The window at start-up: its pictures, its six widgets on their grid, its title and colours.
#include "janela.h"

#include "atualizar.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTime>

namespace {

template <typename Widget, typename... Arguments>
Widget *place(QGridLayout &grid, const char *name, int row, int column, Arguments &&...arguments)
{
    auto *widget = new Widget(grid.parentWidget(), std::forward<Arguments>(arguments)...);
    widget->setObjectName(QLatin1String(name));
    grid.addWidget(widget, row, column, Qt::AlignCenter);
    return widget;
}

template <typename Label = QLabel>
QLabel *text_label(
    QGridLayout &grid, const char *name, int row, int column, const QString &text, int points)
{
    auto *label = place<Label>(grid, name, row, column);
    // A city is shown as typed: never read as rich text, which could also load local files.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(montserrat(points));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    return label;
}

// resultado1: no wider than the room it is given, so that a long city never pushes the weather
// out of the window. A line longer than that room is shown up to it and elided at the right;
// the label's text, and so what a screen reader reads, stays the whole city.
class clipped_label : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QRect room = contentsRect();
        const QFontMetrics metrics = fontMetrics();
        QStringList lines = text().split(u'\n');
        bool cut = false;
        for (QString &line : lines) {
            if (metrics.horizontalAdvance(line) > room.width()) {
                line = metrics.elidedText(line, Qt::ElideRight, room.width());
                cut = true;
            }
        }
        if (!cut) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
            lines.join(u'\n'), foregroundRole());
    }
};

// The size of the pictures that come with the program. The window opens for pictures of that
// size whatever the files hold: a larger picture is cut off, as a long city is.
constexpr QSize shipped_picture(80, 80);
// Where the window opens wider or taller than 220 by 200, the room its texts keep from the edge.
constexpr int edge_room = 6;

// What the window opens for, measured from the widgets in their start-up state: its size, and
// the room of the first column.
struct opening
{
    QSize size;
    int first_column;
};

// The largest of label's sizes: as it is now, and for each text at its points; the label is
// left as it was.
QSize largest(QLabel *label, const QList<std::pair<QString, int>> &texts)
{
    const QString text = label->text();
    const QFont font = label->font();
    QSize size = label->sizeHint();
    for (const auto &[shown, points] : texts) {
        label->setText(shown);
        label->setFont(montserrat(points));
        size = size.expandedTo(label->sizeHint());
    }
    label->setText(text);
    label->setFont(font);
    return size;
}

// Called with the widgets in their start-up state. 220 by 200 where every text of the
// program's own fits there at the fonts of this start;
// where the desktop's default font is wider, as wide and as tall as those texts need. The
// city is the user's, and is cut off where it is longer than the first column's room. The grid
// adds no room of its own: a column is as wide and a row as tall as its largest widget.
opening opening_size(weather_ui &ui, const QGridLayout &grid)
{
    // The Earth's records, -89.2 and 56.7 degrees, at their widest.
    const QSize temperature
        = largest(ui.resultado, {{QStringLiteral("º-89.20"), 20}, {QStringLiteral("º56.70"), 20}});
    const QSize extremes = largest(ui.maxmin,
        {{QStringLiteral("º-89/º-57"), 8}, {QStringLiteral("º-89/º57"), 8},
            {QStringLiteral("º57/º57"), 8}});
    QList<std::pair<QString, int>> failures;
    for (const QString &message : failure_messages) {
        failures.append({message, 8});
    }
    const QSize messages = largest(ui.resultado1, failures);
    const QSize entry = grid.itemAtPosition(4, 0)->sizeHint();
    const QSize button = grid.itemAtPosition(5, 0)->sizeHint();
    const int first_column
        = std::max({shipped_picture.width(), messages.width(), entry.width(), button.width()});
    const int second_column = std::max(temperature.width(), extremes.width());
    const int height = std::max(shipped_picture.height(), temperature.height()) + extremes.height()
        + messages.height() + entry.height() + button.height();
    const auto side = [](int needed, int usual) {
        return needed <= usual ? usual : needed + edge_room;
    };
    return {{side(first_column + second_column, 220), side(height, 200)}, first_column};
}

} // namespace

QFont montserrat(int points)
{
    return QFont(QStringLiteral("Montserrat"), points);
}

weather_ui::weather_ui(const QString &folder)
    : current_hour([] { return QTime::currentTime().hour(); })
{
    picture_set loaded = read_pictures(folder);
    const QIcon icon = loaded.icon;

    // The grid lives in a widget of its own, always at the grid's natural size in the window's
    // top-left corner. The window has no layout, so it never follows the grid: what does not
    // fit is cut off at the right and bottom, and the user may make the window any size.
    auto *area = new QWidget(&janela);
    area->setObjectName(QStringLiteral("grid"));
    auto *grid = new QGridLayout(area);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    foto = place<picture_label>(*grid, "foto", 0, 0, std::move(loaded));
    foto->setAutoFillBackground(true);
    resultado = text_label(*grid, "resultado", 0, 1, QStringLiteral("Atualize"), 10);
    maxmin = text_label(*grid, "maxmin", 1, 1, QString(), 8);
    resultado1 = text_label<clipped_label>(
        *grid, "resultado1", 3, 0, QStringLiteral("Digite sua cidade:"), 10);
    city_get = place<QLineEdit>(*grid, "city_get", 4, 0);
    city_get->setAccessibleName(QStringLiteral("Cidade"));
    city_get->setAccessibleDescription(
        QStringLiteral("Digite o nome de uma cidade e pressione Atualizar"));
    botao = place<QPushButton>(*grid, "botao", 5, 0);
    botao->setText(QStringLiteral("Atualizar"));
    botao->setFont(montserrat(10));
    botao->setFixedWidth(botao->fontMetrics().averageCharWidth() * 12);
    QWidget::setTabOrder(city_get, botao);
    // From the event queue, so that the lookup's event loop runs outside the button's own
    // handling of the click, key or screen reader's press that made it.
    QObject::connect(
        botao, &QPushButton::clicked, &janela, [this] { atualizar(*this); }, Qt::QueuedConnection);

    janela.setObjectName(QStringLiteral("janela"));
    janela.setWindowTitle(QStringLiteral("Clima"));
    janela.setWindowIcon(icon);
    // Application-wide too: a message box's own title bar (a Wayland compositor's, or Qt's
    // where it draws its own) shows the program's icon.
    QApplication::setWindowIcon(icon);
    // The labels' text gets a colour of its own beside the white: a dark desktop theme's
    // light text would not show on it. The entry and the button keep the theme's colours.
    QPalette white = janela.palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    janela.setPalette(white);
    janela.setAutoFillBackground(true);
    const opening opened = opening_size(*this, *grid);
    // The grid's column takes the label at its size hint bounded by its maximum width.
    resultado1->setMaximumWidth(opened.first_column);
    janela.resize(opened.size);
}

picture_label::picture_label(QWidget *parent, picture_set &&loaded)
    : QLabel(parent)
    , pictures(std::move(loaded.pictures))
    , files_2x(std::move(loaded.files_2x))
{
    show_picture(shown);
}

void picture_label::show_picture(picture_id id)
{
    shown = id;
    show_pixmap(at_painted_density(id));
    setAccessibleName(sky_words(id));
}

void picture_label::paintEvent(QPaintEvent *event)
{
    const QPixmap &wanted = at_painted_density(shown);
    if (shown_key != wanted.cacheKey()) {
        show_pixmap(wanted);
    }
    QLabel::paintEvent(event);
}

// 1.5 device pixels per point take the double size too: it loses less than the single size
// enlarged.
const QPixmap &picture_label::at_painted_density(picture_id id)
{
    const auto i = static_cast<std::size_t>(id);
    if (devicePixelRatioF() <= 1 || files_2x[i].isEmpty()) {
        return pictures[i];
    }
    if (pictures_2x[i].isNull()) {
        // A file whole but broken inside shows at single size, enlarged.
        pictures_2x[i] = decode_2x(files_2x[i]);
        if (pictures_2x[i].isNull()) {
            pictures_2x[i] = pictures[i];
        }
    }
    return pictures_2x[i];
}

// QLabel's pixmap() is not always the pixmap it was given (Qt 6.11 hands back one of 1 pixel per
// pixel), so the label keeps its own record: comparing with pixmap() would give it a pixmap
// again, and paint again, on every paint.
void picture_label::show_pixmap(const QPixmap &picture)
{
    shown_key = picture.cacheKey();
    setPixmap(picture);
}
