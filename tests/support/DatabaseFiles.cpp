#include "DatabaseFiles.h"

#include "Database.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

QString TestDataPath(const QString &name)
{
    QString folder = qEnvironmentVariable("CORVANE_TEST_DATA");
    if (folder.isEmpty())
        folder = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../core/data");
    return QDir(folder).filePath(name);
}

DatabaseFile::DatabaseFile(const QString &path)
{
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("CorvaneTestFile%1").arg(++counter);
    QDir().mkpath(QFileInfo(path).absolutePath());
    Db::open(path, m_name);
}

DatabaseFile::~DatabaseFile()
{
    {
        QSqlDatabase database = QSqlDatabase::database(m_name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DatabaseFile::db() const
{
    return QSqlDatabase::database(m_name, false);
}

void DatabaseFile::exec(const QString &sql, const QVariantMap &params)
{
    Exec(sql, params, db());
}

QVariant DatabaseFile::scalar(const QString &sql, const QVariantMap &params)
{
    return ScalarValue(sql, params, db());
}

void BuildDatabaseFromScript(const QString &path, const QString &scriptFile)
{
    QFile script(scriptFile);
    if (!script.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("cannot read ") + scriptFile);
    DatabaseFile file(path);
    RunSqlScript(file.db(), QString::fromUtf8(script.readAll()));
}

void BuildDatabaseWithVersion(const QString &path, const QString &version)
{
    CreateDatabase(path);
    DatabaseFile file(path);
    file.exec(QStringLiteral("update Versions set Versions = :Versions"), {{QStringLiteral("Versions"), version}});
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
