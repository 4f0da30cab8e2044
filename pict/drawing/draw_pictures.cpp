// Draws the program's pictures and its icon: draw_pictures PICT ICONS
// PICT gets every picture the program loads (all_pictures, report.h), each also at double size for
// high-density screens (NAME@2x.png), and icon.ico; ICONS gets the icon as PNG files for the
// desktop's icon theme, clima-SIZE.png at the sizes of icon.ico.
//
// Every drawing is made on a 100 by 100 grid and scaled to its size, in one flat style: soft
// colours, round ends, no outlines, so that they read well beside the temperature on white.

#include "report.h"

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

const QColor sun_colour(0xFF, 0xB3, 0x00);
const QColor sun_light(0xFF, 0xCA, 0x28);
const QColor moon_colour(0xF2, 0xC9, 0x4C);
const QColor cloud_top(0xC3, 0xCF, 0xD8);
const QColor cloud_bottom(0x8F, 0xA3, 0xAF);
const QColor water(0x2F, 0x8F, 0xE8);
const QColor ice(0x5B, 0xB8, 0xF0);
const QColor alarm(0xE5, 0x48, 0x4D);

using drawing = std::function<void(QPainter &)>;

// The bar and three circles overlap. The winding rule counts the overlaps as inside, where the
// odd-even default would leave holes, and simplified merges the parts into one outline.
QPainterPath cloud_shape(qreal dx, qreal dy, qreal scale)
{
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);
    cloud.addRoundedRect(QRectF(12, 50, 76, 26), 13, 13);
    cloud.addEllipse(QPointF(34, 50), 16, 16);
    cloud.addEllipse(QPointF(57, 42), 22, 22);
    cloud.addEllipse(QPointF(76, 56), 12, 12);
    // A point is scaled first and then moved, so dx and dy are in grid units whatever the scale.
    // In chuva the bar's lower edge, at 76, lands on 76 * 0.88 - 12 = 54.88, which leaves the
    // lower part of the grid for the drops.
    QTransform place;
    place.translate(dx, dy);
    place.scale(scale, scale);
    return place.map(cloud.simplified());
}

void draw_cloud(QPainter &p, qreal dx, qreal dy, qreal scale)
{
    const QPainterPath cloud = cloud_shape(dx, dy, scale);
    // The gradient spans the cloud as placed, so a cloud runs through both colours in full at any
    // position and scale.
    QLinearGradient shade(0, cloud.boundingRect().top(), 0, cloud.boundingRect().bottom());
    shade.setColorAt(0, cloud_top);
    shade.setColorAt(1, cloud_bottom);
    p.fillPath(cloud, shade);
}

void draw_sun(QPainter &p, QPointF centre, qreal radius)
{
    // Eight rays, 45 degrees apart, run from 1.45 to 1.95 radii, and the round caps add half the
    // pen's width, so the sun reaches 2.085 radii from its centre. Callers have to leave that much
    // room: in icone, 18 * 2.085 = 37.53 from a centre at y = 38 just stays on the grid.
    p.setPen(QPen(sun_colour, radius * 0.27, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const qreal angle = qDegreesToRadians(45.0 * i);
        const QPointF direction(qCos(angle), qSin(angle));
        p.drawLine(centre + direction * radius * 1.45, centre + direction * radius * 1.95);
    }
    // Without this the disc would get an outline in the thick ray pen. It also leaves the painter
    // with no pen, as render set it up.
    p.setPen(Qt::NoPen);
    QLinearGradient shade(centre.x(), centre.y() - radius, centre.x(), centre.y() + radius);
    shade.setColorAt(0, sun_light);
    shade.setColorAt(1, sun_colour);
    p.setBrush(shade);
    p.drawEllipse(centre, radius, radius);
}

void sol(QPainter &p)
{
    draw_sun(p, QPointF(50, 50), 22);
}

void lua(QPainter &p)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(46, 52), 32, 32);
    QPainterPath bite;
    bite.addEllipse(QPointF(64, 38), 28, 28);
    // The bite is cut out of the path rather than painted over, so that the background stays
    // transparent there. Both stars lie wholly within the bite's circle, clear of the crescent.
    p.fillPath(disc.subtracted(bite), moon_colour);
    const auto star = [&p](QPointF at, qreal size) {
        QPainterPath path;
        path.moveTo(at + QPointF(0, -size));
        // Each side curves from tip to tip with the star's centre as its control point, which
        // pulls it inwards and leaves four sharp points.
        path.quadTo(at, at + QPointF(size, 0));
        path.quadTo(at, at + QPointF(0, size));
        path.quadTo(at, at + QPointF(-size, 0));
        path.quadTo(at, at + QPointF(0, -size));
        p.fillPath(path, moon_colour);
    };
    star(QPointF(74, 20), 7);
    star(QPointF(86, 44), 4.5);
}

void nuvem(QPainter &p)
{
    draw_cloud(p, 0, 2, 1.0);
}

void chuva(QPainter &p)
{
    draw_cloud(p, 6, -12, 0.88);
    p.setPen(QPen(water, 6, Qt::SolidLine, Qt::RoundCap));
    for (const qreal x : {34.0, 52.0, 70.0}) {
        p.drawLine(QPointF(x, 72), QPointF(x - 5, 86));
    }
}

