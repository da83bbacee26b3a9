/*
 * Sends the store's pending local rows to head office. Each table in UploadTables::all() gets an
 * insert pass over its Flag 0 rows and, where it has an update procedure, an update pass over its
 * Flag -1 rows; the recorded deletions follow. Replenishment lines and the re-upload reset are
 * sent separately. Each public entry runs through headOfficeStep(), which turns a failure caused
 * by a broken link into a recorded connection error. A pass either sends JSON batches to
 * upload_batch, with a LocalPipeline thread reading and marking on a second shop connection, or
 * calls the per-row procedure. A row is marked uploaded only while its change number still equals
 * the one read with its values.
 */
#include "Uploader.h"

#include "Database.h"
#include "HeadOfficeLink.h"
#include "Logging.h"
#include "SyncHealth.h"
#include "WholeDatabase.h"

#include <QLocale>
#include <QMutex>
#include <QQueue>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <cmath>
#include <memory>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString NoConnectionText = QStringLiteral("网络链接有问题，不能同步数据到总部！请测试网络连接~");
const QString NoConnectionResetText = QStringLiteral("网络链接有问题，不能同步数据到网络！请测试网络连接~");

// For example, total 120 and done 40 give the prefix followed by "120条，当前第40条".
QString progress(const QString &prefix, qint64 total, qint64 done)
{
    return prefix + QString::number(total) + QStringLiteral("条，当前第") + QString::number(done) + QStringLiteral("条");
}

// A row value as head office takes it: an empty date text is no date.
QVariant wireValue(const UploadTable &table, const QString &column, const QVariant &value)
{
    // Only a date column holding a string of nothing but whitespace becomes null. A non-string
    // value, or a non-blank date text, passes unchanged.
    if (table.isDateColumn(column) && value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return QVariant();
    return value;
}

// One value of a batch row in JSON: null, a number, or a text in double quotes with
// '"', '\\' and control characters escaped. A number that JSON cannot write (infinite,
// not a number) goes as the text head office reads it as.
void appendJsonText(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

void appendJsonValue(QString &out, const QVariant &value)
{
    // Null and invalid variants are both written as JSON null.
    if (value.isNull() || !value.isValid()) {
        out += QLatin1String("null");
        return;
    }
    // Only Double, Int and LongLong are written as bare numbers. Every other type, unsigned
    // integers and booleans included, goes as quoted text from toString().
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isnan(number))
            out += QLatin1String("\"NaN\"");
        else if (std::isinf(number))
            out += number > 0 ? QLatin1String("\"Infinity\"") : QLatin1String("\"-Infinity\"");
        else
            out += QString::number(number, 'g', QLocale::FloatingPointShortest);
        return;
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
        out += QString::number(value.toLongLong());
        return;
    default:
        appendJsonText(out, value.toString());
    }
}

// One row of a batch (an element of a JSON array): its values in the order of
// batchColumns(), the ID first.
void appendRowJson(QString &json, const UploadTable &table, const QVariantList &row)
{
    // json starts as "[", so a size above 1 means an earlier row is already there and needs a
    // separating comma.
    if (json.size() > 1)
        json += QLatin1Char(',');
    json += QLatin1Char('[');
    appendJsonValue(json, row.at(0));
    for (int i = 0; i < table.columns.size(); ++i) {
        json += QLatin1Char(',');
        // The value for column i sits at index i + 1 behind the ID. The trailing change number in
        // the row is never written into the batch.
        appendJsonValue(json, wireValue(table, table.columns.at(i), row.at(i + 1)));
    }
    json += QLatin1Char(']');
}

// The columns a batch names, as head office spells them (the text of a PostgreSQL
// array): "id" and the uploaded columns. Head office fills in the store number and
// gives the columns the batch does not name their defaults.
QString batchColumns(const UploadTable &table)
{
    // For example, RiZhi gives "{id,miaoshu,createdt}", which the batch call casts to text[].
    QStringList names{QStringLiteral("id")};
    for (const QString &column : table.columns)
        names << column.toLower();
    return QLatin1Char('{') + names.join(QLatin1Char(',')) + QLatin1Char('}');
}

bool isUndefinedFunction(const QSqlError &error)
{
    // SQLSTATE 42883 is PostgreSQL's undefined_function.
    return error.nativeErrorCode() == QLatin1String("42883");
}

// Head office lacks a column the store sends (the store's program is newer than
// head office's functions and tables): nothing of the batch is written.
bool isUndefinedColumn(const QSqlError &error)
{
    // SQLSTATE 42703 is PostgreSQL's undefined_column.
    return error.nativeErrorCode() == QLatin1String("42703");
}

// A separate type lets uploadTable() show HeadOfficeTooOldText instead of the table's own error
// text.
class HeadOfficeTooOld : public DbError
{
public:
    using DbError::DbError;
};

// Five named placeholders are bound anew for each batch. :cols arrives as the "{...}" text from
// batchColumns() and is cast to a text array.
const QString BatchCallSql = QStringLiteral("SELECT upload_batch(:tab, :store, :rows, :upd, CAST(:cols AS text[]))");

