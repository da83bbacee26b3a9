/*
 * Checks and writes voucher batches, reserves and releases vouchers for a till's ticket, and
 * builds the list window's statements, all on the DaiJinQuan table. A voucher's life is held in
 * StateID: createBatch writes rows with 0, reserve moves one row from 0 to 1 for a user and
 * ticket, releaseReservations moves a user's rows from 1 back to 0, and voidVouchers sets -2. Each
 * change runs inside a WriteGuard and is kept only by its commit, so a return before commit keeps
 * nothing. createBatch can run off the GUI thread when it is given a BatchIssuer taken beforehand;
 * its two-argument form reads the globals itself.
 */
#include "Vouchers.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "DeletedRows.h"
#include "TopUp.h"
#include "Users.h"
#include "Utils.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace Vouchers {
namespace {

// Shared head of every list statement; the filters append their Where and Order By to it.
const QString Columns = QStringLiteral("Select * from DaiJinQuan");

// Builds a refusal that names the dialog box to focus; every other field keeps its default, so the
// caller sees zero inserted and nothing stopped.
BatchResult refused(const QString &text, BatchResult::Box box)
{
    BatchResult result;
    result.refusal = text;
    result.focus = box;
    return result;
}

// Whole positive number of the trimmed text, or 0.
qint64 positiveNumber(const QString &text)
{
    // Text such as "12a", "-3" or "0" gives 0, so checkBatch has a single test for a missing,
    // unreadable or non-positive quantity.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}


} // namespace

// Gives the text stored in the State column next to StateID; any other id gives an empty string.
QString stateText(int stateId)
{
    switch (stateId) {
    case Unused: return QStringLiteral("未使用");
    case Reserved: return QStringLiteral("正在使用");
    case Used: return QStringLiteral("已使用");
    case Void: return QStringLiteral("已作废");
    default: return QString();
    }
}

// Finds the first '0' or '#' and treats the unbroken run from there as the number, keeping the
// text on both sides. The minimum width is counted from the first '0' to the end of the run.
// Example "A##0B": the run is "##0", minimum 1, so 0 gives "A0B" and 123 gives "A123B". With "##"
// and 0 the digits are cleared and only the surrounding text is left. A negative number gets its
// sign before the padding, so -5 in "000#" is "-0005".
QString formatNumber(qint64 number, const QString &format)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('0') || format.at(i) == QLatin1Char('#')) {
            start = i;
            break;
        }
    }
    // A format without '0' or '#' only prefixes the number: "V" and 7 give "V7".
    if (start < 0)
        return format + QString::number(number);
    // Every place from the first '0' on is printed: "000#" always has four digits.
    qsizetype end = start;
    qsizetype firstZero = -1;
    while (end < format.size() && (format.at(end) == QLatin1Char('0') || format.at(end) == QLatin1Char('#'))) {
        if (format.at(end) == QLatin1Char('0') && firstZero < 0)
            firstZero = end;
        ++end;
    }
    const qsizetype minimum = firstZero < 0 ? 0 : end - firstZero;
    QString digits = QString::number(number < 0 ? -number : number);
    if (number == 0 && minimum == 0)
        digits.clear();
    if (digits.size() < minimum)
        digits.prepend(QString(minimum - digits.size(), QLatin1Char('0')));
    if (number < 0)
        digits.prepend(QLatin1Char('-'));
    return format.left(start) + digits + format.mid(end);
}