void neve(QPainter &p)
{
    draw_cloud(p, 6, -12, 0.88);
    p.setPen(QPen(ice, 3.2, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF centre : {QPointF(32, 80), QPointF(52, 86), QPointF(72, 80)}) {
        // Each line passes through the centre and makes two opposite arms, so three lines at 90,
        // 150 and 210 degrees give six.
        for (int i = 0; i < 3; ++i) {
            const qreal angle = qDegreesToRadians(90.0 + 60.0 * i);
            const QPointF arm(qCos(angle) * 7, qSin(angle) * 7);
            p.drawLine(centre - arm, centre + arm);
        }
    }
}

// A question mark on a red disc: the same sign says "not found" and "nothing looked up yet".
void erro(QPainter &p)
{
    // The disc and the dot rely on render having turned the pen off; strokePath brings its own pen
    // and leaves the painter's as it was.
    p.setBrush(alarm);
    p.drawEllipse(QPointF(50, 50), 38, 38);
    QPainterPath hook;
    hook.moveTo(37, 39);
    hook.cubicTo(37, 22, 63, 22, 63, 38);
    hook.cubicTo(63, 49, 50, 49, 50, 60);
    p.strokePath(hook, QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50, 74), 5.5, 5.5);
}

// The sun coming out from behind a cloud: the program at a glance, down to 16 pixels.
void icone(QPainter &p)
{
    // The sun goes first, so that the cloud covers part of it.
    draw_sun(p, QPointF(40, 38), 18);
    draw_cloud(p, 8, 20, 0.96);
}

drawing drawing_of(picture_id id)
{
    switch (id) {
    case picture_id::nuvem:
        return nuvem;
    case picture_id::sol:
        return sol;
    case picture_id::lua:
        return lua;
    case picture_id::chuva:
        return chuva;
    case picture_id::neve:
        return neve;
    case picture_id::erro:
        return erro;
    }
    // Reached only by a value outside the cases above. A new picture_id needs its own case, or it
    // is drawn as the question mark.
    return erro;
}

QImage render(const drawing &draw, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // From here on the drawing works in grid units: at size 80 one unit is 0.8 pixels.
    p.scale(size / 100.0, size / 100.0);
    draw(p);
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 32-bit BMP entry of an icon file: the colours bottom-up, then the transparency mask.
QByteArray bitmap_entry(const QImage &source)
{
    // render's pixels have their colours multiplied by alpha, while the entry stores them plain;
    // without the conversion, soft edges would come out too dark.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int size = image.width();
    // One bit a pixel, padded to whole 4-byte units: 4 bytes a row for 16 pixels, 8 for 48.
    const int mask_row = ((size + 31) / 32) * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The height is given as twice the size because it counts the colour rows and the mask rows
    // together. For 16 pixels the data after this 40-byte header is 16 * 16 * 4 + 4 * 16 = 1088
    // bytes.
    out << quint32(40) << qint32(size) << qint32(size * 2) << quint16(1) << quint16(32)
        << quint32(0) << quint32(size * size * 4 + mask_row * size) << qint32(0) << qint32(0)
        << quint32(0) << quint32(0);
    for (int y = size - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                << quint8(qAlpha(line[x]));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(mask_row, '\0');
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only fully
                // transparent pixels are masked; partial ones rely on their alpha.
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.writeRawData(row.constData(), row.size());
    }
    return bytes;
}

// Every size as a bitmap, which every reader takes. A PNG entry would be smaller, but Qt's
// reader then guesses its format and loads every image plugin it has at each start-up.
QByteArray icon_file(const drawing &draw, std::initializer_list<int> sizes)
{
    QList<QByteArray> entries;
    for (const int size : sizes) {
        const QImage image = render(draw, size);
        entries.append(bitmap_entry(image));
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(entries.size());
    // The images start after the 6-byte header and 16 bytes for each entry. With four sizes the
    // first is at 70 and, being 1128 bytes long at 16 pixels, puts the second at 1198.
    quint32 offset = 6 + 16 * entries.size();
    auto size = sizes.begin();
    for (const QByteArray &entry : entries) {
        // A side has one byte, which cannot hold 256; the format writes that size as 0.
        const quint8 side = *size < 256 ? quint8(*size) : 0;
        out << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(entry.size()) << offset;
        offset += entry.size();
        ++size;
    }
    for (const QByteArray &entry : entries) {
        // Raw, because << would put a length before the bytes and shift the offsets above. The
        // order has to match the directory's.
        out.writeRawData(entry.constData(), entry.size());
    }
    return bytes;
}

// Replaces an existing file, but does not create a missing folder: that is reported and returns
// false.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_pictures PICT ICONS\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString icons = QString::fromLocal8Bit(argv[2]);
    constexpr int picture_size = 80;
    bool written = true;
    for (const picture_facts &picture : all_pictures) {
        const QString path = folder + u'/' + QLatin1String(picture.file_stem);
        const drawing draw = drawing_of(picture.id);
        // &= still calls write after a failure, so one bad path doesn't keep the other files from
        // being written; the exit status tells at the end.
        written &= write(path + QStringLiteral(".png"), png(render(draw, picture_size)));
        // Drawn afresh at 160 pixels, not enlarged from the 80-pixel picture, so it stays sharp.
        written &= write(path + QStringLiteral("@2x.png"), png(render(draw, 2 * picture_size)));
    }
    const std::initializer_list<int> icon_sizes {16, 32, 48, 256};
    written &= write(folder + QStringLiteral("/icon.ico"), icon_file(icone, icon_sizes));
    for (const int size : icon_sizes) {
        written
            &= write(icons + QStringLiteral("/clima-%1.png").arg(size), png(render(icone, size)));
    }
    return written ? 0 : 1;
}
