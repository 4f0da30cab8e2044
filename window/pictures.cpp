// Reading the pictures and the window icon from the picture folder.
#include "pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

namespace {

[[noreturn]] void unreadable(
    const QString &dir, const QString &what, const QString &file, const QString &reason)
{
    throw startup_failure(QStringLiteral("Não foi possível ler %1 %2 na pasta %3: %4.")
                              .arg(what, file, QDir::toNativeSeparators(dir), reason)
                              .toStdString());
}

// The whole file, read here, so that a missing or closed file is told in our words and never
// reaches Qt's image readers. what is "a imagem" or "o ícone".
QByteArray read_file(const QString &dir, const QString &file, const QString &what)
{
    const QFileInfo info(dir + u'/' + file);
    if (!info.exists()) {
        unreadable(dir, what, file, QStringLiteral("o arquivo não existe"));
    }
    QFile source(info.filePath());
    if (!info.isFile()) {
        unreadable(dir, what, file, QStringLiteral("não é um arquivo"));
    }
    if (!source.open(QIODevice::ReadOnly)) {
        unreadable(dir, what, file, QStringLiteral("não há permissão de leitura"));
    }
    return source.readAll();
}

// A PNG file cut short makes libpng print on standard error before it fails, so the chunks
// are walked to IEND first.
bool png_is_whole(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature)) {
        return false;
    }
    for (qsizetype at = signature.size(); at + 12 <= bytes.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > quint32(bytes.size() - at - 12)) {
            return false;
        }
        if (type == "IEND") {
            return true;
        }
        at += 12 + qsizetype(length);
    }
    return false;
}

// The format is given, never guessed: guessing loads every image plugin Qt has, SVG and its
// library among them, for start-up time and memory spent on nothing.
void give_format(QImageReader &reader, QBuffer &buffer, const char *format)
{
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

[[noreturn]] void not_a_png(const QString &dir, const QString &file)
{
    unreadable(
        dir, QStringLiteral("a imagem"), file, QStringLiteral("não é uma imagem PNG válida"));
}

// The PNG file, read and checked whole, not yet decoded.
QByteArray read_png(const QString &dir, const QString &file)
{
    QByteArray bytes = read_file(dir, file, QStringLiteral("a imagem"));
    if (!png_is_whole(bytes)) {
        not_a_png(dir, file);
    }
    return bytes;
}

QImage decode_png(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader;
    give_format(reader, buffer, "png");
    return reader.read();
}

QPixmap read_picture(const QString &dir, const QString &file)
{
    QImage picture = decode_png(read_png(dir, file));
    if (picture.isNull()) {
        not_a_png(dir, file);
    }
    // Moved, so that the pixmap converts the image in place instead of copying it.
    return QPixmap::fromImage(std::move(picture));
}

// The double-size file, checked whole and its header read; empty where it is not there.
QByteArray read_file_2x(const QString &dir, picture_id id)
{
    const QString twice = QLatin1String(file_stem(id)) + QStringLiteral("@2x.png");
    if (!QFileInfo::exists(dir + u'/' + twice)) {
        return {};
    }
    QByteArray bytes = read_png(dir, twice);
    QBuffer buffer(&bytes);
    QImageReader reader;
    give_format(reader, buffer, "png");
    if (!reader.size().isValid()) {
        not_a_png(dir, twice);
    }
    return bytes;
}

// QIcon reads its file only when it is drawn, so a broken icon would pass unnoticed.
QIcon read_icon(const QString &dir)
{
    const QString file = QStringLiteral("icon.ico");
    const QString what = QStringLiteral("o ícone");
    QByteArray bytes = read_file(dir, file, what);
    QBuffer buffer(&bytes);
    QImageReader reader;
    give_format(reader, buffer, "ico");
    QIcon icon;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
        reader.jumpToNextImage();
    }
    if (icon.isNull()) {
        unreadable(dir, what, file, QStringLiteral("não é um arquivo de ícone válido"));
    }
    return icon;
}

} // namespace

picture_set read_pictures(const QString &folder)
{
    // Named in messages by its absolute path: the program may have been started from anywhere.
    const QString dir = QFileInfo(folder).absoluteFilePath();
    if (!QFileInfo(dir).isDir()) {
        throw startup_failure(
            QStringLiteral("Não foi possível abrir a pasta de imagens %1: ela não existe.")
                .arg(QDir::toNativeSeparators(dir))
                .toStdString());
    }
    picture_set set;
    for (const picture_facts &picture : all_pictures) {
        const auto i = std::size_t(picture.id);
        set.pictures[i]
            = read_picture(dir, QLatin1String(picture.file_stem) + QStringLiteral(".png"));
        set.files_2x[i] = read_file_2x(dir, picture.id);
    }
    set.icon = read_icon(dir);
    return set;
}

QPixmap decode_2x(const QByteArray &file)
{
    QPixmap picture = QPixmap::fromImage(decode_png(file));
    picture.setDevicePixelRatio(2);
    return picture;
}
