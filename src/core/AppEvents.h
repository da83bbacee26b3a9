#pragma once

#include <QObject>
#include <QString>

// The application-wide notices that windows send each other. One instance,
// reached through AppEvents::instance(); windows connect to its signals and
// emit them directly. Signals from other threads (the upload thread) reach the
// GUI through queued connections.
class AppEvents : public QObject
{
    Q_OBJECT

public:
    static AppEvents *instance();

signals:
    // The goods catalogue changed (also the member list's refresh notice).
    void refreshShangPin();
    // Status line of the chain-store upload thread.
    void syncStatus(const QString &text);
    // The upload thread has ended: its status line is cleared.
    void syncEnded();
    // The software update is about to replace the program: the next close of the
    // main window asks nothing.
    void updateAboutToReplace();

private:
    using QObject::QObject;
};
