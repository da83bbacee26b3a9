#pragma once

#include "SqlStatement.h"
#include "TrigramIndex.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Member records (table HuiYuan): reading a member by card, the statements of the
// member list, and issuing, editing, re-carding and deleting members. Every
// function takes its connection first: member data lives on the head office in the
// chain edition, so every statement here is portable SQL.
//
// A refusal is a value carrying the text to show (and the box to focus); a
// database failure throws DbError and the write rolls back.

inline constexpr auto CardEmptyText = "卡号不能为空请发卡！";
inline constexpr auto NameEmptyText = "请填写会员姓名！";
inline constexpr auto NoCategoryText = "请选择会员所在分类！";
inline constexpr auto DuplicateCardText = "该卡号已经重复，请换卡！";
inline constexpr auto NotANumberText = "请输入数字！";
inline constexpr auto PointsOutOfRangeText = "积分超出允许的范围，请重新输入！";
inline constexpr auto IssuedText = "会员信息添加成功，如果需要可以继续添加";
inline constexpr auto UpdatedText = "会员信息更新成功！";
inline constexpr auto CardReplacedText = "换新卡成功！";
inline constexpr auto CardNotReplacedText = "换新卡失败！";
inline constexpr auto PasswordChangedText = "密码修改成功！";

// One member as the card dialog and the counter's lookup show it.
struct MemberRecord
{
    qint64 ID = -1;
    QString CID;
    QString PID;              // category ID as text
    QString Name;
    QString Sex;
    QString Mobile;
    QString Phone;
    QDateTime HBirthday;
    QString RiLi;
    QString TiXing;
    QString BeiZhu;
    QVariant JiFen;           // as stored
    QVariant ChuZhi;          // as stored
    QString Pwd;              // stored card password (argon2id, legacy hash or empty)
    bool categoryFound = false;
    QString FenLei;           // category name, empty when the category is gone
    QVariant ZheKou;          // category discount as stored, invalid when the category is gone

    // The level and discount shown at the counter: "0" and "10" without a category.
    QString level() const;
    QString discount() const;
};

// What the card dialog writes, as typed.
struct MemberInput
{
    QString CID;
    QString Name;
    QString Sex = QStringLiteral("男");
    QString Mobile;
    QString Phone;
    QDateTime HBirthday;
    QString RiLi = QStringLiteral("阳历");
    bool TiXing = false;
    QString BeiZhu;
    QString JiFen = QStringLiteral("0");   // points at issue, as typed
    QString Password;                     // at issue; empty gives the default card password
    QString PasswordHash;                 // at issue: the stored hash, when already made (bulk imports)
    QString PID;                          // chosen category, empty when none
};

// Who issues a card and when, and where its log line goes: a plain value taken
// on the GUI thread (current), so that a worker thread issuing cards never reads
// the application's globals itself.
struct IssueContext
{
    QString storeNumber;      // DianPuBianHao of the new member
    QString userName;         // the operator named in the log line
    QDateTime now;            // the member's creation and last use
    // Writes a log line on a connection to the shop database; empty: no log.
    std::function<void(const QSqlDatabase &db, const QString &text)> log;
    bool shopDatabase = true; // the members live in the shop database: the log goes in their write

    // From the application's current user, store and clock, for a write on db.
    static IssueContext current(const QSqlDatabase &db);
};

struct MemberWrite
{
    QString refusal;          // empty when written
    QString focus;            // object name of the box to focus on a refusal (may be empty)
    qint64 id = -1;           // the member's ID
    bool written = false;     // exactly one row was written
    explicit operator bool() const { return written; }
};

class MemberRecords
{
public:
    // The member holding the card (the oldest row when several do), with its
    // category; shared (when given) tells whether another member holds the card too.
    static std::optional<MemberRecord> byCard(const QSqlDatabase &db, const QString &cid, bool *shared = nullptr);

    // Statements of the member list: every column, and the birthday as "MM-DD" in ShengRi.
    static SqlStatement newest(int count = 100);                   // the newest members, newest first
    static SqlStatement all();
    static SqlStatement inCategory(const QString &categoryId);
    // Members whose name, card number, mobile, phone or remark contains the keyword
    // (cleaned and capped, see keywordText), in ID order; nullopt for a blank
    // keyword. On SQLite the answer comes from a trigram index (TrigramIndex
    // HuiYuanSearch), elsewhere from the plain scan.
    static std::optional<SqlStatement> matching(const QString &keyword, const QSqlDatabase &db);
    // What the member list runs for a keyword: the indexed search when the index is
    // in place, else the plain scan; never builds the index (nullopt for a blank
    // keyword). indexed tells which one it is.
    static std::optional<SqlStatement> searchStatement(const QString &keyword, const QSqlDatabase &db,
                                                       bool *indexed = nullptr);
    // The plain LIKE scan over the five columns (what the index answers like).
    static std::optional<SqlStatement> matchingByScan(const QString &keyword);
    // Creates the keyword index when it is missing; false when the database cannot hold it.
    static bool ensureKeywordIndex(const QSqlDatabase &db);
    // The keyword index itself: whether it is in place (TrigramIndex::ready), and
    // building it on a worker thread (TrigramIndexBuilder).
    static const TrigramIndex &keywordIndex();
    // The member's sales, the lines of one sale, the member's points exchanges.
    static SqlStatement purchases(const QString &cid);
    static SqlStatement purchaseLines(const QString &sellNum);
    static SqlStatement exchanges(const QString &cid);

    // The keyword as it is searched: control characters removed, trimmed, at most
    // MaxKeywordLength characters.
    static QString keywordText(const QString &keyword);
    static constexpr int MaxKeywordLength = 255;   // the widest searched column (BeiZhu)

    // Issues a card. Refuses, in this order: an empty card number, an empty name,
    // no category, points that are not a number or lie beyond Money's range, a card
    // number already held, and a text too long for its column. Points are stored as
    // NumberFormat shows them; the stored value starts at 0; the password is kept as
    // a strong hash. Writes the log line in the same write.
    static MemberWrite issue(const QSqlDatabase &db, const MemberInput &input);
    // The same with the issuer given (any thread, db being that thread's connection).
    static MemberWrite issue(const QSqlDatabase &db, const MemberInput &input, const IssueContext &context);

    // Saves the personal data and category of member id (card number, points,
    // stored value and password stay). Same refusals as issue except the points and
    // the duplicate; nothing is written (and nothing refused) when the member is gone.
    static MemberWrite update(const QSqlDatabase &db, qint64 id, const MemberInput &input);

    // Gives member id a new card number. Refuses an empty number and a number
    // another member holds ("该卡号已经重复，请换卡！"); "换新卡失败！" when the member is gone.
    static MemberWrite replaceCard(const QSqlDatabase &db, qint64 id, const QString &newCid);

    // Sets the card password of member id (strong hash; an empty text gives the
    // default card password). False when the member is gone.
    static bool changePassword(const QSqlDatabase &db, qint64 id, const QString &password);

    // Deletes every member row holding the card and writes the log line; the sales,
    // top-ups and exchanges of the card stay. Returns the rows deleted.
    static int removeCard(const QSqlDatabase &db, const QString &cid, const QString &name);

    // Moves member id to the category.
    static bool moveToCategory(const QSqlDatabase &db, qint64 id, const QString &categoryId);
};
