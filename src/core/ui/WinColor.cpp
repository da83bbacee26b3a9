#include "WinColor.h"

#include <QApplication>
#include <QPalette>

namespace {

// System colour index -> the palette role that plays its part here.
QColor systemColor(int index)
{
    const QPalette palette = QApplication::palette();
    switch (index) {
    case 1:  return palette.color(QPalette::Window);           // desktop
    case 2:  return palette.color(QPalette::Highlight);        // active caption
    case 3:  return palette.color(QPalette::Mid);              // inactive caption
    case 4:  return palette.color(QPalette::Window);           // menu
    case 5:  return palette.color(QPalette::Base);             // window
    case 6:  return palette.color(QPalette::Shadow);           // window frame
    case 7:  return palette.color(QPalette::WindowText);       // menu text
    case 8:  return palette.color(QPalette::Text);             // window text
    case 9:  return palette.color(QPalette::HighlightedText);  // caption text
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);           // button face
    case 16: return palette.color(QPalette::Dark);             // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);   // grey text
    case 18: return palette.color(QPalette::ButtonText);
    case 20: return palette.color(QPalette::Light);            // button highlight
    case 21: return palette.color(QPalette::Shadow);           // 3D dark shadow
    case 22: return palette.color(QPalette::Midlight);         // 3D light
    case 23: return palette.color(QPalette::ToolTipText);      // info text
    case 24: return palette.color(QPalette::ToolTipBase);      // info background
    case 26: return palette.color(QPalette::Link);             // hot light
    default: return palette.color(QPalette::WindowText);
    }
}

} // namespace

QColor ColorFromWinColor(qint64 value)
{
    const quint32 bits = quint32(value);
    if ((bits & 0xFF000000u) == 0xFF000000u)
        return systemColor(int(bits & 0xFFu));
    if ((bits & 0xFF000000u) != 0)
        return {};   // "none" / "default": no colour of its own
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

qint64 WinColorFromColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return qint64(rgb.red()) | (qint64(rgb.green()) << 8) | (qint64(rgb.blue()) << 16);
}
