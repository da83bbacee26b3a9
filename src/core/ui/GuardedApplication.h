#pragma once

#include <QApplication>

// The program's application object. Every event is delivered inside one guard: a
// database error or any other exception that a window's handler lets escape is
// logged and its text shown to the user ("数据库操作失败：" + the driver's text),
// and the program goes on. An exception
// must never unwind through Qt's event dispatch (that ends the program).
// Windows still catch where they have a message of their own to show.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Logs the failure and shows its text (after lead when the text is the system's
    // own, see SystemTextWithLead); while one such message is open, further
    // failures (for example of a repaint behind it) are only logged.
    static void reportEscapedError(const QString &text, const QString &lead);
};
