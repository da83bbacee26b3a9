/*
 * Reads, lists, searches and writes the member rows of HuiYuan for the card dialog and the
 * counter, choosing per connection between plain SQL and head office's member functions, which are
 * used whenever the connection is PostgreSQL. Each write opens a WriteGuard, runs its checks
 * inside it and commits only at the end, so a refusal returns before commit. Refusals are
 * MemberWrite values carrying the text and the box to focus. Keyword search goes through one
 * shared TrigramIndex and falls back to a LIKE scan while the index is not in place. The operation
 * log goes to the shop database, either inside the member write or just after its commit.
 */
#include "MemberRecords.h"

#include "AppGlobals.h"
#include "CardPassword.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "MyDataModule.h"
#include "TrigramIndex.h"
#include "Utils.h"

#include <stdexcept>
#include <variant>

namespace {

// Table name shared by the column-width check and the keyword index.
const QString HuiYuan = QStringLiteral("HuiYuan");

// Every column, and the birthday's month and day (portable: the stored text or the
// server's timestamp text both begin "yyyy-MM-dd").
const QString ListColumns = QStringLiteral("*, substr(cast(HBirthday as varchar(20)), 6, 5) as ShengRi");

// The result keeps written false and id -1; the UTF-8 constants are converted to QString here.
MemberWrite refused(const char *text, const char *focus = "")
{
    MemberWrite result;
    result.refusal = QString::fromUtf8(text);
    result.focus = QString::fromUtf8(focus);
    return result;
}

// The refusals every save of the card dialog makes, in the dialog's order.
std::optional<MemberWrite> commonRefusal(const MemberInput &input)
{
    // The first failing check wins, so a dialog with both card and name blank is refused for the
    // card only; whitespace-only text counts as empty.
    if (input.CID.trimmed().isEmpty())
        return refused(CardEmptyText, "LabeledEdit_KaHao");
    if (input.Name.trimmed().isEmpty())
        return refused(NameEmptyText, "LabeledEdit_Name");
    if (input.PID.trimmed().isEmpty())
        return refused(NoCategoryText);
    return std::nullopt;
}

// The personal data of the dialog as bound (texts trimmed).
QVariantMap personalValues(const MemberInput &input)
{
    // Sex is normalised: anything but "女" is stored as "男". TiXing is stored as "是" or "否". An
    // invalid birthday binds a null QVariant, so the column becomes NULL. PID goes through
    // toLongLong, which yields 0 for text that is not a number; " 12 " trims to "12" and binds 12.
    return {{QStringLiteral("Name"), input.Name.trimmed()},
            {QStringLiteral("Sex"), input.Sex == QStringLiteral("女") ? QStringLiteral("女") : QStringLiteral("男")},
            {QStringLiteral("Mobile"), input.Mobile.trimmed()},
            {QStringLiteral("Phone"), input.Phone.trimmed()},
            {QStringLiteral("RiLi"), input.RiLi},
            {QStringLiteral("HBirthday"),
             input.HBirthday.isValid() ? QVariant(Db::dateTimeText(input.HBirthday)) : QVariant()},
            {QStringLiteral("TiXing"), input.TiXing ? QStringLiteral("是") : QStringLiteral("否")},
            {QStringLiteral("BeiZhu"), input.BeiZhu.trimmed()},
            {QStringLiteral("PID"), input.PID.trimmed().toLongLong()}};
}

// A width refusal has no box to focus, because the offending column is named only in the message.
std::optional<MemberWrite> widthRefusal(const QVariantMap &values)
{
    if (const auto excess = ColumnWidths::tooLong(HuiYuan, values)) {
        MemberWrite result;
        result.refusal = excess->message;
        return result;
    }
    return std::nullopt;
}

// A row found yields a valid value and no row an invalid one. issue passes -1 so that any holder
// counts, while replaceCard passes the member's own ID so that keeping its own number is no clash.
bool cardHeldByOther(const QSqlDatabase &db, const QString &cid, qint64 exceptId)
{
    return ScalarValue(QStringLiteral("Select ID from HuiYuan where CID = :CID and ID <> :ID limit 1"),
                       {{QStringLiteral("CID"), cid}, {QStringLiteral("ID"), exceptId}}, db)
        .isValid();
}

// Members at a chain's head office: a store's login reads and writes them only
// through head office's member functions.
bool atHeadOffice(const QSqlDatabase &db)
{
    // The dialect alone decides: any PostgreSQL connection is treated as head office.
    return Db::Dialect::of(db).kind() == Db::Dialect::PostgreSQL;
}

bool isShopConnection(const QSqlDatabase &db)
{
    // Matched by connection name, so a second connection to the shop's own database counts as not
    // the shop.
    return db.connectionName() == Db::connection().connectionName();
}

// The operation log lives in the shop database: in the member write when the members
// do too, else right after it.
void writeLog(const QSqlDatabase &db, const QString &text, bool insideWrite)
{
    // Without the data module, nothing is logged.
    if (!MyDataModule())
        return;
    // Callers make this call twice, inside and after the write; exactly one of the two writes.
    // When members share the shop database, the line commits or rolls back with the member change;
    // otherwise it is written after the commit.
    if (insideWrite == isShopConnection(db))
        MyDataModule()->WriteLog(text);
}

// Points typed at issue: digits and one point only, within range, rounded as
// NumberFormat shows them; otherwise the refusal.
std::variant<Points, MemberWrite> typedPoints(const QString &typed)
{
    // Blank input means 0 points.
    QString text = typed.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("0");
    // Any character DigitsOnly strips, a minus sign for example, makes the text differ and is
    // refused as no number.
    if (DigitsOnly(text) != text)
        return refused(NotANumberText, "LabeledEdit_JiFen");
    AmountError error = AmountError::None;
    const std::optional<Points> points = Points::parse(text, &error);
    if (!points)
        return refused(error == AmountError::OutOfRange ? PointsOutOfRangeText : NotANumberText, "LabeledEdit_JiFen");
    // Rounded to what NumberFormat shows, so the stored points match what the operator sees.
    return points->displayed();
}

} // namespace

