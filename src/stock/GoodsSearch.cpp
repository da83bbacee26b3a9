#include "GoodsSearch.h"

#include "Utils.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace {

// The indexed text of one goods row: the six searched columns, ASCII letters in
// lower case (SQLite's lower() folds exactly the letters LIKE folds), each
// followed by two separator characters U+0001. Every one- and two-character piece
// of a column therefore begins a trigram of its own, and a keyword without the
// separator can only match inside one column.
QString indexedText(const char *row)
{
    QString text;
    const char *columns[] = {"Name", "DanWei", "BianHao", "BeiZhu", "PinYin", "UID"};
    for (const char *column : columns) {
        if (!text.isEmpty())
            text += QStringLiteral(" || ");
        text += QStringLiteral("lower(coalesce(%1.%2, '')) || char(1, 1)").arg(QLatin1String(row), QLatin1String(column));
    }
    return text;
}

// The objects of the index, by name, with their statements. The stored statement
// text is compared with these to find out whether a database holds this program's
// index.
struct IndexObject
{
    QString name;
    QString sql;
};

const QList<IndexObject> &indexObjects()
{
    static const QList<IndexObject> objects = [] {
        const QString insertNew =
            QStringLiteral("INSERT INTO ShangPinSearch(rowid, Words) VALUES(new.ID, ") + indexedText("new")
            + QStringLiteral(");");
        return QList<IndexObject>{
            {QStringLiteral("ShangPinSearch"),
             QStringLiteral("CREATE VIRTUAL TABLE ShangPinSearch USING fts5(Words, tokenize = 'trigram case_sensitive 1')")},
            {QStringLiteral("ShangPinSearchTerms"),
             QStringLiteral("CREATE VIRTUAL TABLE ShangPinSearchTerms USING fts5vocab(ShangPinSearch, 'instance')")},
            {QStringLiteral("ShangPinSearch_Insert"),
             QStringLiteral("CREATE TRIGGER ShangPinSearch_Insert AFTER INSERT ON ShangPin BEGIN ") + insertNew
                 + QStringLiteral(" END")},
            {QStringLiteral("ShangPinSearch_Delete"),
             QStringLiteral("CREATE TRIGGER ShangPinSearch_Delete AFTER DELETE ON ShangPin BEGIN "
                            "DELETE FROM ShangPinSearch WHERE rowid = old.ID; END")},
            {QStringLiteral("ShangPinSearch_Update"),
             QStringLiteral("CREATE TRIGGER ShangPinSearch_Update AFTER UPDATE OF ID, Name, DanWei, BianHao, BeiZhu, "
                            "PinYin, UID ON ShangPin BEGIN DELETE FROM ShangPinSearch WHERE rowid = old.ID; ")
                 + insertNew + QStringLiteral(" END")},
        };
    }();
    return objects;
}

// Databases whose index was found in order, by connection: the file and its schema
// cookie at that time (any schema change, or another file, checks again).
struct IndexState
{
    QString file;
    int schemaVersion = -1;
    bool usable = false;
};

QMutex stateMutex;
QHash<QString, IndexState> &indexStates()
{
    static QHash<QString, IndexState> states;
    return states;
}

int schemaVersion(const QSqlDatabase &db)
{
    return ScalarValue(QStringLiteral("PRAGMA schema_version"), {}, db).toInt();
}

bool indexInPlace(const QSqlDatabase &db)
{
    QHash<QString, QString> stored;
    SqlQuery query(db);
    query.exec(QStringLiteral("select name, sql from sqlite_master where name like 'ShangPinSearch%'"));
    while (query.next())
        stored.insert(query.value(0).toString(), query.value(1).toString());
    for (const IndexObject &object : indexObjects()) {
        if (stored.value(object.name) != object.sql)
            return false;
    }
    return true;
}

// Runs body as one write of its own, or as a savepoint of the caller's write.
template <class Body>
void inSavepoint(const QSqlDatabase &db, Body body)
{
    WriteGuard guard(db);
    body();
    guard.commit();
}

