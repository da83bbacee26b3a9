/*
 * Builds the baker's lists of open orders (state below 2), grouped by wanted time. ComingDays and
 * OverdueOrders each prepare empty groups and a rule that maps a wanted time to a group index.
 * collect then fills the groups in one pass over the orders and one over their lines, adding each
 * line to its order's goods text and, when the line has a size, to the group's per-size count.
 * DayTitle formats a group heading.
 */
#include "OrderDesk.h"

#include "Clock.h"
#include "Database.h"
#include "Utils.h"

#include <QHash>
#include <QMap>

#include <functional>

namespace OrderDesk {

namespace {

// Fills the groups with the open orders wanted in [start, end), by wanted time, and
// their lines; groupOf gives the group of a wanted time (-1: none).
void collect(QList<Day> &groups, const QString &start, const QString &end,
             const std::function<int(const QDateTime &)> &groupOf)
{
    const QVariantMap range{{QStringLiteral("Start"), start}, {QStringLiteral("End"), end}};
    // Orders come sorted by wanted time and then ID, so appending keeps each group in that order.
    // An index outside the groups skips the order.
    SqlQuery orders = Exec(QStringLiteral("Select PeiSongNum, TiHuoDt, FangShi, LianXiRen, Phone, Addr, PeiSongState From "
                                          "PeiSong Where PeiSongStateID < 2 and TiHuoDt >= :Start and TiHuoDt < :End "
                                          "Order By TiHuoDt, ID"),
                           range);
    QHash<QString, int> groupOfOrder;
    while (orders.next()) {
        DayOrder order{orders.value(0).toString(), Db::parseDateTime(orders.value(1)), orders.value(2).toString(),
                       orders.value(3).toString(), orders.value(4).toString(),        orders.value(5).toString(),
                       orders.value(6).toString(), {}};
        const int index = groupOf(order.TiHuoDt);
        if (index < 0 || index >= groups.size())
            continue;
        // Remembers each kept order's group, so that lines of orders skipped here are also skipped
        // below.
        groupOfOrder.insert(order.PeiSongNum, index);
        groups[index].orders.append(order);
    }
    // The lines still on those orders.
    SqlQuery lines = Exec(QStringLiteral("Select r.PeiSongNum, r.Name, r.ShuLiang, r.ChiCun From SellRecord r Join PeiSong p "
                                         "On p.PeiSongNum = r.PeiSongNum Where p.PeiSongStateID < 2 and p.TiHuoDt >= :Start "
                                         "and p.TiHuoDt < :End and r.PeiSongNum <> '' Order By r.ID"),
                          range);
    QList<QMap<QString, double>> sizes(groups.size());
    while (lines.next()) {
        const auto it = groupOfOrder.constFind(lines.value(0).toString());
        if (it == groupOfOrder.cend())
            continue;
        Day &day = groups[*it];
        const double quantity = lines.value(2).toDouble();
        for (DayOrder &order : day.orders) {
            if (order.PeiSongNum == it.key()) {
                if (!order.Goods.isEmpty())
                    order.Goods += QStringLiteral("，");
                order.Goods += lines.value(1).toString() + QStringLiteral(" ×") + FormatNumber(quantity);
            }
        }
        // Only lines with a non-blank size count as cakes. The quantity is added as it is, so 1.5
        // adds 1.5.
        const QString size = lines.value(3).toString().trimmed();
        if (!size.isEmpty()) {
            sizes[*it][size] += quantity;
            day.cakes += quantity;
        }
    }
    for (qsizetype i = 0; i < groups.size(); ++i) {
        for (auto it = sizes[i].cbegin(); it != sizes[i].cend(); ++it)
            groups[i].sizes.append({it.key(), it.value()});
    }
}

} // namespace

QList<Day> ComingDays(int days)
{
    const QDate today = Clock::today();
    QList<Day> result;
    for (int i = 0; i < days; ++i)
        result.append(Day{today.addDays(i), {}, {}, 0});
    // Zero or negative days give an empty list without querying.
    if (days <= 0)
        return result;
    // The range starts at now, not at midnight, so orders wanted earlier today fall to
    // OverdueOrders. It ends at midnight after the last day. With days 7, a wanted time six days
    // after today has daysTo 6, the last group.
    collect(result, Db::dateTimeText(Clock::now()), Db::dateTimeText(QDateTime(today.addDays(days), QTime(0, 0))),
            [today](const QDateTime &wanted) { return int(today.daysTo(wanted.date())); });
    return result;
}

Day OverdueOrders()
{
    // A single group with a null date, and a rule that always answers 0, so every order found
    // lands in it.
    QList<Day> result{Day{}};
    // Every real wanted time sorts after the year 1; an order without one is not overdue.
    collect(result, Db::dateTimeText(QDateTime(QDate(1, 1, 1), QTime(0, 0))), Db::dateTimeText(Clock::now()),
            [](const QDateTime &) { return 0; });
    return result.constFirst();
}

QString DayTitle(const QDate &date)
{
    static const char *const names[] = {"一", "二", "三", "四", "五", "六", "日"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday picks names[6], "日".
    return date.toString(QStringLiteral("yyyy-M-d")) + QStringLiteral(" 星期") + QString::fromUtf8(names[date.dayOfWeek() - 1]);
}

} // namespace OrderDesk
