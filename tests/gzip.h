#pragma once

#include <QByteArray>
#include <QtEndian>

#include <array>

// The gzip member of `repeat` bytes of filler followed by tail. Qt's qCompress gives a zlib
// stream (a length, a two-byte header, the deflate data, an Adler-32); gzip wraps the same
// deflate data in a header of its own and a CRC-32, so the tests need no zlib of their own.
inline QByteArray gzip(const QByteArray &tail, qint64 repeat = 0, char filler = ' ')
{
    const QByteArray text = QByteArray(repeat, filler) + tail;
    const QByteArray zlib = qCompress(text, 1);
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffu;
    for (const char byte : text) {
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    }
    const auto little_endian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // ID1 ID2, deflate, no flags, no time, no extra flags, unknown system.
    return QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) + zlib.sliced(6, zlib.size() - 10)
        + little_endian(~crc) + little_endian(quint32(text.size()));
}
