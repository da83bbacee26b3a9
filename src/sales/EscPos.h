#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The bytes that reach the counter's devices. Receipt text is GBK: a Chinese
// character is two bytes and two columns wide on the 32-column receipt.
namespace EscPos {

inline constexpr int ReceiptColumns = 32;

// ESC p 0 60 255: pulse the cash drawer on the printer's kick connector.
QByteArray CashDrawerPulse();

// Line ends: the spooler path ends lines with LF CR, the device-file path with CR LF.
QByteArray SpoolerLineEnd();   // 0A 0D
QByteArray PortLineEnd();      // 0D 0A

// One receipt copy: the drawer pulse, each line in GBK followed by lineEnd, then
// feedLines + 1 empty lines when feedLines is above 0 (none otherwise).
QByteArray ReceiptBytes(const QStringList &lines, const QByteArray &lineEnd, int feedLines);

// Pole display: clear (0C), indicator (1B 73 code), value (1B 51 41 text 0D).
QByteArray DisplayClear();
QByteArray DisplayIndicator(int code);
QByteArray DisplayValue(const QString &text);

// Columns a text takes on the receipt: its GBK byte count.
int TextWidth(const QString &text);
// text padded with blanks on the left (right-aligned) or right (left-aligned) to
// width columns; a wider text is left as it is.
QString AlignRight(const QString &text, int width);
QString AlignLeft(const QString &text, int width);

} // namespace EscPos
