#include "Utils.h"

#include "Gbk.h"

// Placeholder until the full table lands.
QString PinYinInitialsOfGbk(const QByteArray &gbk)
{
    return QString::fromLatin1(gbk);
}

QString PinYinInitials(const QString &text)
{
    return PinYinInitialsOfGbk(ToGbk(text));
}
