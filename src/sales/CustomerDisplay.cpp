#include "CustomerDisplay.h"

#include "Database.h"
#include "EscPos.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "SerialPorts.h"
#include "SystemSettings.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

constexpr int TimeoutMs = 2000;

// Bytes the driver still holds for sending (0 when it cannot tell).
int pendingOutput(QSerialPort &port)
{
#ifdef TIOCOUTQ
    int pending = 0;
    if (::ioctl(int(port.handle()), TIOCOUTQ, &pending) == 0)
        return pending;
#else
    Q_UNUSED(port);
#endif
    return 0;
}

DeviceResult fail(QSerialPort &port, const QString &systemText)
{
    if (port.isOpen()) {
        port.clear(QSerialPort::Output);   // nothing left waiting, so closing cannot block
        port.close();
    }
    return DeviceResult::failure(CustomerDisplayErrorText(), systemText);
}

} // namespace

QString CustomerDisplayErrorText()
{
    return QStringLiteral("客显发生错误，请确认端口！");
}

DeviceResult ShowOnCustomerDisplay(int Code, const QString &Text)
{
    QString port;
    try {
        port = SystemSettings::DisplayPort();
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "customer display setting:" << error.text();
        return DeviceResult::failure(CustomerDisplayErrorText(), error.text());
    }
    return ShowOnCustomerDisplayAt(port, Code, Text);
}

DeviceResult ShowOnCustomerDisplayAt(const QString &portSetting, int Code, const QString &Text)
{
    QSerialPort port;
    port.setPortName(PlatformSerialPortName(portSetting));
    if (!port.open(QIODevice::WriteOnly))
        return fail(port, port.errorString());
    if (!port.setBaudRate(QSerialPort::Baud2400) || !port.setDataBits(QSerialPort::Data8)
        || !port.setParity(QSerialPort::NoParity) || !port.setStopBits(QSerialPort::OneStop)
        || !port.setFlowControl(QSerialPort::HardwareControl))
        return fail(port, port.errorString());
    // DTR on (RTS follows the hardware handshake). Lines a port does not have,
    // as on a pseudo-terminal, are no error.
    port.setDataTerminalReady(true);
    port.clearError();

    const QDeadlineTimer deadline(TimeoutMs);
    const QByteArray groups[] = {EscPos::DisplayClear(), EscPos::DisplayIndicator(Code), EscPos::DisplayValue(Text)};
    for (const QByteArray &group : groups) {
        if (port.write(group) != group.size())
            return fail(port, port.errorString());
        while (port.bytesToWrite() > 0) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0 || !port.waitForBytesWritten(int(left)))
                return fail(port, port.error() == QSerialPort::NoError ? QString::fromLocal8Bit(std::strerror(ETIMEDOUT))
                                                                        : port.errorString());
        }
    }
    // The driver sends at 2400 baud and waits for CTS: give it the rest of the
    // time, then drop what is left rather than block in close().
    while (pendingOutput(port) > 0) {
        if (deadline.hasExpired())
            return fail(port, QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
        QThread::msleep(10);
    }
    port.close();
    return DeviceResult::success();
}
