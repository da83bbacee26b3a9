#pragma once

#include "Database.h"
#include "SqlStatement.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// Keyword search over some text columns of a table with an ID key, answered from a
// trigram index: an SQLite FTS5 table <index> (trigram tokenizer) kept in step
// with the table by triggers, plus its term list <index>Terms.
//
// A row matches when one of the columns contains the keyword, ASCII letters
// compared without case: exactly the rows of "... where A like '%k%' or B like
// '%k%' …" with the keyword taken as plain text. Results come in ID order.
//
// The indexed text of a row is its columns, ASCII letters in lower case (SQLite's
// lower() folds exactly the letters LIKE folds), each followed by two separator
// characters U+0001. Every one- and two-character piece of a column therefore
// begins a trigram of its own, and a keyword without the separator can only match
// inside one column. Keywords of PhraseLength or more characters are looked up as
// a phrase, shorter ones through the term list. Only when the index cannot be used
// (a very common short keyword with a limit, a database without FTS5, PostgreSQL)
// is the table scanned. The index is created and filled the first time a database
// is searched, so older database files get it too.
//
// Keywords are bound values and must come cleaned (CleanKeyword): without control
// characters, so never holding the separator.
class TrigramIndex
{
public:
    struct Definition
    {
        QString table;         // "ShangPin", "HuiYuan"
        QString index;         // the FTS5 table: "ShangPinSearch", "HuiYuanSearch"
        QStringList columns;   // the searched columns, in the order of the plain statement
    };

    explicit TrigramIndex(Definition definition);

    // "select <columns> from <table> …" over the matching rows in ID order, at most
    // limit rows (limit < 0: all); every row for an empty keyword. columns is the
    // caller's own fixed text, never user input.
    SqlStatement select(const QString &columns, const QString &keyword, int limit, const QSqlDatabase &db) const;

    // The plain scan over the columns (the reference the index answers like).
    SqlStatement scanStatement(const QString &columns, const QString &keyword, int limit) const;

    // Creates the index and its triggers when they are missing or differ from this
    // program's, and fills it from the table. Returns false (and reports on stderr)
    // when the database cannot hold it; searching then scans. Cheap when in place.
    bool ensure(const QSqlDatabase &db) const;

    // Drops and rebuilds the index from the table.
    void rebuild(const QSqlDatabase &db) const;

    // True when the index is in place; never builds it (cheap once known).
    bool ready(const QSqlDatabase &db) const;

    // Builds the index like ensure(), for a worker thread on its own connection,
    // in short writes: the index table and its triggers, then the rows a chunk at a
    // time (changes made meanwhile reach the index through the triggers), then the
    // term list, which puts the index in place; until then readers search by scan
    // and writers wait at most one chunk. progress gets 0..100 before each chunk
    // and at the end; when it returns false the unfinished index is dropped and
    // build returns false. Throws DbError (an unfinished index is not in place
    // and is built afresh next time).
    bool build(const QSqlDatabase &db, const std::function<bool(int percent)> &progress) const;

    // Shortest keyword (in characters) looked up as a phrase.
    static constexpr int PhraseLength = 3;

private:
    enum class Plan { All, Phrase, Terms, Scan };

    struct IndexObject
    {
        QString name;
        QString sql;
    };

    QString indexedText(const QString &row) const;
    QString scanCondition() const;
    QList<IndexObject> indexObjects() const;
    bool inPlace(const QSqlDatabase &db) const;
    void create(const QSqlDatabase &db) const;
    void dropObjects(const QSqlDatabase &db) const;
    QString fillStatement(const char *conflict) const;

    static constexpr qint64 BuildChunkIds = 5000;   // IDs per chunk of build()
    bool usable(const QSqlDatabase &db, bool buildMissing) const;
    Plan choosePlan(const QString &keyword, int limit, const QSqlDatabase &db) const;
    SqlStatement build(Plan plan, const QString &columns, const QString &keyword, int limit) const;

    Definition m_definition;
};
