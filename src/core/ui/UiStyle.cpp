/*
 * Builds the window font: SimSun at 13 pixels, with the later families as fallbacks where it is
 * missing.
 */
#include "UiStyle.h"

#include <QStringList>

QFont ProgramFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(13);
    return font;
}