// "SELECT fn(a => :a, b => :b)"
QString callSql(const QString &proc, const QStringList &params)
{
    // For example, insert_RiZhi_1 with ID_1 and DianPuBianHao_2 gives "SELECT insert_rizhi_1(id_1
    // => :id_1, dianpubianhao_2 => :dianpubianhao_2)". The parameter names and the placeholders
    // both use the lower-case spelling.
    QStringList args;
    for (const QString &param : params) {
        const QString name = HeadOfficeName(param);
        args << name + QStringLiteral(" => :") + name;
    }
    return QStringLiteral("SELECT ") + HeadOfficeName(proc) + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString driverText(const QSqlError &error)
{
    // Appends the database text and the SQLSTATE in brackets only when each is present, so the log
    // shows as much as the driver reported.
    QString text = error.driverText();
    if (!error.databaseText().isEmpty())
        text += QStringLiteral(": ") + error.databaseText();
    if (!error.nativeErrorCode().isEmpty())
        text += QStringLiteral(" [") + error.nativeErrorCode() + QLatin1Char(']');
    return text;
}

// The next rows of a pass: those with the pass's Flag after the ID last.
QList<QVariantList> readBatch(const QSqlDatabase &db, const QString &sql, int flag, qint64 last, int columns)
{
    QList<QVariantList> rows;
    SqlQuery query(db);
    // A forward-only cursor, since the rows are walked once.
    query.raw().setForwardOnly(true);
    // :Last is exclusive and the statement orders by ID, so each call resumes just after the
    // previous batch's last row.
    query.prepare(sql).bind(QStringLiteral(":Flag"), flag).bind(QStringLiteral(":Last"), last).exec();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        // Values are copied by position: the ID, the uploaded columns, then the change number,
        // which is table.columns.size() + 2 values.
        for (int i = 0; i < columns; ++i)
            row << query.value(i);
        rows << row;
    }
    return rows;
}

using MarkStatements = QList<std::pair<QString, QVariantMap>>;

// The statements that mark rows head office has taken (rows: "[[ID, change number], …]"
// as read with the values sent): a row whose change number is still the one read is
// uploaded (and its number's entry goes); a new row changed meanwhile becomes an update
// where the table has one; any other row changed meanwhile stays as it is, pending.
MarkStatements markStatements(const UploadTable &table, int flag, const QString &rows)
{
    // Each element of :Rows is [ID, change number]; these expressions pick the two parts out of a
    // json_each() entry.
    const QString id = QStringLiteral("json_extract(j.value, '$[0]')");
    const QString changeNo = QStringLiteral("json_extract(j.value, '$[1]')");
    MarkStatements statements;
    // Only rows still at the pass's flag whose current change number equals the one sent become
    // Flag 1. This runs before the DELETE below because it reads UploadChange; after the delete, a
    // sent number such as 3 would be compared with 0 and the row would stay pending.
    statements.append({QStringLiteral("UPDATE ") + table.table + QStringLiteral(" SET Flag = 1 WHERE Flag = :Flag AND ID IN (SELECT ") + id
                           + QStringLiteral(" FROM json_each(:Rows) j WHERE ") + changeNo + QStringLiteral(" = ")
                           + table.changeNoExpression(id) + QLatin1Char(')'),
                       {{QStringLiteral("Flag"), flag}, {QStringLiteral("Rows"), rows}}});
    // Only the exact (ID, ChangeNo) pairs that were sent lose their entry. A number counted up
    // since the read keeps its entry, and the row stays pending.
    statements.append({QStringLiteral("DELETE FROM UploadChange WHERE TabName = '") + table.table + QStringLiteral("' AND (ID, ChangeNo) IN (SELECT ")
                           + id + QStringLiteral(", ") + changeNo + QStringLiteral(" FROM json_each(:Rows) j)"),
                       {{QStringLiteral("Rows"), rows}}});
    // This step runs only on an insert pass and after the first UPDATE, so the rows left at Flag 0
    // are exactly those changed since the read. Moving them to -1 sends their newer values through
    // the update procedure, because head office already holds the row.
    if (flag == 0 && !table.updateProc.isEmpty()) {
        statements.append({QStringLiteral("UPDATE ") + table.table + QStringLiteral(" SET Flag = -1 WHERE Flag = 0 AND ID IN (SELECT ") + id
                               + QStringLiteral(" FROM json_each(:Rows) j)"),
                           {{QStringLiteral("Rows"), rows}}});
    }
    return statements;
}

void runMark(const MarkStatements &statements, const QSqlDatabase &db)
{
    WriteGuard guard(db);
    // commit() is reached only when every statement has returned; an Exec that throws leaves the
    // loop before the commit.
    for (const auto &[sql, params] : statements)
        Exec(sql, params, db);
    guard.commit();
}

