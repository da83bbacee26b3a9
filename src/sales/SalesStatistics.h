#pragma once

#include "Money.h"
#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The four sales statistics of the back office and the year's trend.
//
// Goods, serving staff and cashiers sum the amounts of sold lines (SellRecord.JinE)
// by the lines' own time; only lines of completed sales count (SellState 100, set
// on the lines in the checkout's transaction), so open and held tickets, which were
// never paid for, earn nobody a commission. Deliveries count the completed
// deliveries (PeiSongStateID 2) by their completion time. The time conditions
// include the picked times ("<=", ">=", "between").
class SalesStatistics
{
public:
    using Statement = SqlStatement;

    enum class Kind {
        Goods,      // "销售分类统计": amount per goods name
        Staff,      // "导购员销售统计": amount and commission per serving staff member
        Cashier,    // "收银员销售统计": amount and commission per cashier
        Delivery,   // "销售配送统计": completed deliveries and commission per delivery man
    };
    static constexpr int KindCount = 4;
    static QList<Kind> kinds() { return {Kind::Goods, Kind::Staff, Kind::Cashier, Kind::Delivery}; }

    // The checked commission rate of a statistic with a commission. Staff and
    // cashiers: percent of the sales (multiplier = rate / 100); deliveries: money per
    // completed delivery (multiplier = rate).
    struct Rate
    {
        bool ok = false;
        QString message;      // the refusal to show when !ok
        QString text;         // the trimmed text, as it is stored
        double multiplier = 0;
    };
    // Refuses an empty rate ("请输入导购员提成比例！" …) and one with anything
    // but digits and "." or that is no number ("请输入正确的导购员提成比例！" …).
    static Rate CheckRate(Kind kind, const QString &text);
    static bool HasRate(Kind kind) { return kind != Kind::Goods; }
    // Per-user setting of the rate and its default.
    static QString RateKey(Kind kind);
    static QString DefaultRate(Kind kind);

    // The statistic's statement: fields (Name | DaoGou | Seller | PeiSongRen),
    // ZongJinE or DanShu, and TiChengJinE for the kinds with a commission, largest first.
    static Statement Query(Kind kind, TimeRange range, const QDateTime &start, const QDateTime &end,
                           double multiplier = 0);
    // Longest period (in days, "between" only) read by time rather than in name order.
    static constexpr int ShortPeriodDays = 92;
    // The name field of the statement's rows.
    static QString KeyField(Kind kind);
    // The field the pie chart shows (ZongJinE, or DanShu for deliveries).
    static QString ValueField(Kind kind);

    struct Row
    {
        QString name;
        Money amount;          // ZongJinE (0 for deliveries)
        double count = 0;      // DanShu (deliveries)
        Money commission;      // TiChengJinE
        double value() const;  // what the pie chart shows
    };
    // Runs the statement of Query (throws DbError).
    static QList<Row> Rows(Kind kind, const Statement &statement);

    // Sales of the year per month (SellState 100): fields 月份 and 金额.
    static Statement Trend(int year);
    // Twelve amounts, January first (months without sales are 0). Throws DbError.
    static QList<Money> TrendAmounts(int year);

    // One slice of a pie chart.
    struct Slice
    {
        QString name;
        double value = 0;
        double share = 0;   // 0..1 of the total
    };
    // The rows with a positive value as slices, largest first; slices below
    // minShare of the total, and everything beyond maxSlices - 1 slices, are
    // grouped as one slice "其他" at the end.
    static QList<Slice> PieSlices(const QList<Row> &rows, double minShare = 0.03, int maxSlices = 12);
    // "name 1,234.5元 (12.3%)"; deliveries count in "单".
    static QString SliceLabel(Kind kind, const Slice &slice);

    // Window texts: the page title, the pie chart title, the report template
    // and its dataset, the export file's title.
    static QString Title(Kind kind);
    static QString PieTitle(Kind kind);
    static QString ReportTemplate(Kind kind);
    static QString ReportDataset(Kind kind);
    static QString ExportTitle(Kind kind);
};