// Checks run in the dialog's box order and the first failure is returned, so the box to focus is
// always the first bad one from the top.
BatchResult checkBatch(const BatchInput &input)
{
    using Box = BatchResult::Box;
    if (input.PiHao.trimmed().isEmpty())
        return refused(QStringLiteral("请输入批次！"), Box::PiHao);
    if (input.GeShi.trimmed().isEmpty())
        return refused(QStringLiteral("请输入编号格式！"), Box::GeShi);
    if (input.StartBianHao.trimmed().isEmpty())
        return refused(QStringLiteral("请输入起始编号！"), Box::StartBianHao);
    if (positiveNumber(input.ShuLiang) == 0)
        return refused(QStringLiteral("请输入正确的数量！"), Box::ShuLiang);
    if (positiveNumber(input.ShuLiang) > MaxBatchQuantity)
        return refused(QString::fromUtf8(BatchTooLargeText), Box::ShuLiang);
    const std::optional<Money> amount = Money::parse(input.JinE.trimmed());
    // An unreadable amount, an empty one, a negative one or one whose whole-yuan part is zero is
    // refused; createBatch later stores only that whole-yuan part.
    if (input.JinE.trimmed().isEmpty() || !amount || amount->wholeYuan().isZero() || amount->isNegative())
        return refused(QStringLiteral("请输入正确的金额！"), Box::JinE);
    // The expiry must lie after midnight at the start of today, so any time later today is
    // accepted.
    if (!(QDateTime(Clock::today(), QTime(0, 0)) < input.GuoQiDt))
        return refused(QStringLiteral("请选择到期日期！"), Box::GuoQiDt);
    // A start number that is not a number cannot be counted up.
    bool ok = false;
    // Done last, after the text checks, because here the start must also read as a whole number of
    // zero or more; "A1" passes the emptiness test but is refused now.
    const qint64 start = input.StartBianHao.trimmed().toLongLong(&ok);
    if (!ok || start < 0)
        return refused(QStringLiteral("请输入起始编号！"), Box::StartBianHao);
    return BatchResult{};
}

// The number is trimmed the same way createBatch trims it before storing, so a padded batch number
// still finds its rows.
bool batchExists(const QSqlDatabase &db, const QString &piHao)
{
    return ScalarValue(QStringLiteral("Select Count(ID) as MyCounter from DaiJinQuan Where PiHao = :PiHao"),
                       {{QStringLiteral("PiHao"), piHao.trimmed()}}, db)
               .toInt()
           > 0;
}

// Reads the application's current user and the clock, so it is called where those globals may be
// read, and the result is handed on.
BatchIssuer BatchIssuer::current()
{
    return {App().CurrentUser.UserID, App().CurrentUser.UserName, Clock::now()};
}

BatchResult createBatch(const QSqlDatabase &db, const BatchInput &input)
{
    // Without a progress callback the batch can never be stopped.
    return createBatch(db, input, BatchIssuer::current(), {});
}