// The shop-database side of a batched pass on a second connection and thread: it
// reads the next batch and marks the last one while head office works on the
// current one. Jobs run in the order given; a failed mark is reported by wait().
class LocalPipeline
{
public:
    explicit LocalPipeline(const QSqlDatabase &local)
    {
        // The pipeline opens its own connection to the same database file on its thread; the
        // thread starts at once and waits for jobs.
        m_spec.databaseName = local.databaseName();
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
    ~LocalPipeline()
    {
        {
            QMutexLocker locker(&m_mutex);
            // run() still works off every queued job, the last marks included, before it ends on
            // m_quit, unless a job has already failed.
            m_quit = true;
            m_changed.wakeAll();
        }
        m_thread->wait();
    }

    // Starts reading the batch after last; take() gives it.
    void read(const QString &sql, int flag, qint64 last, int columns)
    {
        // Only one read is in flight at a time: uploadPass() posts the next read only after take()
        // has returned the previous one.
        post([this, sql, flag, last, columns](const QSqlDatabase &db) {
            QList<QVariantList> rows = readBatch(db, sql, flag, last, columns);
            QMutexLocker locker(&m_mutex);
            m_rows = std::move(rows);
            m_haveRows = true;
            m_changed.wakeAll();
        });
    }
    QList<QVariantList> take()
    {
        QMutexLocker locker(&m_mutex);
        // Blocks until a read has finished or any job has failed, so a failed mark also surfaces
        // at the next take().
        while (!m_haveRows && m_error.isEmpty())
            m_changed.wait(&m_mutex);
        if (!m_error.isEmpty())
            throw DbError(m_error);
        // Cleared so that the next take() waits for the next read instead of returning the same
        // rows again.
        m_haveRows = false;
        return std::move(m_rows);
    }
    void mark(const MarkStatements &statements)
    {
        // The statements are captured by value because the job runs later on the pipeline thread.
        post([statements](const QSqlDatabase &db) {
            runMark(statements, db);
            CrashPoint("upload-batch-marked");
        });
    }
    // Waits until every job given has run; throws the first failure.
    void wait()
    {
        QMutexLocker locker(&m_mutex);
        // m_busy covers a job already taken off the queue but still running, so wait() returns
        // only once that job has ended.
        while ((!m_jobs.isEmpty() || m_busy) && m_error.isEmpty())
            m_changed.wait(&m_mutex);
        if (!m_error.isEmpty())
            throw DbError(m_error);
    }

private:
    using Job = std::function<void(const QSqlDatabase &)>;
    void post(Job job)
    {
        QMutexLocker locker(&m_mutex);
        m_jobs.enqueue(std::move(job));
        m_changed.wakeAll();
    }
    void run()
    {
        std::unique_ptr<Db::ThreadConnection> connection;
        try {
            connection = std::make_unique<Db::ThreadConnection>(m_spec);
        } catch (const DbError &error) {
            QMutexLocker locker(&m_mutex);
            m_error = error.text();
            m_changed.wakeAll();
            return;
        }
        QMutexLocker locker(&m_mutex);
        while (true) {
            while (m_jobs.isEmpty() && !m_quit)
                m_changed.wait(&m_mutex);
            // After a failure the remaining jobs are dropped. The loop also ends once quit is
            // asked and the queue is empty.
            if (m_jobs.isEmpty() || !m_error.isEmpty())
                break;
            Job job = m_jobs.dequeue();
            m_busy = true;
            // The mutex is released while the job runs, so post(), take() and wait() on the upload
            // thread are not held up by database work.
            locker.unlock();
            QString failure;
            try {
                job(connection->database());
            } catch (const DbError &error) {
                failure = error.text();
            }
            locker.relock();
            m_busy = false;
            if (!failure.isEmpty())
                m_error = failure;
            m_changed.wakeAll();
        }
    }

    Db::ConnectionSpec m_spec;
    std::unique_ptr<QThread> m_thread;
    QMutex m_mutex;
    QWaitCondition m_changed;
    QQueue<Job> m_jobs;
    bool m_busy = false;
    bool m_quit = false;
    bool m_haveRows = false;
    QList<QVariantList> m_rows;
    QString m_error;
};

} // namespace

// openHeadOffice is a factory that openHeadOffice() calls whenever no usable head-office
// connection is in hand.
Uploader::Uploader(QSqlDatabase local, std::function<QSqlDatabase()> openHeadOffice, QString storeNumber, Hooks hooks)
    : m_local(std::move(local)), m_open(std::move(openHeadOffice)), m_store(std::move(storeNumber)), m_hooks(std::move(hooks))
{
}

bool Uploader::IsConnectionFailure(const QSqlError &error)
{
    const QString state = error.nativeErrorCode();
    // An empty SQLSTATE means no answer came from the server. Class 08 is PostgreSQL's connection
    // exception and 57P is its operator intervention, such as a server shutdown.
    return state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
}

bool Uploader::IsUniqueViolation(const QSqlError &error)
{
    // SQLSTATE 23505 is PostgreSQL's unique_violation, which means the row is already at head
    // office.
    return error.nativeErrorCode() == QLatin1String("23505");
}

void Uploader::status(const QString &text)
{
    if (m_hooks.status)
        m_hooks.status(text);
}

bool Uploader::restRequested() const
{
    // Without a hook, no rest is ever requested.
    return m_hooks.restRequested && m_hooks.restRequested();
}

void Uploader::checkpoint()
{
    if (m_hooks.checkpoint)
        m_hooks.checkpoint();
}

bool Uploader::headOfficeStep(const std::function<bool()> &step)
{
    // Cleared so that a connection error from an earlier step cannot suppress the check below.
    m_connectionError.clear();
    const bool done = step();
    // The link is probed only when the step failed, nothing has yet recorded a connection error,
    // and a head-office handle exists.
    if (!done && m_connectionError.isEmpty() && m_head.isValid()) {
        // A statement failed: for want of head office when the connection broke with it.
        const QString lost = HeadOfficeLink::LostConnectionReason(m_head);
        if (!lost.isEmpty()) {
            qCWarning(lcChain).noquote() << "head office:" << lost;
            SyncHealth::RecordError(QStringLiteral("*"), lost);
            m_connectionError = lost;
            closeHeadOffice();
        }
    }
    return done;
}

bool Uploader::openHeadOffice(const QString &failureText)
{
    // Both probes go back to unknown (-1) on each step, so a newly opened or kept connection asks
    // head office again about the batch and clash functions.
    m_batchKnown = -1;
    m_clashesKnown = -1;
    // The connection in hand serves every step until it breaks.
    m_headKept = m_head.isOpen() && HeadOfficeLink::LostConnectionReason(m_head).isEmpty();
    if (m_headKept)
        return true;
    // Any stale handle is closed, and its cached statements forgotten, before a fresh connection
    // is opened.
    closeHeadOffice();
    try {
        m_head = m_open();
        return true;
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "head office:" << error.text();
        SyncHealth::RecordError(QStringLiteral("*"), error.text());
        // Recorded so that headOfficeStep() does not probe a connection that never opened.
        m_connectionError = error.text();
        status(failureText);
        return false;
    }
}

