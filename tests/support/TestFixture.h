#pragma once

#include "Database.h"
#include "ScriptedMessages.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

class TMyDataModule;

// A fresh shop for one test: temp AppDir, new database at the current schema
// version with its seed rows, fresh globals, the clock reset, scripted prompts,
// and the built-in account "管理员" logged in.
class TestShop
{
public:
    // existingDatabase: a database file copied in as data/Corvane.db before the
    // data module opens it (for upgrade tests); empty for a new one.
    explicit TestShop(const QString &existingDatabase = QString());
    ~TestShop();

    TMyDataModule &dm() { return *m_module; }
    ScriptedMessages &messages() { return m_messages; }
    QString appDir() const;          // with a trailing '/'
    QString databasePath() const;

    // Logs in as the user with this ID (fills CurrentUser from the Users row).
    void loginAs(qint64 userId);

    // Closes and reopens the data module (as a restart of the program would).
    void reopen();

private:
    QTemporaryDir m_dir;
    ScriptedMessages m_messages;
    std::unique_ptr<TMyDataModule> m_module;
};

// First row of a statement as column -> value (empty when there is no row). Column
// names are as the driver gives them (PostgreSQL: lower case).
QVariantMap FirstRow(const QString &sql, const QVariantMap &params = {}, const QSqlDatabase &db = Db::connection());
// Number of rows of a table, optionally with a where clause.
int RowCount(const QString &table, const QString &where = QString(), const QVariantMap &params = {},
             const QSqlDatabase &db = Db::connection());

// A part of a zip file (a workbook's sheet or string table) as text, read by the
// unzip program; empty when it cannot be read.
QString ZipPartText(const QString &file, const QString &part);
