#pragma once

#include <QByteArray>

#include <zlib.h>

// The gzip member of `repeat` bytes of filler followed by tail, as zlib (which Qt itself uses)
// writes it.
inline QByteArray gzip(const QByteArray &tail, qint64 repeat = 0, char filler = ' ')
{
    QByteArray text = QByteArray(repeat, filler) + tail;
    z_stream stream {};
    // 15 bits of window, plus 16 for a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(text.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(text.data());
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = uInt(packed.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? packed : QByteArray();
}
