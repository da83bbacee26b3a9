/*
 * Builds the bytes for the receipt printer, cash drawer and pole display, and measures receipt
 * text by its GBK byte count. ReceiptBytes starts with the drawer pulse, then the encoded lines
 * and the feed, and the Align helpers pad with blanks counted by TextWidth.
 */
#include "EscPos.h"

#include "Gbk.h"

namespace EscPos {

QByteArray CashDrawerPulse()
{
    return QByteArray("\x1B\x70\x00\x3C\xFF", 5);
}

QByteArray SpoolerLineEnd()
{
    return QByteArray("\x0A\x0D", 2);
}

QByteArray PortLineEnd()
{
    return QByteArray("\x0D\x0A", 2);
}

QByteArray ReceiptBytes(const QStringList &lines, const QByteArray &lineEnd, int feedLines)
{
    QByteArray bytes = CashDrawerPulse();
    for (const QString &line : lines)
        bytes += ToGbk(line) + lineEnd;
    if (feedLines > 0) {
        // The loop adds feedLines + 1 line ends. For example, feedLines 2 adds three lineEnd pairs
        // after the last line.
        for (int i = 0; i < feedLines + 1; ++i)
            bytes += lineEnd;
    }
    return bytes;
}

QByteArray DisplayClear()
{
    return QByteArray(1, '\x0C');
}

QByteArray DisplayIndicator(int code)
{
    QByteArray bytes("\x1B\x73", 2);
    bytes += char(code & 0xFF);
    return bytes;
}

QByteArray DisplayValue(const QString &text)
{
    return QByteArray("\x1B\x51\x41", 3) + text.toLatin1() + '\x0D';
}

int TextWidth(const QString &text)
{
    return int(ToGbk(text).size());
}

QString AlignRight(const QString &text, int width)
{
    const int missing = width - TextWidth(text);
    // Example: "可乐" is 4 columns, so width 6 adds 2 blanks. At width 3, missing is negative and
    // the text comes back wider than asked.
    return missing > 0 ? QString(missing, QLatin1Char(' ')) + text : text;
}

QString AlignLeft(const QString &text, int width)
{
    const int missing = width - TextWidth(text);
    return missing > 0 ? text + QString(missing, QLatin1Char(' ')) : text;
}

} // namespace EscPos
