/*
 * Keeps the shop's open replenishment lines in the local PeiHuo table and reads the newest request
 * back from head office. Add merges a quantity into the open (Flag 0) line of a goods code or
 * inserts a new one, OpenLines lists the unsent lines, and Remove deletes a line only while it is
 * still open. LastRequest reads the rows of head office's function last_peihuo_1. Add and Remove
 * write inside a WriteGuard whose commit is reached only after every statement has returned.
 */
#include "Replenishment.h"

#include "Clock.h"
#include "Database.h"
#include "Utils.h"

#include <cmath>

namespace Replenishment {

QString Add(const Goods &goods, const QString &quantityText, const QString &userName, const QSqlDatabase &local)
{
    // Refused: empty text, the literal "0", text that is not a number, or an infinite or NaN
    // value; for example " 2.5 " trims to "2.5" and parses to 2.5, while "abc" leaves ok false.
    const QString text = quantityText.trimmed();
    bool ok = false;
    const double typed = text.toDouble(&ok);
    if (text.isEmpty() || text == QLatin1String("0") || !ok || !std::isfinite(typed))
        return QStringLiteral("请输入正确的配货数量！");
    // The stored quantity is the typed value as FormatNumber renders it, parsed back, so the
    // database holds what the shop would see.
    const double quantity = FormatNumber(typed).toDouble();

    WriteGuard guard(local);
    // The update comes first: it adds to the goods' open line, and its row count tells whether
    // such a line existed.
    const int changed = Exec(QStringLiteral("UPDATE PeiHuo SET ShuLiang = ShuLiang + :ShuLiang WHERE BianHao = :BianHao AND Flag = 0"),
                             {{QStringLiteral("ShuLiang"), quantity}, {QStringLiteral("BianHao"), goods.code}}, local)
                            .rowsAffected();
    // No open line for this code: a new one is opened with today's short date as its request
    // number and Flag 0, so the synchroniser will send it.
    if (changed == 0) {
        Exec(QStringLiteral("INSERT INTO PeiHuo(PeiHuoBianHao, Name, BianHao, ShuLiang, UName, CreateDt, Flag, DanWei) "
                            "VALUES (:PeiHuoBianHao, :Name, :BianHao, :ShuLiang, :UName, :CreateDt, 0, :DanWei)"),
             {{QStringLiteral("PeiHuoBianHao"), ShortDateText(Clock::now().date())},
              {QStringLiteral("Name"), goods.name},
              {QStringLiteral("BianHao"), goods.code},
              {QStringLiteral("ShuLiang"), quantity},
              {QStringLiteral("UName"), userName},
              {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
              {QStringLiteral("DanWei"), goods.unit}},
             local);
    }
    // Commit only after the update and any insert have both run.
    guard.commit();
    return {};
}

// Rows come ordered by ID, and columns are read by their position in the SELECT list.
QList<Line> OpenLines(const QSqlDatabase &local)
{
    QList<Line> lines;
    SqlQuery query = Exec(QStringLiteral("SELECT ID, PeiHuoBianHao, Name, BianHao, ShuLiang, DanWei, UName, CreateDt "
                                         "FROM PeiHuo WHERE Flag = 0 ORDER BY ID"),
                          {}, local);
    while (query.next()) {
        Line line;
        line.id = query.value(0).toLongLong();
        line.requestNumber = query.value(1).toString();
        line.name = query.value(2).toString();
        line.code = query.value(3).toString();
        line.quantity = query.value(4).toDouble();
        line.unit = query.value(5).toString();
        line.user = query.value(6).toString();
        line.created = Db::parseDateTime(query.value(7));
        lines << line;
    }
    return lines;
}

void Remove(qint64 id, const QSqlDatabase &local)
{
    WriteGuard guard(local);
    // The Flag = 0 condition keeps a line that has already been sent; an unknown or sent id
    // deletes nothing and raises no error.
    Exec(QStringLiteral("DELETE FROM PeiHuo WHERE ID = :ID AND Flag = 0"), {{QStringLiteral("ID"), id}}, local);
    guard.commit();
}

// The id stays 0 because these rows carry no ID; state is filled only here, from the workstate
// column.
QList<Line> LastRequest(const QSqlDatabase &head, const QString &storeNumber)
{
    QList<Line> lines;
    SqlQuery query = Exec(QStringLiteral("SELECT name, bianhao, shuliang, danwei, uname, createdt, peihuobianhao, workstate "
                                         "FROM last_peihuo_1(:DianPuBianHao)"),
                          {{QStringLiteral("DianPuBianHao"), storeNumber}}, head);
    while (query.next()) {
        Line line;
        line.name = query.value(0).toString();
        line.code = query.value(1).toString();
        line.quantity = query.value(2).toDouble();
        line.unit = query.value(3).toString();
        line.user = query.value(4).toString();
        line.created = Db::parseDateTime(query.value(5));
        line.requestNumber = query.value(6).toString();
        line.state = query.value(7).toString();
        lines << line;
    }
    return lines;
}

} // namespace Replenishment
