/*
 * Builds and maintains the database schema from SQL scripts compiled into the program's resources.
 * A script is split into statements at lines ending in ';', and they run one by one.
 * CreateDatabase runs the schema, index and seed scripts in one write on a temporary file, then
 * inserts the built-in administrator, whose permission string lists every code of the QuanXian
 * tree. IndexesOutdated compares the CREATE and DROP statements of the index script with the names
 * found in sqlite_master.
 */
#include "Schema.h"

#include "Database.h"
#include "Utils.h"
#include "WholeDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <functional>

QString ReadSqlResource(const QString &name)
{
    QFile file(QStringLiteral(":/sql/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("missing built-in script ") + name);
    return QString::fromUtf8(file.readAll());
}

QStringList SplitSqlScript(const QString &script)
{
    QStringList statements;
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        // Blank lines and whole-line "--" comments are dropped; a "--" after code on the same line
        // stays in the statement text.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        // A statement ends only where a line ends in ';', so multi-line statements are gathered:
        // "CREATE TABLE t(\n a int\n);" becomes one statement.
        if (trimmed.endsWith(QLatin1Char(';'))) {
            statements << current.trimmed();
            current.clear();
        }
    }
    // Text after the last ';' still becomes a final statement.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

void RunSqlScript(const QSqlDatabase &db, const QString &script)
{
    const QStringList statements = SplitSqlScript(script);
    for (const QString &statement : statements)
        SqlQuery(db).exec(statement);
}

void ApplyIndexes(const QSqlDatabase &db)
{
    RunSqlScript(db, ReadSqlResource(QStringLiteral("indexes.sql")));
}

bool IndexesOutdated(const QSqlDatabase &db)
{
    // Matches only "CREATE|DROP INDEX|TRIGGER IF [NOT] EXISTS name", capturing the verb and the
    // name; the loop below skips any other statement.
    static const QRegularExpression statement(QStringLiteral(R"re(^\s*(CREATE|DROP)\s+(?:INDEX|TRIGGER)\s+IF\s+(?:NOT\s+)?EXISTS\s+(\w+))re"),
                                              QRegularExpression::CaseInsensitiveOption);
    QSet<QString> present;
    SqlQuery indexes(db);
    // Names are lowered so they compare case-insensitively with the script's names, which are
    // lowered too.
    indexes.exec(QStringLiteral("select lower(name) from sqlite_master where type in ('index', 'trigger')"));
    while (indexes.next())
        present.insert(indexes.value(0).toString());
    for (const QString &sql : SplitSqlScript(ReadSqlResource(QStringLiteral("indexes.sql")))) {
        const QRegularExpressionMatch match = statement.match(sql);
        if (!match.hasMatch())
            continue;
        const bool create = match.captured(1).compare(QLatin1String("CREATE"), Qt::CaseInsensitive) == 0;
        // A CREATE whose name is absent, or a DROP whose name is still present, means the script
        // has not been applied: "DROP INDEX IF EXISTS old_idx" with old_idx in sqlite_master
        // returns true.
        if (create != present.contains(match.captured(2).toLower()))
            return true;
    }
    return false;
}

QString AllPermissionsString(const QSqlDatabase &db)
{
    // Starts with "_" and each code appends "code_", so codes 10, 11 and 20 in tree order give
    // "_10_11_20_", with every code enclosed by underscores.
    QString result = QStringLiteral("_");
    // Depth-first, in the order the permission tree shows its nodes.
    std::function<void(qint64)> walk = [&](qint64 parent) {
        SqlQuery query(db);
        query.prepare(QStringLiteral("Select ID, QuanXian from QuanXian where PID = :PID order by ID"))
            .bind(QStringLiteral(":PID"), parent)
            .exec();
        // Rows are collected before recursing, so the nested walk's queries do not run while this
        // result is still being read.
        QList<QPair<qint64, qint64>> rows;
        while (query.next())
            rows.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
        for (const auto &[id, code] : rows) {
            result += QString::number(code) + QLatin1Char('_');
            walk(id);
        }
    };
    // Roots are the rows whose PID is 0.
    walk(0);
    return result;
}

void CreateDatabase(const QString &path)
{
    SecureDataFolder(QFileInfo(path).absolutePath());
    // Built under a temporary name and given its own name only when complete: a
    // crash half-way never leaves a file without tables behind.
    const QString failure = CreateDatabaseFile(path, [](const QString &file) {
        // The connection's name; it is removed on both the success and the failure path, so a
        // later creation can use it again.
        const QString name = QStringLiteral("CorvaneCreate");
        {
            QSqlDatabase db = Db::open(file, name);
            try {
                WriteGuard tx(db);
                RunSqlScript(db, ReadSqlResource(QStringLiteral("schema.sql")));
                ApplyIndexes(db);
                RunSqlScript(db, ReadSqlResource(QStringLiteral("seed.sql")));
                SqlQuery(db)
                    .prepare(QStringLiteral("Insert Into Users(Name, Pwd, QuanXian, NeiZhi, BeiZhu, ICOIndex, Flag) "
                                            "values(:Name, :Pwd, :QuanXian, 1, :BeiZhu, 0, 0)"))
                    .bind(QStringLiteral(":Name"), QStringLiteral("管理员"))
                    .bind(QStringLiteral(":Pwd"), PasswordHash(QString()))
                    .bind(QStringLiteral(":QuanXian"), AllPermissionsString(db))
                    .bind(QStringLiteral(":BeiZhu"), QStringLiteral("系统内置帐户"))
                    .exec();
                tx.commit();
            } catch (...) {
                // tx has already left scope without commit here; the connection is closed and
                // unregistered before the exception goes on.
                db.close();
                QSqlDatabase::removeDatabase(name);
                throw;
            }
            db.close();
        }
        // removeDatabase runs after the block, so db, the last handle to the connection, is
        // destroyed first; Qt warns about removing a connection still in use.
        QSqlDatabase::removeDatabase(name);
    });
    // A non-empty text from CreateDatabaseFile is raised as DbError.
    if (!failure.isEmpty())
        throw DbError(failure);
}