void Uploader::closeHeadOffice()
{
    if (!m_head.isValid())
        return;
    // The connection's cached statements are dropped before it closes, so none of them outlives
    // the connection.
    Db::StatementCache::forget(m_head.connectionName());
    m_head.close();
    // Reset to an invalid handle, so m_head.isValid() is false until the next open.
    m_head = QSqlDatabase();
}

qint64 Uploader::PendingCount(const QSqlDatabase &local, const UploadTable &table)
{
    // Counts rows under pendingCondition(), so tables with an update procedure also count their
    // Flag -1 rows.
    return ScalarValue(QStringLiteral("SELECT COUNT(ID) FROM ") + table.table + QStringLiteral(" WHERE ")
                           + table.pendingCondition(),
                       {}, local)
        .toLongLong();
}

qint64 Uploader::PendingDeletions(const QSqlDatabase &local)
{
    return ScalarValue(QStringLiteral("SELECT COUNT(ID) FROM DeleteRecord"), {}, local).toLongLong();
}

bool Uploader::AnythingPending()
{
    // Stops at the first table with pending rows. A stop request makes the result false.
    for (const UploadTable &table : UploadTables::all()) {
        if (stopped())
            return false;
        if (PendingCount(m_local, table) > 0)
            return true;
    }
    return !stopped() && PendingDeletions(m_local) > 0;
}

bool Uploader::FullUpload()
{
    return headOfficeStep([this] { return fullUpload(); });
}

bool Uploader::fullUpload()
{
    // A re-upload in hand (from before a restart) is finished first: an upload
    // before head office dropped the store's rows would be dropped with them.
    try {
        // ReUploadReset() opens head office itself, so the connection below may already be in hand
        // and kept.
        if (ReUploadPending(m_local) && !ReUploadReset())
            return false;
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "re-upload:" << error.text();
        status(QStringLiteral("数据同步过程中发生错误~"));
        return false;
    }
    if (!openHeadOffice(NoConnectionText))
        return false;
    try {
        // rows counts the DianPuList lines for this store; exactly one, with Flag 1, lets the
        // upload go on.
        int rows = 0;
        int flag = 0;
        // The first statement on a kept connection finds it broken when head office or the
        // network ended it while it rested: read-only, it is asked again on a new one.
        for (bool again = m_headKept; true; again = false) {
            try {
                SqlQuery store(m_head);
                store.prepare(QStringLiteral("SELECT Flag FROM DianPuList WHERE DianPuBianHao = :DianPuBianHao"))
                    .bind(QStringLiteral(":DianPuBianHao"), m_store)
                    .exec();
                while (store.next()) {
                    ++rows;
                    flag = store.value(0).toInt();
                }
                break;
            } catch (const DbError &) {
                if (!again || HeadOfficeLink::LostConnectionReason(m_head).isEmpty())
                    throw;
            }
            // Reached only when the catch did not rethrow: the kept connection had died, so the
            // same read-only query is tried once on a fresh one.
            closeHeadOffice();
            if (!openHeadOffice(NoConnectionText))
                return false;
        }
        if (rows != 1) {
            status(QStringLiteral("没有查到相关信息，如果需要请先提交申请~"));
            return false;
        }
        if (flag != 1) {
            status(QStringLiteral("请申请总部开通~"));
            return false;
        }
        for (const UploadTable &table : UploadTables::all()) {
            checkpoint();
            // A stop ends the run as a success. The rows not reached stay pending for the next
            // run.
            if (stopped())
                return true;
            if (!uploadTable(table))
                return false;
        }
        checkpoint();
        if (stopped())
            return true;
        // Deletions go after every table, once all the row passes have finished.
        if (!uploadDeletions())
            return false;
        status(QStringLiteral("数据同步完成~"));
        return true;
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "upload:" << error.text();
        status(QStringLiteral("数据同步过程中发生错误~"));
        return false;
    }
}

bool Uploader::batchAvailable()
{
    // PerRow never batches. Batched always does and, unlike Auto, never falls back to single rows.
    if (m_mode == Mode::PerRow)
        return false;
    if (m_mode == Mode::Batched)
        return true;
    // Auto: batches until head office answers that it has no batch function.
    return m_batchKnown != 0;
}

// The parameter names of a head-office function (empty when it does not exist).
QStringList Uploader::serverParams(const QString &proc)
{
    SqlQuery query(m_head);
    // Looks the function up in pg_proc by its lower-cased name. Each overload adds its argument
    // names to the list, and a function with no named arguments adds none.
    query.prepare(QStringLiteral("SELECT array_to_string(proargnames, ',') FROM pg_proc WHERE proname = :name"))
        .bind(QStringLiteral(":name"), HeadOfficeName(proc))
        .exec();
    QStringList names;
    while (query.next())
        names += query.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    return names;
}

bool Uploader::uploadTable(const UploadTable &table)
{
    // Clashing IDs are collected across both passes of the table and reported once at the end.
    m_clashIds.clear();
    try {
        if (!uploadPass(table, false))
            return false;
        if (!table.doneText.isEmpty())
            status(table.doneText);
        // The update pass runs only for tables with an update procedure and only when no stop was
        // asked after the insert pass.
        if (!table.updateProc.isEmpty() && !stopped() && !uploadPass(table, true))
            return false;
        if (!m_clashIds.isEmpty()) {
            // Never passed over in silence: the rows stay pending and are named.
            std::sort(m_clashIds.begin(), m_clashIds.end());
            const QString text = ClashText(m_clashIds);
            qCWarning(lcChain).noquote() << "upload:" << table.table + QStringLiteral(": ") + text;
            SyncHealth::RecordError(table.table, text);
        } else if (!stopped()) {
            SyncHealth::RecordSuccess(table.table);
        }
        return true;
    } catch (const HeadOfficeTooOld &error) {
        qCWarning(lcChain).noquote() << "upload:" << table.table + QStringLiteral(": ") + error.text();
        SyncHealth::RecordError(table.table, QString::fromUtf8(HeadOfficeTooOldText) + QLatin1Char(' ') + error.text());
        status(QString::fromUtf8(HeadOfficeTooOldText));
        return false;
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "upload:" << table.table + QStringLiteral(": ") + error.text();
        SyncHealth::RecordError(table.table, error.text());
        status(table.errorText);
        return false;
    }
}

