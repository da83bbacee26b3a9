#include "Utils.h"

#include "Gbk.h"

#include <algorithm>
#include <array>
#include <iterator>

// Initials of the level-2 GB2312 characters, generated into PinYinTable.cpp.
extern const char PinYinLevel2Table[32][95];

namespace {

struct Level1Range
{
    quint16 first;   // first code of the range
    char letter;
};

// Level-1 GB2312 characters are ordered by pinyin: each range starts where the
// previous one ends, up to 0xD7FE. 0xB2CE (参) is read shēn here, so it is S.
constexpr std::array<Level1Range, 25> level1Ranges{{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB2CE, 'S'}, {0xB2CF, 'C'},
    {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'}, {0xB8C1, 'G'}, {0xB9FE, 'H'},
    {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'}, {0xC4C3, 'N'},
    {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};
constexpr quint16 level1Last = 0xD7FE;

// GBK characters outside GB2312 (trail byte below 0xA1) take the letter of their
// lead byte when the whole level-1 row of that lead byte carries one letter.
char singleLetterRow(quint8 lead)
{
    switch (lead) {
    case 0xB1: return 'B';
    case 0xB3: return 'C';
    case 0xB5: return 'D';
    case 0xBA: return 'H';
    case 0xBC: case 0xBD: case 0xBE: return 'J';
    case 0xC1: return 'L';
    case 0xC3: return 'M';
    case 0xC7: return 'Q';
    case 0xC9: case 0xCA: return 'S';
    case 0xCC: return 'T';
    case 0xCF: case 0xD0: return 'X';
    case 0xD2: case 0xD3: return 'Y';
    case 0xD5: case 0xD6: case 0xD7: return 'Z';
    default: return 0;
    }
}

// The initial of the two-byte character lead/trail, or 0 for none.
char initialOf(quint8 lead, quint8 trail)
{
    if (lead < 0xB0 || lead > 0xF7)
        return 0;
    if (trail < 0xA1)
        return singleLetterRow(lead);
    if (lead <= 0xD7) {
        const quint16 code = static_cast<quint16>(lead << 8 | trail);
        if (code > level1Last)
            return 0;
        const auto next = std::upper_bound(level1Ranges.begin(), level1Ranges.end(), code,
                                           [](quint16 c, const Level1Range &r) { return c < r.first; });
        return std::prev(next)->letter;
    }
    const int column = trail - 0xA1;
    if (column >= 94)
        return 0;
    return PinYinLevel2Table[lead - 0xD8][column];
}

// The key is a GBK byte string; as text, byte pairs that form a GBK character are
// that character and any stray byte (a lone lead byte) is read as Latin-1.
QString keyText(const QByteArray &key)
{
    QString text;
    text.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const auto b = static_cast<quint8>(key.at(i));
        if (b < 0x80) {
            text += QLatin1Char(static_cast<char>(b));
            continue;
        }
        if (i + 1 < key.size()) {
            const QString pair = FromGbk(key.mid(i, 2));
            if (pair.size() == 1 && pair.at(0) != QChar::ReplacementCharacter) {
                text += pair;
                ++i;
                continue;
            }
        }
        text += QChar(char16_t(b));
    }
    return text;
}

} // namespace

QString PinYinInitialsOfGbk(const QByteArray &gbk)
{
    QByteArray key;
    key.reserve(gbk.size());
    qsizetype i = 0;
    while (i < gbk.size()) {
        const auto b = static_cast<quint8>(gbk.at(i));
        if (b >= 160 && i + 1 < gbk.size()) {
            if (const char letter = initialOf(b, static_cast<quint8>(gbk.at(i + 1))))
                key += letter;
            i += 2;
        } else {
            key += static_cast<char>(b);   // any other byte, or a lone last byte
            ++i;
        }
    }
    return keyText(key);
}

QString PinYinInitials(const QString &text)
{
    return PinYinInitialsOfGbk(ToGbk(text));
}