BatchResult createBatch(const QSqlDatabase &db, const BatchInput &input, const BatchIssuer &issuer,
                        const BatchProgress &progress)
{
    // Every check is repeated here, so the later parse of the start number, the quantity and the
    // amount reads text that has already passed.
    BatchResult result = checkBatch(input);
    if (!result)
        return result;
    const QString piHao = input.PiHao.trimmed();
    const QString format = input.GeShi.trimmed();
    const qint64 start = input.StartBianHao.trimmed().toLongLong();
    const int quantity = int(positiveNumber(input.ShuLiang));
    const Money amount = Money::parse(input.JinE.trimmed())->wholeYuan();
    const QString user = issuer.userName;
    const QString uid = issuer.userId;
    // The number tested for column width is formatNumber(start + quantity), together with the
    // batch number and the issuer's name; a value too wide refuses the batch before anything is
    // written.
    const QVariantMap widths{{QStringLiteral("PiHao"), piHao},
                             {QStringLiteral("BianHao"), formatNumber(start + quantity, format)},
                             {QStringLiteral("CreateUname"), user}};
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("DaiJinQuan"), widths))
        return refused(excess->message, BatchResult::Box::PiHao);

    WriteGuard write(db);
    const QString first = formatNumber(start, format);
    // The start is compared as text: with "000#" and a stored "0005", a first number "0003" is
    // refused because "0005" sorts after it.
    if (ScalarValue(QStringLiteral("Select Count(ID) as MyCounter from DaiJinQuan Where BianHao > :BianHao"),
                    {{QStringLiteral("BianHao"), first}}, db)
            .toInt()
        > 0)
        return refused(QStringLiteral("编号：") + first + QStringLiteral(" 已经存在无法继续添加！"),
                       BatchResult::Box::StartBianHao);

    // Both statements are prepared once; the loop binds only BianHao, since the other insert
    // values are the same for every row of the batch.
    SqlQuery exists(db);
    exists.prepare(QStringLiteral("Select Count(ID) as MyCounter from DaiJinQuan Where BianHao = :BianHao"));
    SqlQuery insert(db);
    insert.prepare(QStringLiteral("Insert Into DaiJinQuan(PiHao, BianHao, JinE, CreateDt, GuoQiDt, StateID, State, "
                                  "Flag, CreateUID, CreateUName)Values(:PiHao, :BianHao, :JinE, :CreateDt, :GuoQiDt, "
                                  "0, :State, 0, :CreateUID, :CreateUName)"));
    insert.bind(QStringLiteral(":PiHao"), piHao);
    insert.bind(QStringLiteral(":JinE"), amount.toDb());
    insert.bind(QStringLiteral(":CreateDt"), Db::dateTimeText(issuer.now));
    insert.bind(QStringLiteral(":GuoQiDt"), Db::dateTimeText(input.GuoQiDt));
    insert.bind(QStringLiteral(":State"), stateText(Unused));
    insert.bind(QStringLiteral(":CreateUID"), uid);
    insert.bind(QStringLiteral(":CreateUName"), user);
    qint64 number = start;
    // number advances on every pass, but inserted only on an insert, so skipped numbers do not
    // count toward the quantity. Example: start 1, quantity 3, "0002" stored already: numbers 1 to
    // 4 are tried, skipped is ["0002"], inserted 3, nextNumber 5.
    for (; result.inserted < quantity; ++number) {
        // Asked every hundred numbers; stopping leaves the write uncommitted: nothing stays.
        if (progress && (number - start) % 100 == 0 && !progress(result.inserted, quantity)) {
            BatchResult stopped;
            stopped.stopped = true;
            return stopped;
        }
        const QString bianHao = formatNumber(number, format);
        exists.bind(QStringLiteral(":BianHao"), bianHao).exec();
        if (exists.next() && exists.value(0).toInt() != 0) {
            result.skipped << bianHao;
            continue;
        }
        insert.bind(QStringLiteral(":BianHao"), bianHao).exec();
        ++result.inserted;
    }
    write.commit();
    // After the loop number is one past the last number tried, which is the value the dialog can
    // offer as the next start.
    result.nextNumber = number;
    return result;
}

// Takes the user, workstation and shop from the application's globals at the time of the call.
VoucherUse currentHolder(const QString &sellNum)
{
    VoucherUse holder;
    holder.SellNum = sellNum;
    holder.XiaoFeiUID = App().CurrentUser.UserID.toInt();
    holder.XiaoFeiUName = App().CurrentUser.UserName;
    holder.XiaoFeiDt = Clock::now();
    holder.HostID = HostID();
    holder.ShiYongDianPuName = App().StoreName;
    holder.ShiYongDianPuBianHao = App().StoreNumber;
    return holder;
}