bool Uploader::uploadPass(const UploadTable &table, bool update)
{
    // Insert passes send Flag 0 rows and update passes send Flag -1 rows. total counts exactly
    // that flag, for the progress texts.
    const int flag = update ? -1 : 0;
    const qint64 total = ScalarValue(QStringLiteral("SELECT COUNT(ID) FROM ") + table.table
                                         + QStringLiteral(" WHERE Flag = :Flag"),
                                     {{QStringLiteral("Flag"), flag}}, m_local)
                             .toLongLong();
    // With nothing to send, no status text is shown and head office is not asked.
    if (total == 0)
        return true;
    status(update ? table.updateStartText : table.startText);
    const QString prefix = update ? table.updateProgressPrefix : table.progressPrefix;
    bool batched = batchAvailable();
    const QString proc = update ? table.updateProc : table.insertProc;
    const QStringList params = update ? table.updateParams() : table.insertParams();

    SqlQuery call(m_head);
    if (batched) {
        try {
            call.prepare(BatchCallSql);
        } catch (const DbError &) {
            // A head office without the batch function gets one call per row; any
            // other failure is one.
            if (m_mode != Mode::Auto || !isUndefinedFunction(call.lastError()))
                throw;
            // This holds until the next openHeadOffice(), so later passes on this connection go
            // straight to per-row calls.
            m_batchKnown = 0;
            batched = false;
        }
    }
    if (!batched) {
        // Every protocol parameter, in lower case, must appear among the procedure's argument
        // names, or the pass fails before any row is sent.
        const QStringList known = serverParams(proc);
        for (const QString &param : params) {
            if (!known.contains(HeadOfficeName(param)))
                throw DbError(QStringLiteral("head office has no function %1 with parameter %2").arg(HeadOfficeName(proc), HeadOfficeName(param)));
        }
        call.prepare(callSql(proc, params));
    }

    // The values with the row's change number, read in one statement.
    const QString select = QStringLiteral("SELECT ") + table.selectList() + QStringLiteral(", ") + table.changeNoExpression()
                           + QStringLiteral(" FROM ") + table.table
                           + QStringLiteral(" r WHERE r.Flag = :Flag AND r.ID > :Last ORDER BY r.ID LIMIT ")
                           + QString::number(m_batchSize);
    // Starting below every ID makes the first read begin at the lowest pending row.
    qint64 last = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    // For RiZhi, with two columns, a row is [ID, MiaoShu, CreateDt, change number]: changeNoColumn
    // is 3 and columns is 4.
    const int changeNoColumn = table.columns.size() + 1;
    const int columns = table.columns.size() + 2;
    // Gives the JSON pair that markStatements() expects, for example "[42,3]" for ID 42 at change
    // number 3.
    auto sentRow = [changeNoColumn](const QVariantList &row) -> QString {
        return QLatin1Char('[') + QString::number(row.at(0).toLongLong()) + QLatin1Char(',')
               + QString::number(row.at(changeNoColumn).toLongLong()) + QLatin1Char(']');
    };
    if (batched) {
        const QString columnNames = batchColumns(table);
        // The pipeline is destroyed on every return or throw from the pass, and its destructor
        // first runs out the queued marks.
        LocalPipeline local(m_local);
        local.read(select, flag, last, columns);
        while (true) {
            const QList<QVariantList> rows = local.take();
            if (rows.isEmpty())
                break;
            // The cursor moves to the batch's last ID before the next read is posted, so the two
            // batches never overlap.
            last = rows.constLast().at(0).toLongLong();
            local.read(select, flag, last, columns);   // the next batch, while head office works
            QString json;
            json.reserve(rows.size() * 256);
            json += QLatin1Char('[');
            for (const QVariantList &row : rows)
                appendRowJson(json, table, row);
            json += QLatin1Char(']');
            // All five values are bound anew for each batch; :upd tells head office which pass is
            // sending.
            call.bind(QStringLiteral(":tab"), table.table.toLower())
                .bind(QStringLiteral(":store"), m_store)
                .bind(QStringLiteral(":rows"), json)
                .bind(QStringLiteral(":upd"), update)
                .bind(QStringLiteral(":cols"), columnNames);
            QSet<qint64> clashing;
            try {
                try {
                    call.exec();
                } catch (const DbError &failure) {
                    const QSqlError error = call.lastError();
                    // The fallback is taken only on the first batch in Auto mode. local.wait()
                    // lets the pending read finish, and with m_batchKnown 0 the recursive call
                    // runs the whole pass per row on the main connection.
                    if (m_mode == Mode::Auto && isUndefinedFunction(error) && done == 0) {
                        // Head office has no batch function (found on the first call):
                        // nothing of this pass was taken, it goes again one row per call.
                        local.wait();
                        m_batchKnown = 0;
                        return uploadPass(table, update);
                    }
                    if (isUndefinedColumn(error))
                        throw HeadOfficeTooOld(failure.text());
                    throw;
                }
                // Rows left out of an insert batch are there already: the same rows sent
                // before (a lost reply or mark), or other rows under IDs used again.
                if (!update && call.next() && call.value(0).toLongLong() < rows.size())
                    clashing = clashes(table, json);
            } catch (const DbError &) {
                // Marks already posted for earlier batches still run to completion before the
                // error leaves the pass.
                local.wait();   // the batches head office confirmed are marked all the same
                throw;
            }
            CrashPoint("upload-batch-sent");
            QString ids = QStringLiteral("[");
            // Clashing rows are left out of the mark, so they stay pending and are named by
            // uploadTable().
            for (const QVariantList &row : rows) {
                if (clashing.contains(row.at(0).toLongLong()))
                    continue;
                if (ids.size() > 1)
                    ids += QLatin1Char(',');
                ids += sentRow(row);
            }
            if (m_hooks.sent)
                m_hooks.sent(table.table);
            // Head office has the batch: the mark follows on the other connection.
            local.mark(markStatements(table, flag, ids + QLatin1Char(']')));
            // done counts clashing rows too, so the progress reaches total even when some rows
            // stay pending.
            done += rows.size();
            status(progress(prefix, total, done));
            if (restRequested() || stopped()) {
                // Marks are waited for before the checkpoint, so the checkpoint happens with this
                // pass's marks already committed.
                local.wait();
                checkpoint();
                if (stopped())
                    return true;
            }
        }
        local.wait();
        return true;
    }
    while (true) {
        // The per-row path reads on the main shop connection, with no second thread.
        const QList<QVariantList> rows = readBatch(m_local, select, flag, last, columns);
        if (rows.isEmpty())
            break;
        last = rows.constLast().at(0).toLongLong();

        for (const QVariantList &row : std::as_const(rows)) {
            const qint64 id = row.at(0).toLongLong();
            // Placeholder names are lower case to match callSql(): for example ":name_3" on an
            // insert pass and ":name_5" on an update pass.
            call.bind(QStringLiteral(":id_1"), id).bind(QStringLiteral(":dianpubianhao_2"), m_store);
            int first = 3;
            if (update) {
                call.bind(QStringLiteral(":id_3"), id).bind(QStringLiteral(":dianpubianhao_4"), m_store);
                first = 5;
            }
            for (int i = 0; i < table.columns.size(); ++i) {
                const QString &column = table.columns.at(i);
                call.bind(QLatin1Char(':') + column.toLower() + QLatin1Char('_') + QString::number(first + i),
                          wireValue(table, column, row.at(i + 1)));
            }
            // A unique violation means the ID already exists at head office. A clash leaves the
            // row pending and moves on; when no clash is reported, the row falls through and is
            // marked as uploaded.
            if (!call.tryExec()) {
                const QSqlError error = call.lastError();
                if (!IsUniqueViolation(error))
                    throw DbError(driverText(error));
                QString json(QLatin1Char('['));
                appendRowJson(json, table, row);
                if (!clashes(table, json + QLatin1Char(']')).isEmpty()) {
                    // A clashing row counts toward the progress but is not marked.
                    ++done;
                    checkpoint();
                    if (stopped())
                        return true;
                    continue;
                }
            }
            if (m_hooks.sent)
                m_hooks.sent(table.table);
            // Each row is marked in its own write on the main connection, right after head office
            // has taken it.
            runMark(markStatements(table, flag, QLatin1Char('[') + sentRow(row) + QLatin1Char(']')), m_local);
            ++done;
            status(progress(prefix, total, done));
            checkpoint();
            if (stopped())
                return true;
        }
    }
    return true;
}

