/*
 * Wraps every event delivery in a try block, so a DbError or std::exception from a handler goes to
 * reportEscapedError instead of unwinding through Qt.
 */
#include "GuardedApplication.h"

#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "TiShiMessageSink.h"

#include <exception>

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &error) {
        reportEscapedError(error.text(), QStringLiteral("数据库操作失败："));
    } catch (const std::exception &error) {
        reportEscapedError(QString::fromUtf8(error.what()), QStringLiteral("系统错误："));
    }
    // After a caught exception the event counts as not handled.
    return false;
}

void GuardedApplication::reportEscapedError(const QString &text, const QString &lead)
{
    // showing prevents nesting: the message box runs its own event loop, so failures raised while
    // it is open are only logged.
    static bool showing = false;
    qCWarning(lcUi).noquote() << "unhandled error in an event handler:" << text;
    if (showing)
        return;
    showing = true;
    try {
        ShowMsgIcon(SystemTextWithLead(text, lead), 2);
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "the error could not be shown:" << QString::fromUtf8(error.what());
    }
    showing = false;
}
