/*
 * Hashes the GBK bytes of text with a table-driven 32-bit CRC whose register starts at seed. The
 * final register is inverted and printed as eight upper-case hex digits, zero-padded, so 0xAB
 * becomes "000000AB".
 */
#include "Utils.h"

#include "Gbk.h"

#include <array>

namespace {
constexpr std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}
constexpr auto crcTable = makeCrcTable();
} // namespace

QString PasswordHash(const QString &text, quint32 seed)
{
    quint32 crc = seed;
    const QByteArray bytes = ToGbk(text);
    for (const char ch : bytes)
        crc = crcTable[(crc ^ static_cast<quint8>(ch)) & 0xFFu] ^ (crc >> 8);
    return QStringLiteral("%1").arg(~crc, 8, 16, QLatin1Char('0')).toUpper();
}