const TrigramIndex &MemberRecords::keywordIndex()
{
    // A function-local static, built once on first use, also when first reached from several
    // threads; it covers the same five columns as the LIKE scan.
    static const TrigramIndex index({HuiYuan, QStringLiteral("HuiYuanSearch"),
                                     {QStringLiteral("Name"), QStringLiteral("CID"), QStringLiteral("Mobile"),
                                      QStringLiteral("Phone"), QStringLiteral("BeiZhu")}});
    return index;
}

QString MemberRecord::level() const
{
    // Without a category, the counter shows level "0" and discount "10".
    return categoryFound ? FenLei : QStringLiteral("0");
}

QString MemberRecord::discount() const
{
    return categoryFound ? ZheKou.toString() : QStringLiteral("10");
}

std::optional<MemberRecord> MemberRecords::byCard(const QSqlDatabase &db, const QString &cid, bool *shared)
{
    SqlQuery query(db);
    // The left join keeps a member whose category is gone, with FenLeiID null. Ordering by ID with
    // limit 2 returns the oldest holder first and at most one more row, which is enough to tell
    // whether the card is shared.
    query.prepare(atHeadOffice(db)
                      ? QStringLiteral("SELECT * FROM member_by_card(:CID)")
                      : QStringLiteral("Select HuiYuan.*, HuiYuanFenLei.ID as FenLeiID, HuiYuanFenLei.Name as FenLei, "
                                       "HuiYuanFenLei.ZheKou as FenLeiZheKou from HuiYuan left outer join HuiYuanFenLei "
                                       "on HuiYuan.PID = HuiYuanFenLei.ID where HuiYuan.CID = :CID order by HuiYuan.ID "
                                       "limit 2"))
        .bind(QStringLiteral(":CID"), cid)
        .exec();
    // No holder: nullopt, and shared is left untouched.
    if (!query.next())
        return std::nullopt;
    // Field names are matched without case (PostgreSQL gives them in lower case).
    const auto value = [&query](const char *column) { return query.value(QLatin1String(column)); };
    MemberRecord member;
    member.ID = value("ID").toLongLong();
    member.CID = value("CID").toString();
    member.PID = value("PID").toString();
    member.Name = value("Name").toString();
    member.Sex = value("Sex").toString();
    member.Mobile = value("Mobile").toString();
    member.Phone = value("Phone").toString();
    member.HBirthday = Db::parseDateTime(value("HBirthday"));
    member.RiLi = value("RiLi").toString();
    member.TiXing = value("TiXing").toString();
    member.BeiZhu = value("BeiZhu").toString();
    member.JiFen = value("JiFen");
    member.ChuZhi = value("ChuZhi");
    // categoryFound follows the joined category row, not PID, so a PID naming a deleted category
    // reads as no category.
    member.categoryFound = !value("FenLeiID").isNull();
    member.FenLei = value("FenLei").toString();
    member.ZheKou = value("FenLeiZheKou");
    member.Pwd = value("Pwd").toString();
    // A second row means another member holds the same card.
    if (shared)
        *shared = query.next();
    return member;
}

