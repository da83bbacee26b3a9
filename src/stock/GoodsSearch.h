#pragma once

#include "Database.h"
#include "GoodsItem.h"
#include "SqlStatement.h"
#include "TrigramIndex.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Keyword search over the goods catalogue, shared by the catalogue window and the
// counter's search-as-you-type.
//
// A goods item matches when its Name, DanWei, BianHao, BeiZhu, PinYin or UID
// contains the trimmed keyword, ASCII letters compared without case (exactly the
// rows of "... where Name like '%k%' or DanWei like '%k%' or …" with the keyword
// taken as plain text). Results come in ID order, the order of that statement.
//
// The answer comes from a trigram index (SQLite FTS5 table ShangPinSearch, kept in
// step with ShangPin by triggers): keywords of three or more characters are looked
// up as a phrase, one- and two-character keywords through the index's term list.
// Only when the index cannot be used (a very common short keyword with a limit, or
// an SQLite without FTS5) is the table scanned; keywords never hold the index's
// separator, a control character. The index is created and filled the first time a database is searched,
// so older database files get it too.
//
// The keyword is always a bound value: quotes, '%', '_' and '"' are searched for as
// text and never change a statement. Control characters (NUL, tabs, line breaks,
// the index's separator) are removed from it, and it is cut to MaxKeywordLength
// characters (see cleanKeyword).
class GoodsSearch
{
public:
    using Statement = SqlStatement;

    // A complete statement "select <columns> from ShangPin …" over the matching rows
    // in ID order, at most limit rows (limit < 0: all). An empty keyword lists every
    // row. columns is the caller's own fixed text (for example
    // "*, DanJia*ShuLiang as JiaZhi"), never user input.
    static Statement select(const QString &columns, const QString &keyword, int limit = -1,
                            const QSqlDatabase &db = Db::connection());

    // IDs of the matching rows in ID order, at most limit (limit < 0: all).
    static QList<qint64> ids(const QString &keyword, int limit = -1, const QSqlDatabase &db = Db::connection());

    // The matching goods in ID order, at most limit (limit < 0: all).
    static QList<GoodsItem> rows(const QString &keyword, int limit = -1, const QSqlDatabase &db = Db::connection());

    // The plain scan over the six columns (the reference the index answers like).
    static Statement scanStatement(const QString &columns, const QString &keyword, int limit = -1);

    // Creates the index and its triggers when they are missing or differ from this
    // program's, and fills it from ShangPin. Returns false (and reports on stderr)
    // when the database cannot hold it, for example without FTS5; searching then
    // scans. Cheap when the index is in place.
    static bool ensureIndex(const QSqlDatabase &db = Db::connection());

    // Drops and rebuilds the index from ShangPin.
    static void rebuildIndex(const QSqlDatabase &db = Db::connection());

    // Longest keyword searched, in characters: the widest searched column (BeiZhu).
    // A longer one is cut to this length.
    static constexpr int MaxKeywordLength = 255;

    // The keyword as it is searched: control characters removed, blanks around it
    // trimmed, at most MaxKeywordLength characters.
    static QString cleanKeyword(const QString &keyword);

    // Shortest keyword (in characters) the index looks up as a phrase.
    static constexpr int PhraseLength = TrigramIndex::PhraseLength;

    // Goods rows read for an item: the columns GoodsItem holds.
    static QString itemColumns();
    static GoodsItem itemFromQuery(const SqlQuery &query);
};
