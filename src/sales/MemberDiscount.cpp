/*
 * Applies a member category's discount to a ticket's stored SellRecord lines, removes it again,
 * and totals what it saved. Every write here goes through writeLine, which sets ZheKou and JinE
 * together with an amount from LineAmount. ApplyToTicket and RemoveFromTicket each hold a
 * WriteGuard and commit only after the whole loop. ApplyToLine writes inside whatever write the
 * caller has open. Lines are matched by their discount within Tolerance.
 */
#include "MemberDiscount.h"

#include "Database.h"
#include "Logging.h"
#include "MemberRecords.h"
#include "MyDataModule.h"
#include "Utils.h"

#include <cmath>
#include <stdexcept>

namespace {

// This is the config scope for the shop-wide setting, as against scope 0 used for per-user counter
// settings.
constexpr int ShopWide = 1;
const QString EnabledKey = QStringLiteral("CheckBox_HuiYuanFenLeiZheKou");

bool sameDiscount(double a, double b)
{
    return std::abs(a - b) < MemberDiscount::Tolerance;
}

struct StoredLine
{
    qint64 id = 0;
    Money price;
    double quantity = 0;
    double zheKou = 10;
    Money amount;
};

QList<StoredLine> linesOf(const QString &sellNum)
{
    QList<StoredLine> lines;
    SqlQuery query = Exec(QStringLiteral("Select ID, DanJia, ShuLiang, ZheKou, JinE from SellRecord Where SellNum = :SellNum "
                                         "order by ID"),
                          {{QStringLiteral("SellNum"), sellNum}});
    while (query.next()) {
        // A NULL ZheKou is read as 10, so a line stored without a discount counts as full price.
        lines.append({query.value(0).toLongLong(), Db::moneyValue(query.value(1)), query.value(2).toDouble(),
                      query.value(3).isNull() ? 10.0 : query.value(3).toDouble(), Db::moneyValue(query.value(4))});
    }
    return lines;
}

void writeLine(qint64 id, double zheKou, Money amount)
{
    Exec(QStringLiteral("Update SellRecord Set ZheKou = :ZheKou, JinE = :JinE Where ID = :ID"),
         {{QStringLiteral("ZheKou"), zheKou}, {QStringLiteral("JinE"), amount.toDb()}, {QStringLiteral("ID"), id}});
}

} // namespace

bool MemberDiscount::Enabled()
{
    return MyDataModule()->GetConfigBool(EnabledKey, false, ShopWide);
}

void MemberDiscount::SetEnabled(bool on)
{
    MyDataModule()->SetConfigBool(EnabledKey, on, ShopWide);
}

std::optional<double> MemberDiscount::OfCard(const QString &card)
{
    if (card.trimmed().isEmpty() || !Enabled())
        return std::nullopt;
    QVariant stored;
    const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) {
        if (const std::optional<MemberRecord> member = MemberRecords::byCard(members, card.trimmed()))
            stored = member->ZheKou;
    });
    if (!failure.isEmpty()) {
        qCWarning(lcCounter).noquote() << "reading the member category's discount:" << failure;
        return std::nullopt;
    }
    bool ok = false;
    const double zheKou = stored.toDouble(&ok);
    // Non-numbers, NaN or infinity, and values outside (0, 10) give no discount. For example, 9.5
    // is returned, while 10 or 0 gives nullopt.
    if (!ok || !std::isfinite(zheKou) || zheKou <= 0 || zheKou >= 10)
        return std::nullopt;
    return zheKou;
}

Money MemberDiscount::LineAmount(Money price, double quantity, double zheKou)
{
    try {
        // Example: price 12.00, quantity 3, zheKou 9 gives 12.00 × 2.7 = 32.40 before displayed()
        // rounds it. An overflow in times becomes a DbError naming the price and the quantity.
        return price.times(quantity * zheKou / 10.0).displayed();
    } catch (const std::overflow_error &) {
        throw DbError(QStringLiteral("the amount of %1 × %2 is out of range").arg(price.text()).arg(quantity));
    }
}

void MemberDiscount::ApplyToTicket(const QString &sellNum, double zheKou)
{
    WriteGuard write;
    for (const StoredLine &line : linesOf(sellNum)) {
        // Only lines as the counter made them: an amount typed over stays.
        if (sameDiscount(line.zheKou, 10) && line.amount == LineAmount(line.price, line.quantity, 10))
            writeLine(line.id, zheKou, LineAmount(line.price, line.quantity, zheKou));
    }
    write.commit();
}

void MemberDiscount::ApplyToLine(qint64 lineId, double zheKou)
{
    SqlQuery query = Exec(QStringLiteral("Select DanJia, ShuLiang from SellRecord Where ID = :ID"),
                          {{QStringLiteral("ID"), lineId}});
    // An unknown line id leaves everything unchanged and reports nothing.
    if (!query.next())
        return;
    writeLine(lineId, zheKou, LineAmount(Db::moneyValue(query.value(0)), query.value(1).toDouble(), zheKou));
}

void MemberDiscount::RemoveFromTicket(const QString &sellNum, double zheKou)
{
    WriteGuard write;
    for (const StoredLine &line : linesOf(sellNum)) {
        // Lines are selected by their discount alone, so every line carrying this value within
        // Tolerance goes back to full price.
        if (sameDiscount(line.zheKou, zheKou))
            writeLine(line.id, 10, LineAmount(line.price, line.quantity, 10));
    }
    write.commit();
}

Money MemberDiscount::SavedOn(const QString &sellNum, double zheKou)
{
    Money saved;
    for (const StoredLine &line : linesOf(sellNum)) {
        if (sameDiscount(line.zheKou, zheKou))
            saved += LineAmount(line.price, line.quantity, 10) - line.amount;
    }
    return saved;
}
