#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Path of a file in the test data folder: $CORVANE_TEST_DATA (ctest sets it),
// else tests/core/data of the source tree.
QString TestDataPath(const QString &name);

// A database file opened on a private connection with the program's SQLite
// settings (WAL journal); closed again, WAL checkpointed, when it goes out of scope.
// For building old databases and side files while no data module has them open.
class DatabaseFile
{
public:
    explicit DatabaseFile(const QString &path);
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile &) = delete;
    DatabaseFile &operator=(const DatabaseFile &) = delete;

    QSqlDatabase db() const;
    void exec(const QString &sql, const QVariantMap &params = {});
    QVariant scalar(const QString &sql, const QVariantMap &params = {});

private:
    QString m_name;
};

// A new closed database file built from an SQL script file (statements end with ';').
void BuildDatabaseFromScript(const QString &path, const QString &scriptFile);
// A new closed database at the current schema with its seed rows, the version
// text set to version (for example "4.8" or "5.0").
void BuildDatabaseWithVersion(const QString &path, const QString &version);

QByteArray FileBytes(const QString &path);
// The schema and every row of every table of a database file, as text ("<missing>"
// when there is no file): two files with the same text hold the same data.
QString DatabaseContent(const QString &path);
