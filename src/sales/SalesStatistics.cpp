/*
 * Turns each statistic kind into its SQL, reads the result rows into amounts, counts and
 * commissions, and shapes them for the pie chart and the yearly trend. A per-kind table of fixed
 * texts, indexed by the Kind's value, feeds the title, rate and report accessors. CheckRate yields
 * the multiplier that Query binds as TiCheng. Rows reads columns by position, so it must get the
 * same kind as the Query that built the statement.
 */
#include "SalesStatistics.h"

#include "Database.h"
#include "Utils.h"

#include <algorithm>
#include <cmath>

namespace {

// The fixed UTF-8 texts of one kind. The Goods entry leaves the three rate fields empty because it
// has no commission.
struct KindTexts
{
    const char *key;            // name field
    const char *title;
    const char *pieTitle;
    const char *rateName;       // in the rate messages
    const char *rateKey;
    const char *rateDefault;
    const char *reportTemplate;
    const char *dataset;
    const char *exportTitle;
};

const KindTexts &textsOf(SalesStatistics::Kind kind)
{
    // Entries are in Kind order, so the cast below picks the kind's row. A new Kind needs a row
    // here and a larger KindCount.
    static const KindTexts texts[SalesStatistics::KindCount] = {
        {"Name", "销售分类统计", "商品销售分类统计", "", "", "", "ShangPingXiaoShouTongJi.html",
         "frxDBDataset_ShangPinXiaoShouTongJi", "商品分类销售统计报表"},
        {"DaoGou", "导购员销售统计", "导购员销售统计", "导购员", "LabeledEdit_DaoGouTiChengBiLi", "5", "DaoGouTongJi.html",
         "frxDBDataset_DaoGou", "导购员售统计报表"},
        {"Seller", "收银员销售统计", "收银员销售统计", "收银员", "LabeledEdit_ShouYinYuanTiChengBiLi", "2",
         "ShouYinYuanTongJi.html", "frxDBDataset_ShouYinYuan", "收银员销售统计报表"},
        {"PeiSongRen", "销售配送统计", "销售配送统计", "配送员", "LabeledEdit_PeiSongTiChengBiLi", "5", "PeiSongTongJi.html",
         "frxDBDataset_PeiSong", "配送统计报表"},
    };
    return texts[static_cast<int>(kind)];
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

SalesStatistics::Rate SalesStatistics::CheckRate(Kind kind, const QString &value)
{
    Rate rate;
    rate.text = value.trimmed();
    // This is empty for Goods, so its refusals read without a role name.
    const QString who = text(textsOf(kind).rateName);
    if (rate.text.isEmpty()) {
        rate.message = QStringLiteral("请输入") + who + QStringLiteral("提成比例！");
        return rate;
    }
    // Digits and "." only, and a number ("1.2.3" and "." are not).
    bool number = DigitsOnly(rate.text) == rate.text;
    const double parsed = number ? rate.text.toDouble(&number) : 0;
    if (!number || !std::isfinite(parsed)) {
        rate.message = QStringLiteral("请输入正确的") + who + QStringLiteral("提成比例！");
        return rate;
    }
    rate.ok = true;
    // For example, the staff rate "5" gives 0.05 of each amount, while the delivery rate "5" gives
    // 5 per completed delivery.
    rate.multiplier = kind == Kind::Delivery ? parsed : parsed / 100.0;
    return rate;
}

QString SalesStatistics::RateKey(Kind kind)
{
    return text(textsOf(kind).rateKey);
}

QString SalesStatistics::DefaultRate(Kind kind)
{
    return text(textsOf(kind).rateDefault);
}

QString SalesStatistics::KeyField(Kind kind)
{
    return text(textsOf(kind).key);
}

QString SalesStatistics::ValueField(Kind kind)
{
    return kind == Kind::Delivery ? QStringLiteral("DanShu") : QStringLiteral("ZongJinE");
}

SalesStatistics::Statement SalesStatistics::Query(Kind kind, TimeRange range, const QDateTime &start,
                                                  const QDateTime &end, double multiplier)
{
    // Both branches bind the range's times. TiCheng is added only where the SQL names it.
    QVariantMap params = TimeRangeParams(range, start, end);
    if (kind == Kind::Delivery) {
        params.insert(QStringLiteral("TiCheng"), multiplier);
        // Rows with equal counts come out in name order, so the list order is stable.
        return {QStringLiteral("Select PeiSongRen, Count(ID) as DanShu, Count(ID)* :TiCheng as TiChengJinE from PeiSong "
                               "where PeiSongStateID = 2 and ")
                    + TimeRangeCondition(QStringLiteral("WanChengDt"), range, RangeEnds::Inclusive)
                    + QStringLiteral(" group by PeiSongRen Order By count(ID) Desc, PeiSongRen"),
                params};
    }
    // A short period reads its few lines by time and groups them; a long or open
    // one walks the lines in name order, which needs no sorting of every line.
    // The "+" keeps SQLite from taking the name order for the short one.
    const QString key = KeyField(kind);
    // For example, a Between range of 30 days is short, while 100 days or any open range uses name
    // order.
    const bool shortPeriod = range == TimeRange::Between && start.daysTo(end) <= ShortPeriodDays;
    QString columns = key + QStringLiteral(", sum(JinE) as ZongJinE");
    if (kind != Kind::Goods) {
        // The commission is worked out in SQL as the summed amount times the bound multiplier.
        columns += QStringLiteral(", Sum(JinE)* :TiCheng as TiChengJinE");
        params.insert(QStringLiteral("TiCheng"), multiplier);
    }
    // The key after sum(JinE) in the ordering puts equal amounts in name order.
    return {QStringLiteral("select ") + columns + QStringLiteral(" from SellRecord where SellState = 100 and ")
                + TimeRangeCondition(QStringLiteral("CreateDt"), range, RangeEnds::Inclusive)
                + QStringLiteral(" group by ") + (shortPeriod ? QStringLiteral("+") : QString()) + key
                + QStringLiteral(" order By sum(JinE) Desc, ") + key,
            params};
}

double SalesStatistics::Row::value() const
{
    // Delivery rows set count and leave amount at zero, and other rows leave count at 0. Either
    // way the field that was read is the one returned.
    return count != 0 ? count : amount.toDouble();
}

QList<SalesStatistics::Row> SalesStatistics::Rows(Kind kind, const Statement &statement)
{
    QList<Row> rows;
    // The positions read below follow Query's select order: name, then amount or count, then
    // commission.
    SqlQuery query = Exec(statement.sql, statement.params);
    const bool delivery = kind == Kind::Delivery;
    while (query.next()) {
        Row row;
        row.name = query.value(0).toString();
        if (delivery)
            row.count = query.value(1).toDouble();
        else
            row.amount = Money::fromDb(query.value(1));
        // Delivery rows have a commission too, in the third column.
        if (HasRate(kind))
            row.commission = Money::fromDb(query.value(2));
        rows << row;
    }
    return rows;
}

SalesStatistics::Statement SalesStatistics::Trend(int year)
{
    return {QStringLiteral("select Yue as 月份, sum(JinE) as 金额 from SellRecord where SellState = 100 and "
                           "Nian = :Nian group by Yue order by Yue asc"),
            {{QStringLiteral("Nian"), year}}};
}

QList<Money> SalesStatistics::TrendAmounts(int year)
{
    // The list starts with twelve default amounts, so months without rows stay at zero. A Yue
    // outside 1..12 is skipped.
    QList<Money> months(12);
    const Statement statement = Trend(year);
    SqlQuery query = Exec(statement.sql, statement.params);
    while (query.next()) {
        const int month = query.value(0).toInt();
        if (month >= 1 && month <= 12)
            months[month - 1] = Money::fromDb(query.value(1));
    }
    return months;
}

QList<SalesStatistics::Slice> SalesStatistics::PieSlices(const QList<Row> &rows, double minShare, int maxSlices)
{
    // Only positive values enter the total, so zero or negative rows never get a slice.
    QList<Slice> all;
    double total = 0;
    for (const Row &row : rows) {
        const double value = row.value();
        if (value > 0) {
            all << Slice{row.name, value, 0};
            total += value;
        }
    }
    // The list is empty when no row is positive. Returning here also avoids dividing by a zero
    // total.
    if (all.isEmpty())
        return all;
    // The stable sort keeps the rows' query order among equal values.
    std::stable_sort(all.begin(), all.end(), [](const Slice &a, const Slice &b) { return a.value > b.value; });
    QList<Slice> slices;
    Slice other{QStringLiteral("其他"), 0, 0};
    int grouped = 0;
    for (const Slice &slice : std::as_const(all)) {
        // With the defaults, a 2% slice is grouped, and once 11 slices are kept every later one is
        // grouped, leaving "其他" as the twelfth.
        const bool small = slice.value / total < minShare;
        if (small || slices.size() >= maxSlices - 1) {
            other.value += slice.value;
            ++grouped;
        } else {
            slices << slice;
        }
    }
    // One small slice alone stays itself: "其他" would only hide its name.
    if (grouped == 1)
        slices << all.at(slices.size());
    else if (grouped > 1)
        slices << other;
    // Shares are taken over the total of all positive values, so the returned slices' shares add
    // up to 1.
    for (Slice &slice : slices)
        slice.share = slice.value / total;
    return slices;
}

QString SalesStatistics::SliceLabel(Kind kind, const Slice &slice)
{
    const QString value = kind == Kind::Delivery ? FormatNumber(slice.value, QStringLiteral("#,##0单"))
                                                 : FormatNumber(slice.value, QStringLiteral("#,##0.##元"));
    // For example, a share of 0.123 is formatted from 12.3 with "0.#" and shows as "(12.3%)".
    return slice.name + QLatin1Char(' ') + value + QStringLiteral(" (") + FormatNumber(slice.share * 100, QStringLiteral("0.#"))
           + QStringLiteral("%)");
}

QString SalesStatistics::Title(Kind kind)
{
    return text(textsOf(kind).title);
}

QString SalesStatistics::PieTitle(Kind kind)
{
    return text(textsOf(kind).pieTitle);
}

QString SalesStatistics::ReportTemplate(Kind kind)
{
    return text(textsOf(kind).reportTemplate);
}

QString SalesStatistics::ReportDataset(Kind kind)
{
    return text(textsOf(kind).dataset);
}

QString SalesStatistics::ExportTitle(Kind kind)
{
    return text(textsOf(kind).exportTitle);
}
