#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The shop's staff (table YuanGong), apart from the program's login users.
class Employees
{
public:
    struct Employee
    {
        qint64 ID = -1;
        QString Name;
        QString Sex = QStringLiteral("男");
        QString Phone;
        QString QQ;
        QString ShenFenZhengHao;
        QString Email;
        QString BeiZhu;
    };

    // ID and name of every employee, in the database's order.
    static QList<QPair<qint64, QString>> List();
    static std::optional<Employee> Load(qint64 id);

    // Texts are stored trimmed. Empty on success, else the message to show.
    // Add logs the new employee; Update marks the row changed (Flag -1).
    static QString Add(const Employee &employee);
    static QString Update(const Employee &employee);
    // Deletes the row with its deletion record and the log line naming shownName,
    // all or nothing.
    static QString Delete(qint64 id, const QString &shownName);

    // A warning about an identity card number (18 characters with the ISO 7064
    // MOD 11-2 check character, or the older 15 digits); empty when it is
    // well-formed or empty.
    static QString IdCardWarning(const QString &number);

    // The window's mode: true while "保存" adds a new employee. One value for the
    // whole program run, adding at start.
    static bool &AddingMode();
};