ReserveResult reserve(const QSqlDatabase &db, const QString &bianHao, const VoucherUse &holder)
{
    ReserveResult result;
    const QString number = bianHao.trimmed();
    if (number.isEmpty()) {
        result.refusal = QStringLiteral("请输入代金券编号然后再回车！");
        return result;
    }
    // The expiry test compares the stored text with now written by Db::dateTimeText, so both sides
    // use the same text form.
    const QString now = Db::dateTimeText(Clock::now());
    WriteGuard write(db);
    // The state test is part of the update: of two tills only one changes the row.
    SqlQuery update = Exec(
        QStringLiteral("Update DaiJinQuan Set StateID = 1, State = :State, XiaoFeiUID = :XiaoFeiUID, SellNum = :SellNum, "
                       "XiaoFeiUName = :XiaoFeiUName, HostID = :HostID, ShiYongDianPuName = :ShiYongDianPuName, "
                       "ShiYongDianPuBianHao = :ShiYongDianPuBianHao Where ID = (Select Min(ID) from DaiJinQuan "
                       "Where BianHao = :BianHao and StateID = 0 and GuoQiDt > :Now) and StateID = 0"),
        {{QStringLiteral("State"), stateText(Reserved)},
         {QStringLiteral("XiaoFeiUID"), holder.XiaoFeiUID},
         {QStringLiteral("SellNum"), holder.SellNum},
         {QStringLiteral("XiaoFeiUName"), holder.XiaoFeiUName.isNull() ? QStringLiteral("") : holder.XiaoFeiUName},
         {QStringLiteral("HostID"), holder.HostID.isNull() ? QStringLiteral("") : holder.HostID},
         {QStringLiteral("ShiYongDianPuName"), holder.ShiYongDianPuName.isNull() ? QStringLiteral("") : holder.ShiYongDianPuName},
         {QStringLiteral("ShiYongDianPuBianHao"),
          holder.ShiYongDianPuBianHao.isNull() ? QStringLiteral("") : holder.ShiYongDianPuBianHao},
         {QStringLiteral("BianHao"), number},
         {QStringLiteral("Now"), now}},
        db);
    // Exactly one row changed means this till won the row; anything else means no unused,
    // unexpired voucher had that number when the update ran.
    if (update.rowsAffected() == 1) {
        write.commit();
        return result;
    }
    // Nothing changed: say why.
    SqlQuery rows = Exec(QStringLiteral("Select StateID, GuoQiDt from DaiJinQuan Where BianHao = :BianHao"),
                         {{QStringLiteral("BianHao"), number}}, db);
    // found tells an unknown number from a known one; taken is set when any row with that number
    // is no longer unused.
    bool found = false;
    bool taken = false;
    while (rows.next()) {
        found = true;
        if (rows.value(0).toInt() != Unused)
            taken = true;
    }
    // When every row is still unused, the update can only have failed on expiry, so that case
    // alone gets the error picture 2.
    if (!found) {
        result.refusal = QStringLiteral("没有找到改编号的代金券！");
    } else if (taken) {
        result.refusal = QString::fromUtf8(VouchersChangedText).prepend(QStringLiteral("该"));
    } else {
        result.refusal = QStringLiteral("该代金券已过期，不能使用！");
        result.picture = 2;
    }
    return result;
}

// Releases by user alone, across every ticket and workstation; XiaoFeiUID stays on the row while
// the ticket, host, shop and name are emptied.
int releaseReservations(const QSqlDatabase &db, int xiaoFeiUID)
{
    WriteGuard write(db);
    SqlQuery update = Exec(
        QStringLiteral("Update DaiJinQuan Set StateID = 0, State = :State, SellNum = :SellNum, HostID = :HostID, "
                       "ShiYongDianPuName = :ShiYongDianPuName, ShiYongDianPuBianHao = :ShiYongDianPuBianHao, "
                       "XiaoFeiUName = :XiaoFeiUName Where StateID = 1 and XiaoFeiUID = :XiaoFeiUID"),
        {{QStringLiteral("State"), stateText(Unused)},
         {QStringLiteral("SellNum"), QStringLiteral("")},
         {QStringLiteral("HostID"), QStringLiteral("")},
         {QStringLiteral("ShiYongDianPuName"), QStringLiteral("")},
         {QStringLiteral("ShiYongDianPuBianHao"), QStringLiteral("")},
         {QStringLiteral("XiaoFeiUName"), QStringLiteral("")},
         {QStringLiteral("XiaoFeiUID"), xiaoFeiUID}},
        db);
    // Read before commit so the count comes from this update.
    const int released = update.rowsAffected();
    write.commit();
    return released;
}

SqlStatement reservedStatement(int xiaoFeiUID, const QString &sellNum)
{
    return {Columns + QStringLiteral(" Where XiaoFeiUID = :XiaoFeiUID and SellNum = :SellNum and StateID = 1 Order By ID"),
            {{QStringLiteral("XiaoFeiUID"), xiaoFeiUID}, {QStringLiteral("SellNum"), sellNum}}};
}

// Runs the same statement the reserved list shows, so the total always matches the rows listed;
// with no rows it stays a default Money.
Money reservedTotal(const QSqlDatabase &db, int xiaoFeiUID, const QString &sellNum)
{
    const SqlStatement statement = reservedStatement(xiaoFeiUID, sellNum);
    SqlQuery rows = Exec(statement.sql, statement.params, db);
    Money total;
    while (rows.next())
        total += Money::fromDb(rows.value(QStringLiteral("JinE")));
    return total;
}

