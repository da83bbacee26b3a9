#include "TrigramIndex.h"
#include "Logging.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Databases whose index was found in order, by index and connection: the file and
// its schema cookie at that time (any schema change, or another file, checks again).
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

QString stateKey(const QString &index, const QSqlDatabase &db)
{
    return index + QLatin1Char('/') + db.connectionName();
}

int schemaVersion(const QSqlDatabase &db)
{
    return ScalarValue(QStringLiteral("PRAGMA schema_version"), {}, db).toInt();
}

// Runs body as one write of its own, or as a savepoint of the caller's write.
template <class Body>
void inSavepoint(const QSqlDatabase &db, Body body)
{
    WriteGuard guard(db);
    body();
    guard.commit();
}

int characterCount(const QString &text)
{
    return int(text.toUcs4().size());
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

} // namespace

TrigramIndex::TrigramIndex(Definition definition)
    : m_definition(std::move(definition))
{
}

QString TrigramIndex::indexedText(const QString &row) const
{
    QString text;
    for (const QString &column : m_definition.columns) {
        if (!text.isEmpty())
            text += QStringLiteral(" || ");
        text += QStringLiteral("lower(coalesce(%1.%2, '')) || char(1, 1)").arg(row, column);
    }
    return text;
}

// The LIKE test over the columns, in the order of the plain statement.
QString TrigramIndex::scanCondition() const
{
    QStringList tests;
    for (const QString &column : m_definition.columns)
        tests << column + QStringLiteral(" like :Pattern escape '\\'");
    return QLatin1Char('(') + tests.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

// The objects of the index, by name, with their statements. The stored statement
// text is compared with these to find out whether a database holds this program's index.
QList<TrigramIndex::IndexObject> TrigramIndex::indexObjects() const
{
    const QString &table = m_definition.table;
    const QString &index = m_definition.index;
    const QString insertNew = QStringLiteral("INSERT INTO %1(rowid, Words) VALUES(new.ID, ").arg(index)
                              + indexedText(QStringLiteral("new")) + QStringLiteral(");");
    return {
        {index, QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(Words, tokenize = 'trigram case_sensitive 1')")
                    .arg(index)},
        {index + QStringLiteral("Terms"),
         QStringLiteral("CREATE VIRTUAL TABLE %1Terms USING fts5vocab(%1, 'instance')").arg(index)},
        {index + QStringLiteral("_Insert"),
         QStringLiteral("CREATE TRIGGER %1_Insert AFTER INSERT ON %2 BEGIN ").arg(index, table) + insertNew
             + QStringLiteral(" END")},
        {index + QStringLiteral("_Delete"),
         QStringLiteral("CREATE TRIGGER %1_Delete AFTER DELETE ON %2 BEGIN "
                        "DELETE FROM %1 WHERE rowid = old.ID; END")
             .arg(index, table)},
        {index + QStringLiteral("_Update"),
         QStringLiteral("CREATE TRIGGER %1_Update AFTER UPDATE OF ID, %3 ON %2 BEGIN DELETE FROM %1 WHERE rowid = old.ID; ")
                 .arg(index, table, m_definition.columns.join(QStringLiteral(", ")))
             + insertNew + QStringLiteral(" END")},
    };
}

bool TrigramIndex::inPlace(const QSqlDatabase &db) const
{
    QHash<QString, QString> stored;
    SqlQuery query(db);
    query.prepare(QStringLiteral("select name, sql from sqlite_master where name like :Prefix"))
        .bind(QStringLiteral(":Prefix"), QString(m_definition.index + QLatin1Char('%')))
        .exec();
    while (query.next())
        stored.insert(query.value(0).toString(), query.value(1).toString());
    for (const IndexObject &object : indexObjects()) {
        if (stored.value(object.name) != object.sql)
            return false;
    }
    return true;
}

void TrigramIndex::dropObjects(const QSqlDatabase &db) const
{
    const QString &index = m_definition.index;
    for (const char *trigger : {"_Insert", "_Delete", "_Update"})
        SqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + index + QLatin1String(trigger));
    SqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ") + index + QStringLiteral("Terms"));
    SqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ") + index);
}

// conflict: "" or " OR REPLACE" (a row the triggers indexed meanwhile).
QString TrigramIndex::fillStatement(const char *conflict) const
{
    return QStringLiteral("INSERT%1 INTO %2(rowid, Words) SELECT ID, ").arg(QLatin1String(conflict), m_definition.index)
           + indexedText(m_definition.table) + QStringLiteral(" FROM ") + m_definition.table;
}

void TrigramIndex::create(const QSqlDatabase &db) const
{
    dropObjects(db);
    for (const IndexObject &object : indexObjects())
        SqlQuery(db).exec(object.sql);
    SqlQuery(db).exec(fillStatement(""));
}

