/*
 * Computes the money of the workstation's latest shift for the handover window, checks the
 * handover fields and stores the closing. ComputeShiftFigures runs seven SQL steps from the
 * shift's start up to the moment each step runs, collecting display lines and moving the cash
 * total C. The window derives the float left with FloatLeftForNextShift, runs Check until it
 * returns Ready, then passes the same ShiftFigures to Store. Store closes the JiaoBan row and
 * writes the lines in one transaction. Steps 1 to 3 select the current user's records, steps 4 to
 * 7 every record of this workstation.
 */
#include "ShiftHandover.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "ShiftRow.h"
#include "Utils.h"

#include <optional>

namespace {

const QString Yuan = QStringLiteral("元");

QString nowText()
{
    // Each call reads the clock anew, so every step's window ends when that step runs, not at one
    // shared time.
    return Db::dateTimeText(Clock::now());
}

// A sum of one step as the line shows it: the whole number, halves to the even one
// (these lines round to whole yuan whatever the shop's number format).
QString wholeYuan(Money amount)
{
    // For example, 12.5 shows as "12元" and 13.5 as "14元".
    return QString::number(RoundHalfEven(amount.toDouble())) + Yuan;
}

std::optional<Money> sumOf(const QVariant &value)
{
    // An SQL sum over no matching row gives NULL, which becomes nullopt so that the step adds no
    // line.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return Db::moneyValue(value);
}

// One step of the handover: a sum over the shift, NULL when no row matched.
std::optional<Money> shiftSum(const QString &sql, QVariantMap params)
{
    // params is taken by value, so adding the end time leaves the caller's map unchanged.
    params.insert(QStringLiteral("Dt2"), nowText());
    return sumOf(ScalarValue(sql, params));
}

} // namespace

