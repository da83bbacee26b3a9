#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A pseudo-terminal pair made by socat: the program writes to device(), the
// test reads what arrived at the other end. Both ends are raw (no line
// discipline changes the bytes).
class PtyPair
{
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat with its two links in dir; false (with reason) when it cannot.
    bool start(const QString &dir, QString *reason);
    QString device() const { return m_device; }

    // What arrived at the reading end: waits until at least bytes have come or
    // timeoutMs have passed, then returns what is there.
    QByteArray read(int bytes, int timeoutMs = 3000);

private:
    QProcess m_socat;
    QString m_device;
    QString m_reader;
    int m_fd = -1;
};

QByteArray ReadFileBytes(const QString &path);
// Creates an empty file (the stand-in for a printer's device file).
bool CreateEmptyFile(const QString &path);
// Hex digits in pairs separated by blanks ("1B 70 00").
QString Hex(const QByteArray &bytes);