QSet<qint64> Uploader::clashes(const UploadTable &table, const QString &rows)
{
    QSet<qint64> ids;
    // m_clashesKnown is -1 when unknown, 0 after head office answered undefined function, and 1
    // once the function has worked on this connection.
    if (m_clashesKnown == 0)
        return ids;   // an older head office: rows already there count as uploaded
    SqlQuery query(m_head);
    try {
        query.prepare(QStringLiteral("SELECT upload_clashes(:tab, :store, :rows, CAST(:cols AS text[]))"))
            .bind(QStringLiteral(":tab"), table.table.toLower())
            .bind(QStringLiteral(":store"), m_store)
            .bind(QStringLiteral(":rows"), rows)
            .bind(QStringLiteral(":cols"), batchColumns(table))
            .exec();
    } catch (const DbError &) {
        if (!isUndefinedFunction(query.lastError()))
            throw;
        m_clashesKnown = 0;
        return ids;
    }
    m_clashesKnown = 1;
    // Each returned ID is one clash. m_clashIds keeps each ID once across the calls made for the
    // table.
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        ids.insert(id);
        if (!m_clashIds.contains(id))
            m_clashIds.append(id);
    }
    return ids;
}

QString Uploader::ClashText(const QList<qint64> &ids)
{
    // At most 20 IDs are listed; with 25 clashes the text names 20 and adds "等25条".
    constexpr int shown = 20;
    QStringList numbers;
    for (int i = 0; i < ids.size() && i < shown; ++i)
        numbers << QString::number(ids.at(i));
    // The IDs first: the window's column shows the start of the text.
    QString text = QStringLiteral("ID ") + numbers.join(QStringLiteral("、"));
    if (ids.size() > shown)
        text += QStringLiteral(" 等%1条").arg(ids.size());
    return text + QStringLiteral("：总部已有同ID而内容不同的记录，未上传");
}