SqlStatement MemberRecords::newest(int count)
{
    // ShengRi comes from ListColumns: a birthday "1990-03-15 00:00:00" gives substr(..., 6, 5) =
    // "03-15".
    return {QStringLiteral("Select ") + ListColumns + QStringLiteral(" from HuiYuan order by ID desc limit :Count"),
            {{QStringLiteral("Count"), count}}};
}

SqlStatement MemberRecords::all()
{
    return {QStringLiteral("Select ") + ListColumns + QStringLiteral(" from HuiYuan"), {}};
}

SqlStatement MemberRecords::inCategory(const QString &categoryId)
{
    return {QStringLiteral("Select ") + ListColumns + QStringLiteral(" from HuiYuan where PID = :PID"),
            {{QStringLiteral("PID"), categoryId.toLongLong()}}};
}

QString MemberRecords::keywordText(const QString &keyword)
{
    return CleanKeyword(keyword, MaxKeywordLength);
}

std::optional<SqlStatement> MemberRecords::matching(const QString &keyword, const QSqlDatabase &db)
{
    const QString k = keywordText(keyword);
    // A keyword that is blank after cleaning, such as only control characters, searches nothing.
    if (k.isEmpty())
        return std::nullopt;
    return keywordIndex().select(ListColumns, k, -1, db);
}

std::optional<SqlStatement> MemberRecords::searchStatement(const QString &keyword, const QSqlDatabase &db,
                                                           bool *indexed)
{
    // Readiness is checked on every call; building the index is left to ensureKeywordIndex.
    const bool ready = keywordIndex().ready(db);
    if (indexed)
        *indexed = ready;
    return ready ? matching(keyword, db) : matchingByScan(keyword);
}

std::optional<SqlStatement> MemberRecords::matchingByScan(const QString &keyword)
{
    const QString k = keywordText(keyword);
    if (k.isEmpty())
        return std::nullopt;
    return keywordIndex().scanStatement(ListColumns, k, -1);
}

bool MemberRecords::ensureKeywordIndex(const QSqlDatabase &db)
{
    return keywordIndex().ensure(db);
}

SqlStatement MemberRecords::purchases(const QString &cid)
{
    return {QStringLiteral("Select * from Sell where HuiYuanKaHao = :HuiYuanKaHao"),
            {{QStringLiteral("HuiYuanKaHao"), cid}}};
}

SqlStatement MemberRecords::purchaseLines(const QString &sellNum)
{
    return {QStringLiteral("Select * from SellRecord where SellNum = :SellNum"), {{QStringLiteral("SellNum"), sellNum}}};
}

SqlStatement MemberRecords::exchanges(const QString &cid)
{
    return {QStringLiteral("Select * from JiFenDuiHuanRecord where CID = :CID"), {{QStringLiteral("CID"), cid}}};
}

IssueContext IssueContext::current(const QSqlDatabase &db)
{
    IssueContext context;
    context.storeNumber = App().StoreNumber;
    context.userName = App().CurrentUser.UserName;
    context.now = Clock::now();
    if (TMyDataModule *module = MyDataModule())
        context.log = [module](const QSqlDatabase &logDb, const QString &text) { module->WriteLog(logDb, text); };
    context.shopDatabase = isShopConnection(db);
    return context;
}

MemberWrite MemberRecords::issue(const QSqlDatabase &db, const MemberInput &input)
{
    return issue(db, input, IssueContext::current(db));
}