void createIndex(const QSqlDatabase &db)
{
    SqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ShangPinSearch_Insert"));
    SqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ShangPinSearch_Delete"));
    SqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ShangPinSearch_Update"));
    SqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ShangPinSearchTerms"));
    SqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ShangPinSearch"));
    for (const IndexObject &object : indexObjects())
        SqlQuery(db).exec(object.sql);
    SqlQuery(db).exec(QStringLiteral("INSERT INTO ShangPinSearch(rowid, Words) SELECT ID, ") + indexedText("ShangPin")
                      + QStringLiteral(" FROM ShangPin"));
}

bool indexUsable(const QSqlDatabase &db)
{
    QMutexLocker lock(&stateMutex);
    const int version = schemaVersion(db);
    IndexState &state = indexStates()[db.connectionName()];
    if (state.file == db.databaseName() && state.schemaVersion == version)
        return state.usable;
    state.file = db.databaseName();
    try {
        if (!indexInPlace(db))
            inSavepoint(db, [&] { createIndex(db); });
        state.usable = true;
    } catch (const DbError &error) {
        std::fprintf(stderr, "corvane: goods search index unavailable, searching by scan: %s\n",
                     qPrintable(error.text()));
        state.usable = false;
    }
    state.schemaVersion = schemaVersion(db);
    return state.usable;
}

int characterCount(const QString &text)
{
    return int(text.toUcs4().size());
}

// The LIKE test over the six columns, in the order of the documented statement.
QString scanCondition()
{
    return QStringLiteral("(Name like :Pattern escape '\\' or DanWei like :Pattern escape '\\' or "
                          "BianHao like :Pattern escape '\\' or BeiZhu like :Pattern escape '\\' or "
                          "PinYin like :Pattern escape '\\' or UID like :Pattern escape '\\')");
}

// Terms of the index beginning with the (folded) keyword: the upper bound is the
// keyword followed by the largest character twice, so every trigram that starts
// with a one- or two-character keyword lies in the range.
const QString termRange = QStringLiteral(
    "term >= lower(:Keyword) and term <= lower(:Keyword) || char(1114111, 1114111)");

// A short keyword with a limit: the term list is read up to this many entries; a
// keyword with more is common enough that scanning in ID order reaches the limit
// sooner.
constexpr int ShortKeywordProbe = 1000;

enum class Plan { All, Phrase, Terms, Scan };

Plan choosePlan(const QString &keyword, int limit, const QSqlDatabase &db)
{
    if (keyword.isEmpty())
        return Plan::All;
    if (!indexUsable(db))
        return Plan::Scan;
    if (characterCount(keyword) >= GoodsSearch::PhraseLength)
        return Plan::Phrase;
    if (limit < 0)
        return Plan::Terms;
    SqlQuery probe(db);
    probe.prepare(QStringLiteral("select count(*) from (select doc from ShangPinSearchTerms where ") + termRange
                  + QStringLiteral(" limit :Probe) as Probe"))
        .bind(QStringLiteral(":Keyword"), keyword)
        .bind(QStringLiteral(":Probe"), ShortKeywordProbe)
        .exec();
    probe.next();
    return probe.value(0).toInt() < ShortKeywordProbe ? Plan::Terms : Plan::Scan;
}

GoodsSearch::Statement buildStatement(Plan plan, const QString &columns, const QString &keyword, int limit)
{
    GoodsSearch::Statement statement;
    statement.sql = QStringLiteral("select ") + columns + QStringLiteral(" from ShangPin");
    switch (plan) {
    case Plan::All:
        break;
    case Plan::Phrase:
        // The keyword as one quoted FTS5 phrase: its characters are all literal.
        statement.sql += QStringLiteral(" where ID in (select rowid from ShangPinSearch where ShangPinSearch match "
                                        "'\"' || replace(lower(:Keyword), '\"', '\"\"') || '\"' order by rowid");
        if (limit >= 0)
            statement.sql += QStringLiteral(" limit :Limit");
        statement.sql += QLatin1Char(')');
        statement.params.insert(QStringLiteral("Keyword"), keyword);
        break;
    case Plan::Terms:
        statement.sql += QStringLiteral(" where ID in (select doc from ShangPinSearchTerms where ") + termRange
                         + QLatin1Char(')');
        statement.params.insert(QStringLiteral("Keyword"), keyword);
        break;
    case Plan::Scan:
        statement.sql += QStringLiteral(" where ") + scanCondition();
        statement.params.insert(QStringLiteral("Pattern"), Db::likeContains(keyword));
        break;
    }
    statement.sql += QStringLiteral(" order by ID");
    if (limit >= 0) {
        statement.sql += QStringLiteral(" limit :Limit");
        statement.params.insert(QStringLiteral("Limit"), limit);
    }
    return statement;
}

} // namespace

