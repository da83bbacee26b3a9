#pragma once

#include "Money.h"
#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The shop's cash book (table ZhangWu): the list by recording time, keyword and
// kind with the signed amount ShiJiJinE (expenses negative), entries added,
// edited and deleted by hand, and the clearing of the listed entries.
class AccountBook
{
public:
    static inline const QString Income = QStringLiteral("收入");
    static inline const QString Expense = QStringLiteral("支出");

    // The list, newest first. The range applies to the recording time CreateDt;
    // the keyword (cleaned, capped) is searched in Name, UName and BeiZhu.
    static SqlStatement List(TimeRange range, const QDateTime &start, const QDateTime &end, const QString &keyword);

    // Every name already used, for the name list of the editor.
    static QStringList Names();

    struct Entry
    {
        qint64 ID = -1;
        QString Name;
        QString JinE;          // amount text
        QString LeiBie = Income;
        QDateTime FaShengDt;
        QString BeiZhu;
    };
    static std::optional<Entry> Load(qint64 id);

    // Empty on success, else the message to show. A new entry's amount is rounded
    // with the shop's number format; an edited one is stored as typed.
    static QString Add(const Entry &entry);
    static QString Update(const Entry &entry);

    // One entry: deleted with its deletion record (the bare ID) and the log line,
    // all or nothing. False with error on failure (nothing changed).
    static bool Delete(qint64 id, QString *error = nullptr);
    // The listed entries: deleted with one deletion record of their IDs, each
    // followed by ",", all or nothing.
    static bool Clear(const QList<qint64> &ids, QString *error = nullptr);

private:
    static QString checkEntry(const Entry &entry, Money *amount);
};
