#include "GuardedApplication.h"

#include "Database.h"
#include "Messages.h"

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
        reportEscapedError(error.text());
    } catch (const std::exception &error) {
        reportEscapedError(QString::fromUtf8(error.what()));
    }
    return false;
}

void GuardedApplication::reportEscapedError(const QString &text)
{
    static bool showing = false;
    LogError("unhandled error in an event handler", text);
    if (showing)
        return;
    showing = true;
    try {
        ShowMsg(text);
    } catch (const std::exception &error) {
        LogError("the error could not be shown", QString::fromUtf8(error.what()));
    }
    showing = false;
}