MemberWrite MemberRecords::issue(const QSqlDatabase &db, const MemberInput &input, const IssueContext &context)
{
    // The checks run in this order: dialog fields, then points, then widths, then the duplicate
    // card.
    if (auto refusal = commonRefusal(input))
        return *refusal;
    const std::variant<Points, MemberWrite> typed = typedPoints(input.JiFen);
    if (const auto *refusal = std::get_if<MemberWrite>(&typed))
        return *refusal;
    // Non-null here, since the refusal alternative has already returned.
    const Points *points = std::get_if<Points>(&typed);
    const QString cid = input.CID.trimmed();
    // An invalid time in the context falls back to the clock; creation and last use get the same
    // instant.
    const QDateTime now = context.now.isValid() ? context.now : Clock::now();

    QVariantMap values = personalValues(input);
    values.insert(QStringLiteral("DianPuBianHao"), context.storeNumber);
    values.insert(QStringLiteral("ChuZhi"), 0.0);
    values.insert(QStringLiteral("CID"), cid);
    values.insert(QStringLiteral("JiFen"), points->toDb());
    values.insert(QStringLiteral("CrteateDt"), Db::dateTimeText(now));
    values.insert(QStringLiteral("LastUseDt"), Db::dateTimeText(now));
    // A ready hash from a bulk import is stored as given; otherwise the typed password is hashed,
    // or the default one when left empty.
    if (!input.PasswordHash.isEmpty())
        values.insert(QStringLiteral("Pwd"), input.PasswordHash);
    else
        values.insert(QStringLiteral("Pwd"), CardPassword::hash(input.Password.isEmpty() ? CardPassword::defaultPassword()
                                                                                        : input.Password));
    // Runs on every value to be bound, so an over-long card number or password hash is refused
    // here.
    if (auto refusal = widthRefusal(values))
        return *refusal;

    // The log names the name and card as typed, untrimmed, and the points text as typed, not as
    // rounded.
    const QString log = QStringLiteral("添加会员，会员姓名：") + input.Name + QStringLiteral(" 会员卡号：") + input.CID
                        + QStringLiteral(" 初始积分：") + input.JiFen + QStringLiteral(" 操作人：")
                        + context.userName;
    MemberWrite result;
    if (atHeadOffice(db)) {
        // Head office tests and issues in one step, the member belonging to the caller's store.
        QVariantMap sent = values;
        for (const char *own : {"DianPuBianHao", "ChuZhi", "LastUseDt"})
            sent.remove(QLatin1String(own));   // the store comes from the login; no stored value; created = last use
        WriteGuard guard(db);
        const QVariant id = ScalarValue(
            QStringLiteral("SELECT member_issue(:CID, :PID, :Name, :Sex, :Mobile, :Phone, CAST(:HBirthday AS timestamp), "
                           ":RiLi, :TiXing, :BeiZhu, :JiFen, :Pwd, CAST(:CrteateDt AS timestamp))"),
            sent, db);
        // A null ID means head office refused the card number as already held; returning here
        // leaves the guard uncommitted.
        if (id.isNull())
            return refused(DuplicateCardText, "LabeledEdit_KaHao");
        result.id = id.toLongLong();
        guard.commit();
        // Head office holds no shop log, so the line goes on the shop connection once the member
        // is committed.
        if (context.log)
            context.log(Db::connection(), log);
        result.written = true;
        return result;
    }
    {
        // Scoped so the guard is finished before the log line that follows, for members kept apart
        // from the shop.
        WriteGuard guard(db);
        // Tested inside the write: no other writer can issue the same number in between.
        if (cardHeldByOther(db, cid, -1))
            return refused(DuplicateCardText, "LabeledEdit_KaHao");
        // Flag 0 and Checked -1 are fixed in the statement and never taken from the input.
        result.id = Db::InsertReturningId(
            db,
            QStringLiteral("Insert into HuiYuan(DianPuBianHao, ChuZhi, PID, CID, JiFen, Name, Sex, Mobile, Phone, "
                           "HBirthday, TiXing, BeiZhu, CrteateDt, LastUseDt, Pwd, Flag, Checked, RiLi) "
                           "Values(:DianPuBianHao, :ChuZhi, :PID, :CID, :JiFen, :Name, :Sex, :Mobile, :Phone, "
                           ":HBirthday, :TiXing, :BeiZhu, :CrteateDt, :LastUseDt, :Pwd, 0, -1, :RiLi)"),
            values);
        // Shop database: the log line joins the member's own write and commits with it.
        if (context.log && context.shopDatabase)
            context.log(db, log);
        guard.commit();
    }
    if (context.log && !context.shopDatabase)
        context.log(Db::connection(), log);
    result.written = true;
    return result;
}

