/*
 * Runs SQL with named ":name" placeholders directly through libpq, using the connection handle
 * behind an open Qt database. prepare cuts the SQL into literal pieces around each placeholder
 * use, and bind stores values by name. exec turns each bound name into a numbered $n text
 * parameter, writes unbound ones as NULL, and keeps the PGresult. next and value then walk the
 * rows, converting each cell's text into a QVariant chosen by the column's server type. The
 * required order is prepare, bind, exec, then next before each value. finish frees the result and
 * is called before every new one and by the destructor.
 */
#include "PgStatement.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlField>
#include <QTime>

#include <libpq-fe.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Type numbers of the server's built-in types (pg_type.oid, fixed since ever).
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid RegprocOid = 24;
constexpr Oid OidOid = 26;
constexpr Oid XidOid = 28;
constexpr Oid CidOid = 29;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid DateOid = 1082;
constexpr Oid TimeOid = 1083;
constexpr Oid TimestampOid = 1114;
constexpr Oid TimestamptzOid = 1184;
constexpr Oid TimetzOid = 1266;
constexpr Oid NumericOid = 1700;
constexpr Oid UnknownOid = 0;   // the server infers the type from where the value goes

// Returns null when the database is closed, has no driver, or the driver's handle is not a libpq
// connection.
PGconn *connectionOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver names the handle's type by the struct behind libpq's PGconn.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds a PGconn pointer, and data() points at that pointer, so one dereference
    // yields the connection.
    return *static_cast<PGconn *const *>(handle.data());
}

// Used to tell an E'…' prefix or a $tag from the tail of a longer name, such as "name'…" or "a$b".
bool identifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// One parameter in text form. A default Parameter is null: exec sends no parameter for it and
// writes NULL into the SQL instead. Type 0 lets the server infer the type.
struct Parameter
{
    QByteArray text;
    Oid type = UnknownOid;
    bool null = true;
};

// Values that fit in 32 bits go as int4, others as int8; 3000000000 is above 2147483647, so it
// goes as int8.
Parameter integer(qint64 value)
{
    const bool small = value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    return {QByteArray::number(value), small ? Int4Oid : Int8Oid, false};
}

// An invalid or null variant gives a null Parameter, so it ends up as a NULL literal.
Parameter parameter(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"), BoolOid, false};
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Values above 9223372036854775807 cannot be held by int8, so they are sent as numeric
        // text instead.
        if (unsignedValue <= qulonglong(std::numeric_limits<qint64>::max()))
            return integer(qint64(unsignedValue));
        return {QByteArray::number(unsignedValue), NumericOid, false};
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // NaN and the infinities are sent as their float8 words; every other value is sent as the
        // shortest round-trip decimal typed numeric, so 0.1 goes as "0.1".
        if (std::isnan(number))
            return {QByteArrayLiteral("NaN"), Float8Oid, false};
        if (std::isinf(number))
            return {number > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity"), Float8Oid, false};
        return {QString::number(number, 'g', QLocale::FloatingPointShortest).toLatin1(), NumericOid, false};
    }
    case QMetaType::QByteArray:
        // Bytea hex input form: the bytes 01 FF become "\x01ff". The type is left to the server to
        // infer from where the value is used.
        return {QByteArrayLiteral("\\x") + value.toByteArray().toHex(), UnknownOid, false};
    case QMetaType::QDate:
        return {value.toDate().toString(Qt::ISODate).toLatin1(), UnknownOid, false};
    case QMetaType::QTime:
        return {value.toTime().toString(Qt::ISODateWithMs).toLatin1(), UnknownOid, false};
    case QMetaType::QDateTime:
        return {value.toDateTime().toString(Qt::ISODateWithMs).toLatin1(), UnknownOid, false};
    default:
        // Any other type is sent as the UTF-8 text of its string form, typed by context.
        return {value.toString().toUtf8(), UnknownOid, false};
    }
}

