#pragma once

#include <QByteArray>

#include <zlib.h>

// The gzip member of `repeat` bytes of filler followed by tail, made a megabyte at a time so
// that a large inflated size costs no large buffer here.
inline QByteArray gzip(const QByteArray &tail, qint64 repeat = 0, char filler = ' ')
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray packed;
    QByteArray out(64 * 1024, '\0');
    const auto feed = [&](const QByteArray &in, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = uInt(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            packed.append(out.constData(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    const QByteArray chunk(1024 * 1024, filler);
    for (qint64 left = repeat; left > 0; left -= chunk.size()) {
        feed(chunk.left(qMin(left, qint64(chunk.size()))), Z_NO_FLUSH);
    }
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return packed;
}