QString GoodsSearch::cleanKeyword(const QString &keyword)
{
    return CleanSearchKeyword(keyword, MaxKeywordLength);
}

GoodsSearch::Statement GoodsSearch::select(const QString &columns, const QString &keyword, int limit,
                                           const QSqlDatabase &db)
{
    const QString trimmed = cleanKeyword(keyword);
    return buildStatement(choosePlan(trimmed, limit, db), columns, trimmed, limit);
}

GoodsSearch::Statement GoodsSearch::scanStatement(const QString &columns, const QString &keyword, int limit)
{
    const QString trimmed = cleanKeyword(keyword);
    return buildStatement(trimmed.isEmpty() ? Plan::All : Plan::Scan, columns, trimmed, limit);
}

QList<qint64> GoodsSearch::ids(const QString &keyword, int limit, const QSqlDatabase &db)
{
    const Statement statement = select(QStringLiteral("ID"), keyword, limit, db);
    SqlQuery query = Exec(statement.sql, statement.params, db);
    QList<qint64> result;
    while (query.next())
        result.append(query.value(0).toLongLong());
    return result;
}

QString GoodsSearch::itemColumns()
{
    return QStringLiteral("ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, EndCuXiaoDt, "
                          "ChengBenJia, ShuLiang, BaoZhiQi, YuDing, BeiZhu, UID, ChiCun");
}

GoodsItem GoodsSearch::itemFromQuery(const SqlQuery &query)
{
    GoodsItem item;
    item.ID = query.value(QStringLiteral("ID")).toLongLong();
    item.PIDs = query.value(QStringLiteral("PIDs")).toString();
    item.PinYin = query.value(QStringLiteral("PinYin")).toString();
    item.Name = query.value(QStringLiteral("Name")).toString();
    item.BianHao = query.value(QStringLiteral("BianHao")).toString();
    item.DanWei = query.value(QStringLiteral("DanWei")).toString();
    item.DanJia = query.value(QStringLiteral("DanJia")).toDouble();
    item.HuiYuanJia = query.value(QStringLiteral("HuiYuanJia")).toDouble();
    item.CuXiaoJia = query.value(QStringLiteral("CuXiaoJia")).toDouble();
    item.EndCuXiaoDt = Db::parseDateTime(query.value(QStringLiteral("EndCuXiaoDt")));
    item.ChiCun = query.value(QStringLiteral("ChiCun")).toString();
    item.ChengBenJia = query.value(QStringLiteral("ChengBenJia")).toDouble();
    item.ShuLiang = query.value(QStringLiteral("ShuLiang")).toDouble();
    item.BaoZhiQi = query.value(QStringLiteral("BaoZhiQi")).toString();
    item.YuDing = query.value(QStringLiteral("YuDing")).toString();
    item.BeiZhu = query.value(QStringLiteral("BeiZhu")).toString();
    item.UID = query.value(QStringLiteral("UID")).toString();
    return item;
}

QList<GoodsItem> GoodsSearch::rows(const QString &keyword, int limit, const QSqlDatabase &db)
{
    const Statement statement = select(itemColumns(), keyword, limit, db);
    SqlQuery query = Exec(statement.sql, statement.params, db);
    QList<GoodsItem> result;
    while (query.next())
        result.append(itemFromQuery(query));
    return result;
}

bool GoodsSearch::ensureIndex(const QSqlDatabase &db)
{
    return indexUsable(db);
}

void GoodsSearch::rebuildIndex(const QSqlDatabase &db)
{
    QMutexLocker lock(&stateMutex);
    inSavepoint(db, [&] { createIndex(db); });
    indexStates().remove(db.connectionName());
}