// Chooses the QVariant type for a column, used for both cell values and record fields. Numeric
// maps to double, and every unlisted type arrives as a string.
QMetaType resultType(Oid type)
{
    switch (type) {
    case BoolOid:
        return QMetaType(QMetaType::Bool);
    case Int8Oid:
        return QMetaType(QMetaType::LongLong);
    case Int2Oid:
    case Int4Oid:
    case RegprocOid:
    case OidOid:
    case XidOid:
    case CidOid:
        return QMetaType(QMetaType::Int);
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QMetaType(QMetaType::Double);
    case DateOid:
        return QMetaType(QMetaType::QDate);
    case TimeOid:
    case TimetzOid:
        return QMetaType(QMetaType::QTime);
    case TimestampOid:
    case TimestamptzOid:
        return QMetaType(QMetaType::QDateTime);
    case ByteaOid:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// "2024-05-06 07:08:09.123456+08" (DateStyle ISO) as a date-time; one without an
// offset is a local time.
QDateTime dateTime(const char *text, bool withZone)
{
    // ISO output separates date and time with a space; 'T' makes "2024-05-06 07:08:09" parseable
    // as "2024-05-06T07:08:09".
    QString value = QString::fromLatin1(text);
    if (value.size() > 10 && value.at(10) == QLatin1Char(' '))
        value[10] = QLatin1Char('T');
    QString zone;
    if (withZone) {
        // The date's hyphens sit at positions 4 and 7, so only a sign past position 10 can start
        // the offset. "+08" is three characters long and is padded to "+08:00".
        const qsizetype sign = std::max(value.lastIndexOf(QLatin1Char('+')), value.lastIndexOf(QLatin1Char('-')));
        if (sign > 10) {
            zone = value.mid(sign);
            value.truncate(sign);
            if (zone.size() == 3)
                zone += QStringLiteral(":00");
        }
    }
    const qsizetype dot = value.indexOf(QLatin1Char('.'));
    // Keeps three fraction digits: ".123456" becomes ".123".
    if (dot > 0 && value.size() > dot + 4)
        value.truncate(dot + 4);   // milliseconds, as the driver kept them
    const QDateTime parsed = QDateTime::fromString(value + zone, Qt::ISODateWithMs);
    // Zoned values are shown in local time; zone-less text already parses as local time.
    return withZone ? parsed.toLocalTime() : parsed;
}

// A null cell becomes a null QVariant of the column's type, so the type survives even without a
// value.
QVariant resultValue(const PGresult *result, int row, int column)
{
    const Oid type = PQftype(result, column);
    const QMetaType meta = resultType(type);
    if (PQgetisnull(result, row, column))
        return QVariant(meta, nullptr);
    const char *text = PQgetvalue(result, row, column);
    switch (meta.id()) {
    case QMetaType::Bool:
        // Booleans arrive in text form as 't' or 'f'.
        return text[0] == 't';
    case QMetaType::LongLong:
        return QByteArray(text).toLongLong();
    case QMetaType::Int:
        return QByteArray(text).toInt();
    case QMetaType::Double: {
        bool ok = false;
        const double number = QByteArray(text).toDouble(&ok);
        if (ok)
            return number;
        if (qstricmp(text, "NaN") == 0)
            return std::numeric_limits<double>::quiet_NaN();
        if (qstricmp(text, "Infinity") == 0)
            return std::numeric_limits<double>::infinity();
        if (qstricmp(text, "-Infinity") == 0)
            return -std::numeric_limits<double>::infinity();
        // Text that is neither a number nor one of the three special words yields a null double.
        return QVariant(meta, nullptr);
    }
    case QMetaType::QDate:
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QTime:
        // Keeps at most the first twelve characters, "HH:mm:ss.zzz"; for example,
        // "07:08:09.123456+08" becomes "07:08:09.123".
        return QTime::fromString(QString::fromLatin1(text).left(12), Qt::ISODateWithMs);
    case QMetaType::QDateTime:
        return dateTime(text, type == TimestamptzOid);
    case QMetaType::QByteArray: {
        size_t length = 0;
        // Results are requested in text format, so bytea arrives escaped. The decoded buffer is
        // allocated by libpq and must be released with PQfreemem once copied.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &length);
        if (!bytes)
            return QVariant(meta, nullptr);
        QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return data;
    }
    default:
        // The cell's length is passed explicitly, so the whole value is decoded as UTF-8.
        return QString::fromUtf8(text, PQgetlength(result, row, column));
    }
}

} // namespace

// Only the database is kept; the connection is looked up again on each exec, so it follows whether
// the database is open at that moment.
PgStatement::PgStatement(const QSqlDatabase &db)
    : m_db(db)
{
}

PgStatement::~PgStatement()
{
    // Frees any result still held.
    finish();
}

// Copies string literals, quoted identifiers, comments, dollar-quoted bodies and casts unchanged,
// and cuts the text at each :name. For "select :a, :b where x = :a" it gives parts ["select ", ",
// ", " where x = ", ""], uses [0, 1, 0] and names [a, b].
void PgStatement::splitPlaceholders(const QString &sql, QStringList *parts, QList<int> *uses, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Appends sql from i up to end onto the current part and advances i.
    auto copyUntil = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            // A string; E'…' strings know backslash escapes.
            const bool escapes = i > 0 && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'))
                                 && (i < 2 || !identifierChar(sql.at(i - 2)));
            // Scans to the closing quote; a doubled '' stays inside the string.
            qsizetype j = i + 1;
            while (j < n) {
                // A backslash skips the character after it, but only in E strings.
                if (escapes && sql.at(j) == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && sql.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated string copies to the end of the text.
            copyUntil(std::min(j + 1, n));
        } else if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            // A single '"' ends the identifier; a "" pair is an escaped quote and is stepped over
            // by two characters.
            while (j < n && !(sql.at(j) == QLatin1Char('"') && !(j + 1 < n && sql.at(j + 1) == QLatin1Char('"'))))
                j += sql.at(j) == QLatin1Char('"') ? 2 : 1;
            copyUntil(std::min(j + 1, n));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A "--" comment runs up to the newline, which is then copied by the ordinary-text
            // branch.
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(end < 0 ? n : end);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int depth = 1;
            qsizetype j = i + 2;
            while (j < n && depth > 0) {
                if (sql.at(j) == QLatin1Char('/') && j + 1 < n && sql.at(j + 1) == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (sql.at(j) == QLatin1Char('*') && j + 1 < n && sql.at(j + 1) == QLatin1Char('/')) {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            copyUntil(j);
        } else if (c == QLatin1Char('$') && (i == 0 || !identifierChar(sql.at(i - 1)))) {
            // $tag$ … $tag$ (a "$1" is a parameter already and stays as it is).
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            // A dollar quote needs a closing '$' after the name characters and must not start with
            // a digit; "$body$" is a tag, while "$1" is not.
            const bool tagged = j < n && sql.at(j) == QLatin1Char('$') && !(j > i + 1 && sql.at(i + 1).isDigit());
            if (!tagged) {
                // A lone '$' is copied as it stands, and scanning goes on after it.
                copyUntil(i + 1);
                continue;
            }
            const QString tag = sql.mid(i, j - i + 1);
            // Without a closing tag, the rest of the text is copied.
            const qsizetype end = sql.indexOf(tag, j + 1);
            copyUntil(end < 0 ? n : end + tag.size());
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                // Copies both colons together, so that in "x::int" the second colon is not read as
                // the placeholder ":int".
                copyUntil(i + 2);   // a cast
                continue;
            }
            qsizetype j = i + 1;
            // A name must start with a letter or an underscore; ":1" and ": " stay as plain text.
            if (j < n && (sql.at(j).isLetter() || sql.at(j) == QLatin1Char('_'))) {
                while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                    ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                // A repeated name reuses its number, so a single bound value fills every
                // occurrence.
                qsizetype number = names->indexOf(name);
                if (number < 0) {
                    names->append(name);
                    number = names->size() - 1;
                }
                // Closes the current literal part; the placeholder text itself is not copied.
                parts->append(out);
                out.clear();
                uses->append(int(number));
                i = j;
            } else {
                copyUntil(i + 1);
            }
        } else {
            // Copies a run of ordinary characters up to the next one that may begin a special
            // token.
            qsizetype j = i + 1;
            while (j < n) {
                const QChar d = sql.at(j);
                if (d == QLatin1Char('\'') || d == QLatin1Char('"') || d == QLatin1Char('-') || d == QLatin1Char('/')
                    || d == QLatin1Char('$') || d == QLatin1Char(':'))
                    break;
                ++j;
            }
            copyUntil(j);
        }
    }
    // The final literal piece, so parts always has one more entry than uses.
    parts->append(out);
}

// Also moves the row cursor back before the first row.
void PgStatement::finish()
{
    if (m_result)
        PQclear(static_cast<PGresult *>(m_result));
    m_result = nullptr;
    m_row = -1;
    m_rows = 0;
}

void PgStatement::prepare(const QString &sql)
{
    // Clears bound values as well, so bind must come after prepare.
    finish();
    m_parts.clear();
    m_uses.clear();
    m_names.clear();
    m_values.clear();
    splitPlaceholders(sql, &m_parts, &m_uses, &m_names);
}

void PgStatement::bind(const QString &placeholder, const QVariant &value)
{
    // Names are stored without their colon, so ":id" and "id" bind the same value; binding a name
    // again replaces its value.
    m_values.insert(placeholder.startsWith(QLatin1Char(':')) ? placeholder.mid(1) : placeholder, value);
}

// Takes ownership of the PGresult. Null means no connection or no result from libpq, and it is
// reported as a connection error.
bool PgStatement::takeResult(void *raw)
{
    PGresult *result = static_cast<PGresult *>(raw);
    finish();
    if (!result) {
        PGconn *connection = connectionOf(m_db);
        m_error = QSqlError(QStringLiteral("Unable to create query"),
                            connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed()
                                       : QStringLiteral("the connection is not open"),
                            QSqlError::ConnectionError);
        return false;
    }
    const ExecStatusType status = PQresultStatus(result);
    // Any other status, such as a server error, is turned into a QSqlError.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const QString code = state ? QString::fromLatin1(state) : QString();
        m_error = QSqlError(QStringLiteral("Unable to create query"),
                            QString::fromUtf8(PQresultErrorMessage(result)).trimmed(),
                            code.isEmpty() ? QSqlError::ConnectionError : QSqlError::StatementError, code);
        PQclear(result);
        return false;
    }
    m_error = QSqlError();
    m_result = result;
    // Only row-returning results have rows; commands report 0.
    m_rows = status == PGRES_TUPLES_OK ? PQntuples(result) : 0;
    return true;
}

bool PgStatement::exec()
{
    PGconn *connection = connectionOf(m_db);
    if (!connection)
        return takeResult(nullptr);
    // Each name with a value becomes $1, $2 … in order; a name without one, NULL.
    std::vector<Parameter> parameters;
    QList<int> numbers;
    parameters.reserve(size_t(m_names.size()));
    for (const QString &name : std::as_const(m_names)) {
        // A name that was never bound looks up an invalid QVariant and so becomes a null
        // parameter.
        Parameter p = parameter(m_values.value(name));
        if (p.null) {
            // 0 marks a name written into the SQL as NULL rather than sent as a parameter.
            numbers << 0;
            continue;
        }
        parameters.push_back(std::move(p));
        // Numbers are 1-based among the sent parameters only: with names [a, b, c] and b unbound,
        // a is $1, b is NULL and c is $2.
        numbers << int(parameters.size());
    }
    QString text = m_parts.value(0);
    for (qsizetype i = 0; i < m_uses.size(); ++i) {
        const int number = numbers.at(m_uses.at(i));
        // The surrounding spaces keep NULL apart from the neighbouring tokens.
        text += number == 0 ? QStringLiteral(" NULL ") : QLatin1Char('$') + QString::number(number);
        text += m_parts.at(i + 1);
    }
    std::vector<Oid> types;
    std::vector<const char *> values;
    types.reserve(parameters.size());
    values.reserve(parameters.size());
    for (const Parameter &p : parameters) {
        types.push_back(p.type);
        // The pointers refer into parameters' byte arrays, which stay alive until PQexecParams
        // returns.
        values.push_back(p.text.constData());
    }
    const QByteArray utf8 = text.toUtf8();
    // Null lengths and formats send every parameter as text, and the final 0 asks for text
    // results, which resultValue parses.
    return takeResult(PQexecParams(connection, utf8.constData(), int(parameters.size()), types.data(), values.data(),
                                   nullptr, nullptr, 0));
}

// Runs sql as it stands, without parameters, and drops any prepared pieces and bound values. libpq
// accepts several statements here and returns the result of the last one.
bool PgStatement::execText(const QString &sql)
{
    m_parts.clear();
    m_uses.clear();
    m_names.clear();
    m_values.clear();
    PGconn *connection = connectionOf(m_db);
    if (!connection)
        return takeResult(nullptr);
    return takeResult(PQexec(connection, sql.toUtf8().constData()));
}

// The first call moves from -1 to row 0. Once past the end, the cursor stays at m_rows, so value
// returns an invalid QVariant.
bool PgStatement::next()
{
    if (!m_result || m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

QVariant PgStatement::value(int column) const
{
    const PGresult *result = static_cast<const PGresult *>(m_result);
    // Before the first next, past the end, or with an out-of-range column, the result is an
    // invalid QVariant.
    if (!result || m_row < 0 || m_row >= m_rows || column < 0 || column >= PQnfields(result))
        return {};
    return resultValue(result, m_row, column);
}

QVariant PgStatement::value(const QString &column) const
{
    const PGresult *result = static_cast<const PGresult *>(m_result);
    if (!result)
        return {};
    const int columns = PQnfields(result);
    for (int i = 0; i < columns; ++i) {
        // Returns the first column whose name matches, ignoring case.
        if (column.compare(QString::fromUtf8(PQfname(result, i)), Qt::CaseInsensitive) == 0)
            return value(i);
    }
    return {};
}

int PgStatement::rowsAffected() const
{
    if (!m_result)
        return -1;
    // The command tag's count as text; commands without a count give an empty string, which reads
    // as 0. Only a missing result gives -1.
    return QByteArray(PQcmdTuples(static_cast<PGresult *>(m_result))).toInt();
}

// Holds names and types only, with types from resultType; no values are filled in.
QSqlRecord PgStatement::record() const
{
    QSqlRecord record;
    const PGresult *result = static_cast<const PGresult *>(m_result);
    if (!result)
        return record;
    const int columns = PQnfields(result);
    for (int i = 0; i < columns; ++i)
        record.append(QSqlField(QString::fromUtf8(PQfname(result, i)), resultType(PQftype(result, i))));
    return record;
}
