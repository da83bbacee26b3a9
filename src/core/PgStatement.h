#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// A statement on a PostgreSQL connection, run through libpq's PQexecParams on the
// connection the Qt driver opened: the text goes as an unnamed statement of the
// extended protocol and the values as its parameters, never in the text and never
// kept under a name on the server (no SQL PREPARE), so a statement runs the same
// through a connection pooler in transaction mode as straight to the server.
// A NULL goes as the word NULL, as the driver wrote it (a parameter without a value
// has no type the server could take from it). Other values are typed as the driver's literals were: integers as integer or bigint,
// other numbers as numeric, booleans as boolean, everything else as text the server
// reads as the column or parameter needs. Results come back as the driver gave them
// (int, qlonglong, double, bool, QDate, QDateTime, QByteArray, QString).
class PgStatement
{
public:
    explicit PgStatement(const QSqlDatabase &db);
    ~PgStatement();
    PgStatement(const PgStatement &) = delete;
    PgStatement &operator=(const PgStatement &) = delete;

    static bool isPostgres(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

    // The text of sql around its named placeholders (":name"; those inside quotes,
    // identifiers, comments and dollar quotes and a "::" cast excepted): parts holds
    // one more piece than there are placeholders, uses the placeholder between two
    // pieces as its number in names (each name once, in order of appearance).
    static void splitPlaceholders(const QString &sql, QStringList *parts, QList<int> *uses, QStringList *names);

    // A statement with named placeholders; its values are kept until the next prepare.
    void prepare(const QString &sql);
    // placeholder with or without its ':'.
    void bind(const QString &placeholder, const QVariant &value);
    // Runs the prepared statement with the values bound; false: see lastError().
    bool exec();
    // Runs text without parameters (it may hold several statements).
    bool execText(const QString &sql);

    bool next();
    QVariant value(int column) const;
    QVariant value(const QString &column) const;
    int rowsAffected() const;
    // The result's columns: names and types (no values).
    QSqlRecord record() const;
    // The last failure: the server's message and its SQLSTATE as the native code
    // (empty when the connection itself failed).
    QSqlError lastError() const { return m_error; }
    // Drops the result and the values bound.
    void finish();

private:
    bool takeResult(void *result);

    QSqlDatabase m_db;
    QStringList m_parts;     // the text around the placeholders
    QList<int> m_uses;       // the placeholder between two parts, as its index in m_names
    QStringList m_names;     // the placeholder names
    QVariantMap m_values;    // by name, without ':'
    void *m_result = nullptr;   // PGresult
    int m_row = -1;
    int m_rows = 0;
    QSqlError m_error;
};
