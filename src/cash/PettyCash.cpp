#include "PettyCash.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "ShiftRow.h"
#include "Utils.h"

#include <cmath>

namespace {

// A float the cashier typed, as the number stored in the Real column.
bool readAmount(const QString &text, double *amount)
{
    bool ok = false;
    *amount = text.toDouble(&ok);
    return ok && std::isfinite(*amount);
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
    start.YiLiuJinE = FormatNumber(AmountOfText(AmountFieldText(last->BeiYongJin)));
    start.ShiJiJinE = start.YiLiuJinE;
    return start;
}

PettyCash::Result PettyCash::OpenShift(const Input &input)
{
    Result result;
    const QString declared = input.YiLiuJinE.trimmed();
    const QString actual = input.ShiJiJinE.trimmed();
    const QString note = input.BeiZhu.trimmed();
    double declaredAmount = 0;
    double actualAmount = 0;
    // A float that is no number would be stored as text in a Real column.
    if (declared.isEmpty() || !readAmount(declared, &declaredAmount)) {
        result.refusal = QString::fromUtf8(DeclaredFloatMissingText);
        result.field = Field::YiLiuJinE;
        return result;
    }
    if (actual.isEmpty() || !readAmount(actual, &actualAmount)) {
        result.refusal = QString::fromUtf8(ActualFloatMissingText);
        result.field = Field::ShiJiJinE;
        return result;
    }
    if (declared != actual && note.isEmpty()) {
        result.refusal = QString::fromUtf8(FloatDifferenceNoteText);
        result.field = Field::BeiZhu;
        return result;
    }

    const AppGlobals &app = App();
    WriteGuard transaction;
    result.JiaoBanNum = NewShiftNumber();
    result.ID = Db::InsertReturningId(
        Db::connection(),
        QStringLiteral("Insert Into JiaoBan(JiaoBanNum, UserName, UserID, HostID, YuanShiBeiYongJin, ShiJiBeiYongJin, "
                       "BeiZhu, LoginDt, State, Flag)Values(:JiaoBanNum, :UserName, :UserID, :HostID, "
                       ":YuanShiBeiYongJin, :ShiJiBeiYongJin, :BeiZhu, :LoginDt, :State, :Flag)"),
        {{QStringLiteral("JiaoBanNum"), result.JiaoBanNum},
         {QStringLiteral("UserName"), app.CurrentUser.UserName},
         {QStringLiteral("UserID"), app.CurrentUser.UserID.toLongLong()},
         {QStringLiteral("HostID"), HostID()},
         {QStringLiteral("YuanShiBeiYongJin"), declaredAmount},
         {QStringLiteral("ShiJiBeiYongJin"), actualAmount},
         {QStringLiteral("BeiZhu"), input.BeiZhu},
         {QStringLiteral("LoginDt"), Db::dateTimeText(Clock::now())},
         {QStringLiteral("State"), 0},
         {QStringLiteral("Flag"), 0}});
    transaction.commit();
    result.opened = true;
    return result;
}