MemberWrite MemberRecords::update(const QSqlDatabase &db, qint64 id, const MemberInput &input)
{
    if (auto refusal = commonRefusal(input))
        return *refusal;
    QVariantMap values = personalValues(input);
    // Checked before ID is added, so only real columns are measured.
    if (auto refusal = widthRefusal(values))
        return *refusal;
    values.insert(QStringLiteral("ID"), id);
    WriteGuard guard(db);
    MemberWrite result;
    result.id = id;
    if (atHeadOffice(db)) {
        // member_update returns the rows changed; a member gone yields written false with an empty
        // refusal, and the guard still commits.
        result.written = ScalarValue(QStringLiteral("SELECT member_update(:ID, :PID, :Name, :Sex, :Mobile, :Phone, "
                                                    "CAST(:HBirthday AS timestamp), :RiLi, :TiXing, :BeiZhu)"),
                                     values, db)
                             .toInt()
                         == 1;
    } else {
        const SqlQuery query = Exec(QStringLiteral("Update HuiYuan Set Name = :Name, Sex = :Sex, Mobile = :Mobile, "
                                                   "Phone = :Phone, RiLi = :RiLi, HBirthday = :HBirthday, "
                                                   "TiXing = :TiXing, BeiZhu = :BeiZhu, PID = :PID where ID = :ID"),
                                    values, db);
        result.written = query.rowsAffected() == 1;
    }
    guard.commit();
    return result;
}

MemberWrite MemberRecords::replaceCard(const QSqlDatabase &db, qint64 id, const QString &newCid)
{
    const QString cid = newCid.trimmed();
    if (cid.isEmpty())
        return refused(CardEmptyText, "LabeledEdit_KaHao");
    if (auto refusal = widthRefusal({{QStringLiteral("CID"), cid}}))
        return *refusal;
    WriteGuard guard(db);
    if (atHeadOffice(db)) {
        // Head office's answer: negative means another member holds the number, and anything but 1
        // means no row changed.
        const int changed = ScalarValue(QStringLiteral("SELECT member_replace_card(:ID, :CID)"),
                                        {{QStringLiteral("CID"), cid}, {QStringLiteral("ID"), id}}, db)
                                .toInt();
        if (changed < 0)
            return refused(DuplicateCardText, "LabeledEdit_KaHao");
        if (changed != 1)
            return refused(CardNotReplacedText);
    } else {
        // Two members on one card would share a balance nobody can pay from.
        if (cardHeldByOther(db, cid, id))
            return refused(DuplicateCardText, "LabeledEdit_KaHao");
        const SqlQuery query = Exec(QStringLiteral("Update HuiYuan Set CID = :CID where ID = :ID"),
                                    {{QStringLiteral("CID"), cid}, {QStringLiteral("ID"), id}}, db);
        // No row changed means the member ID no longer exists.
        if (query.rowsAffected() != 1)
            return refused(CardNotReplacedText);
    }
    guard.commit();
    MemberWrite result;
    result.id = id;
    result.written = true;
    return result;
}

bool MemberRecords::changePassword(const QSqlDatabase &db, qint64 id, const QString &password)
{
    // An empty text sets the default card password rather than an empty one.
    return CardPassword::setForMember(db, id, password.isEmpty() ? CardPassword::defaultPassword() : password);
}

int MemberRecords::removeCard(const QSqlDatabase &db, const QString &cid, const QString &name)
{
    const QString log = QStringLiteral("删除会员，会员姓名：") + name + QStringLiteral("  操作员：")
                        + App().CurrentUser.UserName;
    int rows = 0;
    {
        WriteGuard guard(db);
        // Deletes every row on the card, so members sharing one card go together; rows is the
        // count of members removed.
        rows = Exec(QStringLiteral("Delete from HuiYuan where CID = :CID"), {{QStringLiteral("CID"), cid}}, db)
                   .rowsAffected();
        // The pair of writeLog calls writes the line once: inside the delete for the shop
        // database, after it otherwise.
        writeLog(db, log, true);
        guard.commit();
    }
    writeLog(db, log, false);
    return rows;
}

bool MemberRecords::moveToCategory(const QSqlDatabase &db, qint64 id, const QString &categoryId)
{
    WriteGuard guard(db);
    // The category is not checked to exist; a member gone commits an empty change and returns
    // false.
    const int rows = Exec(QStringLiteral("UpDate HuiYuan Set PID = :PID where ID = :ID"),
                          {{QStringLiteral("PID"), categoryId.toLongLong()}, {QStringLiteral("ID"), id}}, db)
                         .rowsAffected();
    guard.commit();
    return rows == 1;
}
