/*
 * Prepares and performs the opening of a shift with the float found in the drawer. Begin fills the
 * window from the workstation's latest JiaoBan row. OpenShift checks the typed fields in a fixed
 * order and stops at the first problem, returning the message and the field to focus. Otherwise it
 * inserts the open shift row inside one WriteGuard.
 */
#include "PettyCash.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "ShiftRow.h"
#include "Utils.h"

#include <optional>

namespace {

// A float the cashier typed, as the number stored in the Real column: nullopt with
// the refusal to show when it is no amount.
std::optional<Money> readAmount(const QString &text, const char *missingText, QString *refusal)
{
    // refusal is written only on failure: out-of-range input gets its own message, any other
    // failure the caller's text.
    AmountError error = AmountError::None;
    const std::optional<Money> amount = Money::parse(text, &error);
    if (!amount)
        *refusal = QString::fromUtf8(error == AmountError::OutOfRange ? AmountOutOfRangeText : missingText);
    return amount;
}

} // namespace

PettyCash::Start PettyCash::Begin()
{
    Start start;
    const std::optional<ShiftRow> last = LatestShift();
    if (!last) {
        start.firstUse = true;
        start.BeiZhu = QString::fromUtf8(FirstUseNoteText);
        return start;
    }
    // The latest row's BeiYongJin, the float its handover left, prefills both floats as
    // Money::text formats it.
    start.YiLiuJinE = Db::moneyOrZero(last->BeiYongJin).text();
    start.ShiJiJinE = start.YiLiuJinE;
    return start;
}

PettyCash::Result PettyCash::OpenShift(const Input &input)
{
    Result result;
    const QString declared = input.YiLiuJinE.trimmed();
    const QString actual = input.ShiJiJinE.trimmed();
    const QString note = input.BeiZhu.trimmed();
    // A float that is no number would be stored as text in a Real column.
    const std::optional<Money> declaredAmount = readAmount(declared, DeclaredFloatMissingText, &result.refusal);
    if (!declaredAmount) {
        result.field = Field::YiLiuJinE;
        return result;
    }
    const std::optional<Money> actualAmount = readAmount(actual, ActualFloatMissingText, &result.refusal);
    if (!actualAmount) {
        result.field = Field::ShiJiJinE;
        return result;
    }
    // The trimmed texts are compared, not the amounts, so "100" and "100.00" differ and need a
    // note. The trimmed note only decides whether a reason was given; the note is stored as typed.
    if (declared != actual && note.isEmpty()) {
        result.refusal = QString::fromUtf8(FloatDifferenceNoteText);
        result.field = Field::BeiZhu;
        return result;
    }

    const AppGlobals &app = App();
    WriteGuard transaction;
    // The number is taken inside the guarded write, together with the insert that uses it.
    result.JiaoBanNum = NewShiftNumber();
    // State 0 marks the row as the open shift; the handover in ShiftHandover::Store sets it to 1.
    result.ID = Db::InsertReturningId(
        Db::connection(),
        QStringLiteral("Insert Into JiaoBan(JiaoBanNum, UserName, UserID, HostID, YuanShiBeiYongJin, ShiJiBeiYongJin, "
                       "BeiZhu, LoginDt, State, Flag)Values(:JiaoBanNum, :UserName, :UserID, :HostID, "
                       ":YuanShiBeiYongJin, :ShiJiBeiYongJin, :BeiZhu, :LoginDt, :State, :Flag)"),
        {{QStringLiteral("JiaoBanNum"), result.JiaoBanNum},
         {QStringLiteral("UserName"), app.CurrentUser.UserName},
         {QStringLiteral("UserID"), app.CurrentUser.UserID.toLongLong()},
         {QStringLiteral("HostID"), HostID()},
         {QStringLiteral("YuanShiBeiYongJin"), declaredAmount->toDb()},
         {QStringLiteral("ShiJiBeiYongJin"), actualAmount->toDb()},
         {QStringLiteral("BeiZhu"), input.BeiZhu},
         {QStringLiteral("LoginDt"), Db::dateTimeText(Clock::now())},
         {QStringLiteral("State"), 0},
         {QStringLiteral("Flag"), 0}});
    transaction.commit();
    // opened is set only after commit. A DbError from the insert or the commit leaves OpenShift by
    // the exception, so no Result is returned.
    result.opened = true;
    return result;
}
