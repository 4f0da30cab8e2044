// The pictures and the window icon, read from the picture folder, and what each picture shows.
#pragma once

#include "report.h"

#include <QIcon>
#include <QPixmap>

#include <array>
#include <stdexcept>

// A picture or the icon that can't be read; the message names the folder, the file and what
// is wrong with it, in words for the person who started the program.
class startup_failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct picture_set
{
    std::array<QPixmap, picture_count> pictures; // indexed by picture_id
    // The double-size NAME@2x.png files as read, checked whole but not decoded (a 1× screen
    // never shows them); empty where there is no such file.
    std::array<QByteArray, picture_count> files_2x;
    QIcon icon;
};

// Every picture, in their order of loading, at single size, the double-size files where their
// NAME@2x.png is there, and icon.ico, from folder. Throws startup_failure.
picture_set read_pictures(const QString &folder);

// The picture of a file of files_2x, at two device pixels per point; null where it does not
// decode.
QPixmap decode_2x(const QByteArray &file);