bool TrigramIndex::usable(const QSqlDatabase &db, bool buildMissing) const
{
    if (Db::Dialect::of(db).kind() != Db::Dialect::SQLite)
        return false;
    QMutexLocker lock(&stateMutex);
    const int version = schemaVersion(db);
    IndexState &state = indexStates()[stateKey(m_definition.index, db)];
    if (state.file == db.databaseName() && state.schemaVersion == version)
        return state.usable;
    try {
        if (!inPlace(db)) {
            if (!buildMissing)
                return false;   // not remembered: the next ensure() still builds it
            inSavepoint(db, [&] { create(db); });
        }
        state.usable = true;
    } catch (const DbError &error) {
        qCWarning(lcDb).noquote().nospace() << "search index " << m_definition.index
            << " unavailable, searching by scan: " << error.text();
        state.usable = false;
    }
    state.file = db.databaseName();
    state.schemaVersion = schemaVersion(db);
    return state.usable;
}

TrigramIndex::Plan TrigramIndex::choosePlan(const QString &keyword, int limit, const QSqlDatabase &db) const
{
    if (keyword.isEmpty())
        return Plan::All;
    if (!usable(db, true))
        return Plan::Scan;
    if (characterCount(keyword) >= PhraseLength)
        return Plan::Phrase;
    if (limit < 0)
        return Plan::Terms;
    SqlQuery probe(db);
    probe.prepare(QStringLiteral("select count(*) from (select doc from %1Terms where ").arg(m_definition.index)
                  + termRange + QStringLiteral(" limit :Probe) as Probe"))
        .bind(QStringLiteral(":Keyword"), keyword)
        .bind(QStringLiteral(":Probe"), ShortKeywordProbe)
        .exec();
    probe.next();
    return probe.value(0).toInt() < ShortKeywordProbe ? Plan::Terms : Plan::Scan;
}

SqlStatement TrigramIndex::build(Plan plan, const QString &columns, const QString &keyword, int limit) const
{
    const QString &index = m_definition.index;
    SqlStatement statement;
    statement.sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + m_definition.table;
    switch (plan) {
    case Plan::All:
        break;
    case Plan::Phrase:
        // The keyword as one quoted FTS5 phrase: its characters are all literal.
        statement.sql += QStringLiteral(" where ID in (select rowid from %1 where %1 match "
                                        "'\"' || replace(lower(:Keyword), '\"', '\"\"') || '\"' order by rowid")
                             .arg(index);
        if (limit >= 0)
            statement.sql += QStringLiteral(" limit :Limit");
        statement.sql += QLatin1Char(')');
        statement.params.insert(QStringLiteral("Keyword"), keyword);
        break;
    case Plan::Terms:
        statement.sql += QStringLiteral(" where ID in (select doc from %1Terms where ").arg(index) + termRange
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

SqlStatement TrigramIndex::select(const QString &columns, const QString &keyword, int limit,
                                  const QSqlDatabase &db) const
{
    return build(choosePlan(keyword, limit, db), columns, keyword, limit);
}

SqlStatement TrigramIndex::scanStatement(const QString &columns, const QString &keyword, int limit) const
{
    return build(keyword.isEmpty() ? Plan::All : Plan::Scan, columns, keyword, limit);
}

bool TrigramIndex::ensure(const QSqlDatabase &db) const
{
    return usable(db, true);
}

bool TrigramIndex::ready(const QSqlDatabase &db) const
{
    return usable(db, false);
}

bool TrigramIndex::build(const QSqlDatabase &db, const std::function<bool(int percent)> &progress) const
{
    const QString terms = m_definition.index + QStringLiteral("Terms");
    const auto write = [&db](const std::function<void()> &body) {
        WriteGuard guard(db);
        body();
        guard.commit();
    };
    const auto stopped = [&](int percent) {
        if (!progress || progress(percent))
            return false;
        write([&] { dropObjects(db); });
        return true;
    };
    // The table and its triggers first: from then on every change of the table
    // reaches the index while it fills, one short write per chunk.
    QString termsSql;
    write([&] {
        dropObjects(db);
        for (const IndexObject &object : indexObjects()) {
            if (object.name == terms)
                termsSql = object.sql;
            else
                SqlQuery(db).exec(object.sql);
        }
    });
    SqlQuery range(db);
    range.exec(QStringLiteral("select min(ID), max(ID) from ") + m_definition.table);
    range.next();
    const bool empty = range.value(0).isNull();
    const qint64 first = range.value(0).toLongLong();
    const qint64 last = range.value(1).toLongLong();
    range.raw().finish();   // no read left open across the writes
    const QString fill = fillStatement(" OR REPLACE") + QStringLiteral(" WHERE ID >= :From AND ID < :To");
    for (qint64 from = first; !empty && from <= last; from += BuildChunkIds) {
        if (stopped(int((from - first) * 100 / (last - first + 1))))
            return false;
        write([&] { Exec(fill, {{QStringLiteral("From"), from}, {QStringLiteral("To"), from + BuildChunkIds}}, db); });
    }
    if (stopped(100))
        return false;
    // The term list last: only now is the index in place for readers.
    write([&] { SqlQuery(db).exec(termsSql); });
    QMutexLocker lock(&stateMutex);
    indexStates().remove(stateKey(m_definition.index, db));
    return true;
}

void TrigramIndex::rebuild(const QSqlDatabase &db) const
{
    QMutexLocker lock(&stateMutex);
    inSavepoint(db, [&] { create(db); });
    indexStates().remove(stateKey(m_definition.index, db));
}
