#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the store uploads to head office, table by table, in upload order, and how
// the head office's functions are named. Function and parameter names are written
// here as the chain's protocol spells them ("insert_SellRecord_1", "Name_3");
// HeadOfficeName() gives the spelling the PostgreSQL head office uses.
struct UploadTable
{
    QString table;            // local table, e.g. "SellRecord"
    QString insertProc;       // "insert_SellRecord_1"
    QString updateProc;       // empty: rows changed after their upload are not sent again
    QStringList columns;      // uploaded columns after ID and store number, in parameter order
    QString startText;        // status texts
    QString updateStartText;
    QString progressPrefix;
    QString updateProgressPrefix;
    QString doneText;         // shown after the insert pass (empty: none)
    QString errorText;

    // Parameter names of the insert and the update procedure, in order
    // ("ID_1", "DianPuBianHao_2", "Name_3" …).
    QStringList insertParams() const;
    QStringList updateParams() const;
    // The local SELECT list: every uploaded value under its column name in lower case,
    // read from where it lives in the shop database (alias r for the table's row).
    QString selectList() const;
    // The row's change number (alias r): counted up by the shop database's triggers on
    // every write that leaves the row pending, 0 when it has not changed since its last
    // mark. A mark compares it with the number read with the values sent.
    QString changeNoExpression(const QString &id = QStringLiteral("r.ID")) const;
    // The Flag values of the rows this table sends: "Flag = 0" or "Flag IN (0, -1)".
    QString pendingCondition() const;
    bool isDateColumn(const QString &column) const;
};

namespace UploadTables {

// ChongZhiRecord, RiZhi, SellRecord, ShangHuoCheHuo, ShangPin, Users, YuanGong, ZhangWu.
const QList<UploadTable> &all();
const UploadTable *find(const QString &table);

// Tables the re-upload resets to "not uploaded" (the uploaded ones and ShangPinTuiHuo).
QStringList resetTables();

// Replenishment requests: parameters of insert_PeiHuo_1 and their local columns.
QString peiHuoProc();
QList<QPair<QString, QString>> peiHuoParams();   // (parameter, local column or "" for the store number)

} // namespace UploadTables

// The head office's spelling of a protocol name: PostgreSQL folds unquoted names to
// lower case, so "insert_SellRecord_1" is insert_sellrecord_1 and "@Name_3" is name_3.
QString HeadOfficeName(const QString &protocolName);
// The local column a protocol parameter carries: "BaoZhiQi_10" -> "BaoZhiQi".
QString ParamColumn(const QString &param);
