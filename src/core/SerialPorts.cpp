/*
 * Maps a serial port setting to the platform's device name: "COMn" in any case becomes upper case
 * on Windows and /dev/ttyS(n-1) elsewhere; any other text passes through trimmed.
 */
#include "SerialPorts.h"

#include <QRegularExpression>

QString PlatformSerialPortName(const QString &setting)
{
    const QString name = setting.trimmed();
    static const QRegularExpression comPattern(QStringLiteral("^COM(\\d+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPattern.match(name);
    if (!match.hasMatch())
        return name;
#ifdef Q_OS_WIN
    return name.toUpper();
#else
    const int number = match.captured(1).toInt();
    // "com3" gives /dev/ttyS2; "COM0" is clamped to /dev/ttyS0.
    return QStringLiteral("/dev/ttyS") + QString::number(qMax(0, number - 1));
#endif
}
