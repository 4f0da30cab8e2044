// find_picture SHOT PICTURE...: prints the file name of the first PICTURE that the screenshot
// SHOT shows at the picture's own size, pixel for pixel: each of its pixels blended over the
// background it is drawn on, give or take the compositor's rounding. An enlarged smaller
// picture, or a reduced larger one, is not found. Exit status 1 when none is.
#include <QFileInfo>
#include <QImage>
#include <QPoint>

#include <cstdio>
#include <cstdlib>

namespace {

// A picture's corner is transparent: the shot's pixel there is the background.
bool blends_to(QRgb drawn, QRgb picture, QRgb background)
{
    const int alpha = qAlpha(picture);
    const auto channel = [&](int of_picture, int of_background, int of_drawn) {
        const int expected = (of_picture * alpha + of_background * (255 - alpha) + 127) / 255;
        return std::abs(expected - of_drawn) <= 2;
    };
    return channel(qRed(picture), qRed(background), qRed(drawn))
        && channel(qGreen(picture), qGreen(background), qGreen(drawn))
        && channel(qBlue(picture), qBlue(background), qBlue(drawn));
}

bool shown_at(const QImage &shot, const QImage &picture, int x, int y)
{
    const QRgb background = shot.pixel(x, y);
    for (int row = 0; row < picture.height(); ++row) {
        const auto *drawn = reinterpret_cast<const QRgb *>(shot.constScanLine(y + row)) + x;
        const auto *own = reinterpret_cast<const QRgb *>(picture.constScanLine(row));
        for (int column = 0; column < picture.width(); ++column) {
            if (!blends_to(drawn[column], own[column], background))
                return false;
        }
    }
    return true;
}

// One opaque pixel first: most places differ there at once.
bool shows(const QImage &shot, const QImage &picture)
{
    QPoint anchor;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) > qAlpha(picture.pixel(anchor)))
                anchor = {x, y};
        }
    }
    const QRgb opaque = picture.pixel(anchor);
    for (int y = 0; y + picture.height() <= shot.height(); ++y) {
        const auto *corners = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        const auto *anchors
            = reinterpret_cast<const QRgb *>(shot.constScanLine(y + anchor.y())) + anchor.x();
        for (int x = 0; x + picture.width() <= shot.width(); ++x) {
            if (blends_to(anchors[x], opaque, corners[x]) && shown_at(shot, picture, x, y))
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: find_picture SHOT PICTURE...\n", stderr);
        return 2;
    }
    const QImage shot
        = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull()) {
        std::fprintf(stderr, "find_picture: cannot read %s\n", argv[1]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        const QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
        if (picture.isNull() || qAlpha(picture.pixel(0, 0)) != 0) {
            std::fprintf(
                stderr, "find_picture: %s is not a picture with a transparent corner\n", argv[i]);
            return 2;
        }
        if (shows(shot, picture)) {
            std::printf("%s\n", qPrintable(QFileInfo(file).fileName()));
            return 0;
        }
    }
    return 1;
}