ShiftFigures ShiftHandover::ComputeShiftFigures()
{
    ShiftFigures figures;
    // The latest row is used whatever its State; without any row, hasShift stays false and every
    // figure stays empty.
    const std::optional<ShiftRow> shift = LatestShift();
    if (!shift)
        return figures;
    figures.hasShift = true;
    figures.ShiftID = shift->ID;
    figures.JiaoBanNum = shift->JiaoBanNum;
    figures.LoginDt = shift->LoginDt;
    figures.ShangCiYiLiu = AmountFieldText(shift->YuanShiBeiYongJin);
    // Until a step changes it, C shows the float the shift started with.
    figures.XianJinZongE = figures.ShangCiYiLiu;
    const Money shiftFloat = Db::moneyOrZero(shift->YuanShiBeiYongJin);

    // The stored LoginDt text is used when it did not parse, so the Between still compares against
    // the value as stored.
    const QString start = shift->LoginDt.isValid() ? Db::dateTimeText(shift->LoginDt) : shift->LoginDtText;
    const QString host = HostID();
    const qint64 user = App().CurrentUser.UserID.toLongLong();
    // Every change of the cash total starts from the amount shown before it: each
    // step rounds to the shop's number format (displayed) before the next one.
    Money cash = shiftFloat;
    const auto showCash = [&figures](Money shown) { figures.XianJinZongE = shown.text(); };
    // For example, with C at 550.50, a refund of 12.34 gives 538.16. This is rounded to the shop's
    // number format and shown before the next step adds to it.
    const auto moveCash = [&cash, &showCash](Money amount) {
        cash = (cash + amount).displayed();
        showCash(cash);
    };

    // 1. Sales of this cashier per payment means.
    {
        // Grouping by ZhiFuShouDuan gives one row per payment means, so the "现金" row occurs at
        // most once.
        SqlQuery query = Exec(QStringLiteral("Select ZhiFuShouDuan, sum(QiTaJinE) as JinE From Sell Where (CreateDt "
                                             "Between :Dt1 and :Dt2) and SellerID = :SellerID Group By ZhiFuShouDuan"),
                              {{QStringLiteral("Dt1"), start},
                               {QStringLiteral("Dt2"), nowText()},
                               {QStringLiteral("SellerID"), user}});
        while (query.next()) {
            const QString means = query.value(QStringLiteral("ZhiFuShouDuan")).toString();
            const Money amount = Db::moneyValue(query.value(QStringLiteral("JinE")));
            figures.lines << ShiftFigureLine{means, amount.text() + Yuan};
            if (means == QStringLiteral("现金")) {
                // Cash sales set C from the float rather than adding to it, since this is the
                // first step that can change C. For example, a float of 200 and cash sales of
                // 350.5 give C = 550.5 in the number format.
                cash = (shiftFloat + amount).displayed();
                showCash(cash);
            }
        }
    }

    // 2. Stored value and vouchers taken with those sales.
    {
        // Without Group By this aggregate always returns one row. Its sums are NULL when the user
        // sold nothing, and then neither line is added.
        SqlQuery query = Exec(QStringLiteral("Select sum(DaiJinQuan) as TDaiJinQuan, sum(ChuZhiKa) as TChuZhiKa From "
                                             "Sell Where (CreateDt Between :Dt1 and :Dt2) and SellerID = :SellerID"),
                              {{QStringLiteral("Dt1"), start},
                               {QStringLiteral("Dt2"), nowText()},
                               {QStringLiteral("SellerID"), user}});
        if (query.next()) {
            if (const auto card = sumOf(query.value(QStringLiteral("TChuZhiKa"))))
                figures.lines << ShiftFigureLine{QStringLiteral("储值卡"), card->text() + Yuan};
            if (const auto vouchers = sumOf(query.value(QStringLiteral("TDaiJinQuan"))))
                figures.lines << ShiftFigureLine{QStringLiteral("代金券"), vouchers->text() + Yuan};
        }
    }

    // 3. Vouchers this cashier took in (listed even when none).
    {
        const QVariant count = ScalarValue(QStringLiteral("Select Count(ID) as MyCounter From DaiJinQuan Where (XiaoFeiDt "
                                                          "Between :Dt1 and :Dt2) and XiaoFeiUID = :XiaoFeiUID"),
                                           {{QStringLiteral("Dt1"), start},
                                            {QStringLiteral("Dt2"), nowText()},
                                            {QStringLiteral("XiaoFeiUID"), user}});
        // Count always returns a number, so this line is added even as "0张".
        figures.lines << ShiftFigureLine{QStringLiteral("代金券数量"), QString::number(count.toLongLong()) + QStringLiteral("张")};
    }

    // 4. Refunds of sales made before the shift (a refund of this shift's sale
    //    already lowered that sale's amount in step 1).
    if (const auto refunds = shiftSum(QStringLiteral("Select sum(JinE) as TJinE From ShangPinTuiHuo Where (CreateDt "
                                                     "Between :Dt1 and :Dt2) and SellDt < :LoginDt and HostID = :HostID"),
                                      {{QStringLiteral("Dt1"), start},
                                       {QStringLiteral("LoginDt"), start},
                                       {QStringLiteral("HostID"), host}})) {
        figures.lines << ShiftFigureLine{QStringLiteral("以前销售退款"), wholeYuan(*refunds)};
        // Refunds leave the drawer, so C goes down by the exact sum while the line shows whole
        // yuan.
        moveCash(-*refunds);
    }

    // 5. Delivery orders taken in the shift and still open: their balance is not in the drawer.
    if (const auto owed = shiftSum(QStringLiteral("Select sum(YuKuan) as TYuKuan From  PeiSong Where (CreateDt Between "
                                                  ":Dt1 and :Dt2) and PeiSongStateID < 2 and HostID = :HostID"),
                                   {{QStringLiteral("Dt1"), start}, {QStringLiteral("HostID"), host}})) {
        figures.lines << ShiftFigureLine{QStringLiteral("订货欠款"), wholeYuan(*owed)};
        // An open order's YuKuan is owed, not paid, so it comes off C; PeiSongStateID below 2
        // counts as not completed.
        moveCash(-*owed);
    }

    // 6. Balances collected on earlier orders completed during the shift.
    if (const auto collected = shiftSum(QStringLiteral("Select sum(YuKuan) as TYuKuan From  PeiSong Where (WanChengDt "
                                                       "Between :Dt1 and :Dt2) and CreateDt < :CreateDt and "
                                                       "PeiSongStateID = 2 and HostID = :HostID"),
                                        {{QStringLiteral("Dt1"), start},
                                         {QStringLiteral("CreateDt"), start},
                                         {QStringLiteral("HostID"), host}})) {
        // Only orders created before the shift and completed (state 2) within it are counted:
        // their balance came in during this shift.
        figures.lines << ShiftFigureLine{QStringLiteral("订货回款"), wholeYuan(*collected)};
        moveCash(*collected);
    }

    // 7. Member card top-ups at this workstation.
    if (const auto topUps = shiftSum(QStringLiteral("Select sum(ChongZhi) as CJinE From ChongZhiRecord Where (CreateDt "
                                                    "Between :Dt1 and :Dt2) and HostID = :HostID"),
                                     {{QStringLiteral("Dt1"), start}, {QStringLiteral("HostID"), host}})) {
        figures.lines << ShiftFigureLine{QStringLiteral("会员卡充值"), wholeYuan(*topUps)};
        // Top-ups are counted by workstation, not by user, like steps 4 to 6.
        moveCash(*topUps);
    }
    return figures;
}