bool Uploader::uploadDeletions()
{
    try {
        const qint64 total = PendingDeletions(m_local);
        if (total == 0)
            return true;
        status(QStringLiteral("开始传输删除过的数据"));
        SqlQuery call(m_head);
        call.prepare(QStringLiteral("SELECT deletebyids(tab => :tab, dianpubianhao => :dianpubianhao, ids => :ids)"));
        qint64 last = std::numeric_limits<qint64>::min();
        qint64 done = 0;
        while (true) {
            QList<std::tuple<qint64, QString, QString>> rows;
            {
                SqlQuery read(m_local);
                // Deletions are read in pages of m_batchSize in ID order, with :Last as an
                // exclusive cursor, as in readBatch().
                read.prepare(QStringLiteral("SELECT ID, TabName, IDs FROM DeleteRecord WHERE ID > :Last ORDER BY ID LIMIT ")
                             + QString::number(m_batchSize))
                    .bind(QStringLiteral(":Last"), last)
                    .exec();
                while (read.next())
                    rows.append({read.value(0).toLongLong(), read.value(1).toString(), read.value(2).toString()});
            }
            if (rows.isEmpty())
                break;
            last = std::get<0>(rows.constLast());
            for (const auto &[id, tab, idsText] : std::as_const(rows)) {
                QString ids = idsText;
                // A trailing comma in the stored list is dropped, so "3,5,7," is sent as "3,5,7".
                if (ids.endsWith(QLatin1Char(',')))
                    ids.chop(1);
                call.bind(QStringLiteral(":tab"), tab).bind(QStringLiteral(":dianpubianhao"), m_store).bind(QStringLiteral(":ids"), ids);
                if (!call.tryExec()) {
                    const QSqlError error = call.lastError();
                    // Head office's refusal of a deletion is passed over; a lost
                    // connection is not: the deletion stays to be sent again.
                    if (IsConnectionFailure(error))
                        throw DbError(driverText(error));
                    qCWarning(lcChain).noquote() << "deleteByIDs:"
                        << tab + QStringLiteral(" ") + ids + QStringLiteral(": ") + driverText(error);
                }
                // Each DeleteRecord row is removed in its own write once head office has answered,
                // or refused with anything other than a lost connection.
                WriteGuard guard(m_local);
                Exec(QStringLiteral("DELETE FROM DeleteRecord WHERE ID = :ID"), {{QStringLiteral("ID"), id}}, m_local);
                guard.commit();
                ++done;
                status(progress(QStringLiteral("正在传输删除过的数据，共"), total, done));
                checkpoint();
                if (stopped())
                    return true;
            }
        }
        status(QStringLiteral("删除过的数据传输完成"));
        SyncHealth::RecordSuccess(QStringLiteral("DeleteRecord"));
        return true;
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "upload:" << QStringLiteral("DeleteRecord: ") + error.text();
        SyncHealth::RecordError(QStringLiteral("DeleteRecord"), error.text());
        status(QStringLiteral("删除过的数据传输过程中发生错误~"));
        return false;
    }
}

namespace {

// The re-upload in hand: its step in a shop-wide setting ("1" requested, "2" every
// local row pending again, head office still to drop the store's rows; none: no re-upload).
const QString ReUploadSetting = QStringLiteral("ReUploadStage");
const QString ReUploadRequestedStage = QStringLiteral("1");
const QString ReUploadLocalResetStage = QStringLiteral("2");

QString reUploadStage(const QSqlDatabase &local)
{
    // Only the shop-wide row (UID -1) with a non-empty value counts as a stage.
    return ScalarValue(QStringLiteral("SELECT CValue FROM Config WHERE CName = :CName AND UID = -1 AND CValue <> '' LIMIT 1"),
                       {{QStringLiteral("CName"), ReUploadSetting}}, local)
        .toString();
}

// Inside the caller's write.
void setReUploadStage(const QSqlDatabase &local, const QString &stage)
{
    Exec(QStringLiteral("DELETE FROM Config WHERE CName = :CName AND UID = -1"), {{QStringLiteral("CName"), ReUploadSetting}}, local);
    // The delete followed by an optional insert leaves at most one stage row; an empty stage
    // leaves none.
    if (!stage.isEmpty())
        Exec(QStringLiteral("INSERT INTO Config(CName, CValue, UID) VALUES (:CName, :CValue, -1)"),
             {{QStringLiteral("CName"), ReUploadSetting}, {QStringLiteral("CValue"), stage}}, local);
}

} // namespace

void Uploader::RequestReUpload(const QSqlDatabase &local)
{
    // The stage is read and written inside the same write, so two requests cannot interleave
    // between the check and the update.
    WriteGuard guard(local);
    // A re-upload whose local step is done only needs head office's part again.
    if (reUploadStage(local) != ReUploadLocalResetStage)
        setReUploadStage(local, ReUploadRequestedStage);
    guard.commit();
}

bool Uploader::ReUploadPending(const QSqlDatabase &local)
{
    return !reUploadStage(local).isEmpty();
}

bool Uploader::ReUploadReset()
{
    return headOfficeStep([this] { return reUploadReset(); });
}

bool Uploader::reUploadReset()
{
    try {
        // Any stage other than 2, an empty one included, runs the local reset first.
        if (reUploadStage(m_local) != ReUploadLocalResetStage) {
            // Every row pending again and the step recorded, in one write.
            WriteGuard guard(m_local);
            // Every reset table goes back to Flag 0, so its rows are sent again as inserts.
            // Pending deletions and change numbers are dropped along with them.
            for (const QString &table : UploadTables::resetTables())
                Exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Flag = 0"), {}, m_local);
            Exec(QStringLiteral("DELETE FROM DeleteRecord"), {}, m_local);
            Exec(QStringLiteral("DELETE FROM UploadChange"), {}, m_local);
            // Stage 2 is stored in the same write as the reset, so after a restart only head
            // office's part remains.
            setReUploadStage(m_local, ReUploadLocalResetStage);
            guard.commit();
            CrashPoint("reupload-local-reset");
        }
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "re-upload:" << error.text();
        SyncHealth::RecordError(QStringLiteral("*"), error.text());
        status(QStringLiteral("数据同步过程中发生错误~"));
        return false;
    }
    if (!openHeadOffice(NoConnectionResetText))
        return false;
    try {
        // The presence of deleteall is checked first, so a head office without it fails before
        // anything is called.
        if (serverParams(QStringLiteral("deleteAll")).isEmpty())
            throw DbError(QStringLiteral("head office has no function deleteall"));
        // Harmless to repeat: nothing of the store is uploaded before the request is cleared.
        SqlQuery(m_head)
            .prepare(QStringLiteral("SELECT deleteall(dianpubianhao => :dianpubianhao)"))
            .bind(QStringLiteral(":dianpubianhao"), m_store)
            .exec();
        CrashPoint("reupload-head-office-cleared");
        // The stage is cleared only after deleteall has returned. A failure in between leaves
        // stage 2, so fullUpload() repeats head office's part before uploading anything.
        WriteGuard guard(m_local);
        setReUploadStage(m_local, QString());
        guard.commit();
        return true;
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "re-upload:" << error.text();
        SyncHealth::RecordError(QStringLiteral("*"), error.text());
        return false;
    }
}