// Every condition is joined with "and"; with no batch, no keyword and View::All the statement is
// the whole table ordered by ID.
SqlStatement listStatement(const ListFilter &filter, const QDateTime &now)
{
    QStringList where;
    QVariantMap params;
    if (!filter.PiHao.isEmpty()) {
        where << QStringLiteral("PiHao = :PiHao");
        params.insert(QStringLiteral("PiHao"), filter.PiHao);
    }
    // The keyword is passed through CleanKeyword with a limit of 50 and then matched against five
    // columns at once; one match in any of them selects the row.
    const QString keyword = CleanKeyword(filter.keyword, 50);
    if (!keyword.isEmpty()) {
        QStringList any;
        for (const char *column : {"PiHao", "BianHao", "SellNum", "XiaoFeiUName", "CreateUname"})
            any << QLatin1String(column) + QStringLiteral(" like :Keyword ESCAPE '\\'");
        where << QLatin1Char('(') + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
        params.insert(QStringLiteral("Keyword"), Db::likeContains(keyword));
    }
    switch (filter.view) {
    case View::All: break;
    case View::Unused: where << QStringLiteral("StateID = 0"); break;
    case View::Used: where << QStringLiteral("StateID = 2"); break;
    case View::Void: where << QStringLiteral("StateID = -2"); break;
    // Expired means unused with an expiry before now; used and void rows are never listed here
    // even when past their date.
    case View::Expired:
        where << QStringLiteral("StateID = 0 and GuoQiDt < :Now");
        params.insert(QStringLiteral("Now"), Db::dateTimeText(now));
        break;
    }
    QString sql = Columns;
    if (!where.isEmpty())
        sql += QStringLiteral(" Where ") + where.join(QStringLiteral(" and "));
    return {sql + QStringLiteral(" Order By ID"), params};
}

QStringList batches(const QSqlDatabase &db)
{
    QStringList result;
    // Distinct gives the batch numbers in no set order, so they are sorted here.
    SqlQuery rows = Exec(QStringLiteral("Select Distinct PiHao from DaiJinQuan"), {}, db);
    while (rows.next())
        result << rows.value(0).toString();
    // Batch numbers are digits: 5 comes before 10.
    QCollator order(QLocale(QLocale::Chinese, QLocale::China));
    order.setNumericMode(true);
    std::sort(result.begin(), result.end(), order);
    return result;
}

Tone toneOf(int stateId, const QDateTime &guoQiDt, const QDateTime &now)
{
    // Expiry is tested first, so a used or void voucher past its date is coloured as expired; an
    // invalid expiry date never counts as expired.
    if (guoQiDt.isValid() && guoQiDt < now)
        return Tone::Expired;
    if (stateId == Used)
        return Tone::Used;
    if (stateId == Void)
        return Tone::Void;
    return Tone::Plain;
}

// Works on the default connection. Rows already void, used or reserved are set to -2 too, and Flag
// goes back to 0.
QString voidVouchers(const QList<qint64> &ids)
{
    if (!HasPermission(49))
        return QString::fromUtf8(NoRightText);
    if (ids.isEmpty())
        return QStringLiteral("请先用鼠标拖选或者点选要删除的记录！");
    WriteGuard write;
    SqlQuery update;
    update.prepare(QStringLiteral("Update DaiJinQuan Set StateID = -2, State = :State, Flag = 0 where ID = :ID"));
    update.bind(QStringLiteral(":State"), stateText(Void));
    // An ID with no row changes nothing and is not reported.
    for (const qint64 id : ids)
        update.bind(QStringLiteral(":ID"), id).exec();
    write.commit();
    return QString();
}

QString deleteVouchers(const QList<qint64> &ids)
{
    if (!HasPermission(50))
        return QString::fromUtf8(NoRightText);
    if (ids.isEmpty())
        return QStringLiteral("请先用鼠标拖选或者点选要删除的记录！");
    // Right and emptiness are checked before anything is deleted.
    DeleteRowsWithRecord(QStringLiteral("DaiJinQuan"), ids);
    return QString();
}

} // namespace Vouchers
