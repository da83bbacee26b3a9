#pragma once

#include "UploadTables.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// The status when head office lacks a column the store uploads (its program is
// newer than head office's tables): the table's rows stay pending.
inline constexpr auto HeadOfficeTooOldText = "总部数据库缺少本店上传的字段，请先升级总部数据库~";

// Sends a store's pending rows to head office over two connections it is given (the
// shop database and the head office), on the thread that owns them. Widget-free and
// synchronous: the upload thread runs it in a loop, tests and benchmarks call it
// directly. Every step returns false on failure with the status text already set.
//
// Exactly once: a row is marked uploaded (Flag 1) only after head office has it, and
// only when it has not changed since it was read (its change number, kept by the
// shop database's triggers, is still the one read with the values sent); a row
// changed meanwhile stays pending (a new row changed after its insert was sent
// becomes an update). A row head office already has counts as uploaded (insert:
// unique violation, or skipped by the batch); updates overwrite. So a lost reply or a
// lost local mark only means the row is sent again, never that it is doubled or lost.
class Uploader
{
public:
    enum class Mode {
        Auto,     // batches; one call per row when head office has no batch function (upload_batch)
        Batched,
        PerRow,
    };

    struct Hooks
    {
        std::function<void(const QString &)> status;   // status line texts
        std::function<bool()> stopRequested;            // checked after every row or batch
        std::function<void()> checkpoint;               // a safe point (suspension waits here)
        std::function<bool()> restRequested;            // true while a suspension waits for a safe point
        std::function<void(const QString &)> sent;      // head office took a batch or row of the table, not yet marked
    };

    // openHeadOffice returns an open head-office connection or throws DbError. The
    // uploader keeps the connection for every later step and asks for one again only
    // when it has none or finds the one it has broken (it closes that one first).
    Uploader(QSqlDatabase local, std::function<QSqlDatabase()> openHeadOffice, QString storeNumber, Hooks hooks);

    void setMode(Mode mode) { m_mode = mode; }
    void setBatchSize(int rows) { m_batchSize = rows; }

    // The full upload: connection, store check at head office, every table in
    // order, then the deletions.
    bool FullUpload();
    // A re-upload is kept in the shop database (a shop-wide setting) from its request
    // until head office has dropped the store's rows, so a restart finishes it.
    // RequestReUpload stores the request (one write).
    static void RequestReUpload(const QSqlDatabase &local);
    static bool ReUploadPending(const QSqlDatabase &local);
    // Finishes the re-upload in hand (starts one when none is): first every local row
    // becomes pending again, in one write that also records that step; then head office
    // drops the store's rows; then the request is cleared. Nothing is uploaded between
    // (a full upload finishes a re-upload in hand first), so head office never loses a
    // row the store counts as uploaded.
    bool ReUploadReset();
    // Replenishment requests not yet sent (no store check).
    bool UploadPeiHuo();

    // Rows the next full upload would send (what is counted is what is sent).
    static qint64 PendingCount(const QSqlDatabase &local, const UploadTable &table);
    static qint64 PendingDeletions(const QSqlDatabase &local);
    // True when some table or deletion is pending; stops early when stopRequested.
    bool AnythingPending();

    // Errors head office reports with an SQLSTATE are answers; no SQLSTATE, class 08
    // (connection) or 57P (server shutting down, backend terminated) mean the
    // connection is gone.
    static bool IsConnectionFailure(const QSqlError &error);
    static bool IsUniqueViolation(const QSqlError &error);

    bool stopped() const { return m_hooks.stopRequested && m_hooks.stopRequested(); }

    // Why the last step failed when it failed for want of head office: the connection
    // could not be opened or broke (head office restarted, the network dropped it);
    // empty when it succeeded or head office answered with an error. The next step
    // opens a connection again.
    QString connectionError() const { return m_connectionError; }

    // What sync health shows for a table whose rows clash with other rows at head
    // office (same store and ID, other values): they stay pending, named by ID.
    static QString ClashText(const QList<qint64> &ids);

private:
    bool headOfficeStep(const std::function<bool()> &step);
    bool fullUpload();
    bool reUploadReset();
    bool uploadPeiHuo();
    bool openHeadOffice(const QString &failureText);
    void closeHeadOffice();
    bool uploadTable(const UploadTable &table);
    bool uploadPass(const UploadTable &table, bool update);
    bool uploadDeletions();
    bool batchAvailable();
    // The IDs of rows (the text of an array of rows) head office holds with other values.
    QSet<qint64> clashes(const UploadTable &table, const QString &rows);
    QStringList serverParams(const QString &proc);
    void status(const QString &text);
    void checkpoint();
    bool restRequested() const;

    QSqlDatabase m_local;
    std::function<QSqlDatabase()> m_open;
    QSqlDatabase m_head;
    bool m_headKept = false;   // m_head served an earlier step
    QString m_connectionError;
    QString m_store;
    Hooks m_hooks;
    Mode m_mode = Mode::Auto;
    int m_batchSize = 1000;
    int m_batchKnown = -1;   // -1 not asked yet, 0 no, 1 yes
    int m_clashesKnown = -1;   // whether head office offers upload_clashes, as m_batchKnown
    QList<qint64> m_clashIds;  // of the table in hand
};