bool Uploader::UploadPeiHuo()
{
    return headOfficeStep([this] { return uploadPeiHuo(); });
}

bool Uploader::uploadPeiHuo()
{
    if (!openHeadOffice(NoConnectionResetText))
        return false;
    try {
        // Only Flag 0 lines are sent; when there are none, no status text appears.
        const qint64 total = ScalarValue(QStringLiteral("SELECT COUNT(ID) FROM PeiHuo WHERE Flag = 0"), {}, m_local).toLongLong();
        if (total == 0)
            return true;
        status(QStringLiteral("开始传输配货申请"));
        const auto params = UploadTables::peiHuoParams();
        QStringList names;
        for (const auto &param : params)
            names << param.first;
        const QStringList known = serverParams(UploadTables::peiHuoProc());
        // Every parameter, in lower case, must be one of insert_peihuo_1's argument names before
        // any line is sent.
        for (const QString &name : std::as_const(names)) {
            if (!known.contains(HeadOfficeName(name)))
                throw DbError(QStringLiteral("head office has no parameter %1 of insert_peihuo_1").arg(HeadOfficeName(name)));
        }
        SqlQuery call(m_head);
        call.prepare(callSql(UploadTables::peiHuoProc(), names));
        qint64 done = 0;
        qint64 last = std::numeric_limits<qint64>::min();
        while (true) {
            SqlQuery read(m_local);
            read.prepare(QStringLiteral("SELECT * FROM PeiHuo WHERE Flag = 0 AND ID > :Last ORDER BY ID LIMIT ")
                         + QString::number(m_batchSize))
                .bind(QStringLiteral(":Last"), last)
                .exec();
            QList<QSqlRecord> rows;
            while (read.next())
                rows << read.raw().record();
            if (rows.isEmpty())
                break;
            last = rows.constLast().value(QStringLiteral("ID")).toLongLong();
            for (const QSqlRecord &row : std::as_const(rows)) {
                for (const auto &[param, column] : params) {
                    QVariant value;
                    // The store number and Flag_9 are fixed values; every other parameter takes
                    // the row's value for the column paired with it.
                    if (param == QLatin1String("DianPuBianHao_2"))
                        value = m_store;
                    else if (param == QLatin1String("Flag_9"))
                        value = 0;
                    else
                        value = row.value(column);
                    // An empty or blank CreateDt is sent as null.
                    if (param == QLatin1String("CreateDt_8") && value.toString().trimmed().isEmpty())
                        value = QVariant();
                    call.bind(QLatin1Char(':') + HeadOfficeName(param), value);
                }
                if (!call.tryExec()) {
                    const QSqlError error = call.lastError();
                    // A unique violation means head office already has the line, and it is marked
                    // as sent.
                    if (!IsUniqueViolation(error))
                        throw DbError(driverText(error));
                }
                if (m_hooks.sent)
                    m_hooks.sent(QStringLiteral("PeiHuo"));
                // Head office has the line with the quantity read. A quantity added to
                // the line meanwhile becomes a line of its own, still to be sent: the
                // line marked keeps what head office has, nothing is lost or doubled.
                const QVariantMap line{{QStringLiteral("ID"), row.value(QStringLiteral("ID"))},
                                       {QStringLiteral("Sent"), row.value(QStringLiteral("ShuLiang"))}};
                WriteGuard guard(m_local);
                // Example: 5 was read and sent but ShuLiang is now 8, so a new Flag 0 line of 3 is
                // inserted and the marked line is set back to 5. Rounding to 6 places keeps
                // floating-point residue from creating a line. Both statements require Flag 0, so
                // running them again after the commit changes nothing.
                Exec(QStringLiteral("INSERT INTO PeiHuo(PeiHuoBianHao, Name, BianHao, ShuLiang, DanWei, UName, CreateDt, Flag) "
                                    "SELECT PeiHuoBianHao, Name, BianHao, round(ShuLiang - :Sent, 6), DanWei, UName, CreateDt, 0 "
                                    "FROM PeiHuo WHERE ID = :ID AND Flag = 0 AND round(ShuLiang - :Sent, 6) <> 0"),
                     line, m_local);
                Exec(QStringLiteral("UPDATE PeiHuo SET Flag = 1, ShuLiang = :Sent WHERE Flag = 0 AND ID = :ID"), line, m_local);
                guard.commit();
                ++done;
                status(progress(QStringLiteral("正在传输配货数据，共"), total, done));
                checkpoint();
                if (stopped())
                    return true;
            }
        }
        SyncHealth::RecordSuccess(QStringLiteral("PeiHuo"));
        return true;
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "replenishment upload:" << error.text();
        SyncHealth::RecordError(QStringLiteral("PeiHuo"), error.text());
        return false;
    }
}