QString ShiftHandover::FloatLeftForNextShift(const QString &cashTotal, const QString &taken)
{
    // For example, "550.5" and "500" give 50.5, formatted in the number format.
    const std::optional<Money> cash = Money::parse(cashTotal);
    const std::optional<Money> amount = Money::parse(taken);
    if (!cash || !amount)
        return {};
    return (*cash - *amount).text();
}

HandoverCheck ShiftHandover::Check(const HandoverInput &input, bool zeroFloatConfirmed)
{
    HandoverCheck check;
    // The checks run in this order, and the first failing one decides the outcome and the field to
    // focus.
    if (input.BenCiYiLiu.trimmed().isEmpty()) {
        check.outcome = HandoverCheck::Outcome::Refused;
        check.message = QString::fromUtf8(NoFloatLeftText);
        check.field = QStringLiteral("LabeledEdit_BenCiYiLiu");
        return check;
    }
    // Only the exact text "0" triggers the question, so "0.00" passes straight on. After both Yes
    // answers, Check runs again with zeroFloatConfirmed true.
    if (input.BenCiYiLiu == QStringLiteral("0") && !zeroFloatConfirmed) {
        check.outcome = HandoverCheck::Outcome::AskZeroFloat;
        check.message = QString::fromUtf8(ZeroFloatQuestionText);
        check.field = QStringLiteral("LabeledEdit_BenCiYiLiu");
        return check;
    }
    AmountError error = AmountError::None;
    // The amount is stored as a number: text that reduces to no number is no amount.
    if (input.TiZou.trimmed().isEmpty() || !Money::parse(DigitsOnly(input.TiZou), &error)) {
        check.outcome = HandoverCheck::Outcome::Refused;
        check.message = QString::fromUtf8(error == AmountError::OutOfRange ? AmountOutOfRangeText : NoTakenAmountText);
        check.field = QStringLiteral("LabeledEdit_TiZou");
        return check;
    }
    // Here only an out-of-range float refuses; this parse sets error anew.
    if (!Money::parse(input.BenCiYiLiu, &error) && error == AmountError::OutOfRange) {
        check.outcome = HandoverCheck::Outcome::Refused;
        check.message = QString::fromUtf8(AmountOutOfRangeText);
        check.field = QStringLiteral("LabeledEdit_BenCiYiLiu");
        return check;
    }
    return check;
}

bool ShiftHandover::Store(const ShiftFigures &figures, const HandoverInput &input)
{
    if (!figures.hasShift) {
        qCWarning(lcCash).noquote() << "handover:" << QStringLiteral("no shift row on this workstation");
        return false;
    }
    try {
        // Both amounts are parsed before the transaction starts, so an unparsable one writes
        // nothing and its DbError reaches the catch below.
        const std::optional<Money> floatLeft = Money::parse(input.BenCiYiLiu);
        if (!floatLeft)
            throw DbError(QStringLiteral("float left is no number: ") + input.BenCiYiLiu);
        const std::optional<Money> taken = Money::parse(DigitsOnly(input.TiZou));
        if (!taken)
            throw DbError(QStringLiteral("amount taken is no number: ") + input.TiZou);
        WriteGuard transaction;
        // State 1 marks the shift as handed over; the row is found by the ShiftID read when the
        // figures were computed.
        Exec(QStringLiteral("Update JiaoBan set BeiYongJin = :BeiYongJin, JiaoBanDt = :JiaoBanDt, State = :State, "
                            "LiuYan = :LiuYan, Flag = 0, TiZou = :TiZou Where ID = :ID"),
             {{QStringLiteral("BeiYongJin"), floatLeft->toDb()},
              {QStringLiteral("JiaoBanDt"), nowText()},
              {QStringLiteral("State"), 1},
              {QStringLiteral("LiuYan"), input.LiuYan},
              {QStringLiteral("TiZou"), taken->toDb()},
              {QStringLiteral("ID"), figures.ShiftID}});
        SqlQuery insert;
        // The statement is prepared once and re-bound for each line. Every row carries the shift's
        // JiaoBanNum and the line's shown text, unit included.
        insert.prepare(QStringLiteral("Insert Into JiaoBanDetail(JiaoBanNum, Name, CValue, Flag)Values(:JiaoBanNum, "
                                      ":Name, :CValue, 0)"));
        for (const ShiftFigureLine &line : figures.lines) {
            insert.bind(QStringLiteral(":JiaoBanNum"), figures.JiaoBanNum)
                .bind(QStringLiteral(":Name"), line.Name)
                .bind(QStringLiteral(":CValue"), line.CValue)
                .exec();
        }
        // commit() is reached only after every line is written; a DbError from any insert goes to
        // the catch and returns false.
        transaction.commit();
        return true;
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "handover rolled back:" << error.text();
        return false;
    }
}
