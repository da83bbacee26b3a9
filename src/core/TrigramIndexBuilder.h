#pragma once

#include "Database.h"
#include "TrigramIndex.h"

#include <QThread>

#include <atomic>

// Builds a TrigramIndex on a worker thread with its own connection, so that the
// first search on a large database that lacks the index never freezes a window:
// searches scan meanwhile, and use the index once it is built. Reports through
// queued signals only; cancel() (and the destructor) roll the build back.
class TrigramIndexBuilder : public QThread
{
    Q_OBJECT

public:
    TrigramIndexBuilder(TrigramIndex index, Db::ConnectionSpec spec, QObject *parent = nullptr);
    ~TrigramIndexBuilder() override;   // cancels and waits

    void cancel() { m_cancel = true; }

signals:
    void progress(int percent);
    // built: the index is committed. error: the database's text when the build failed.
    void done(bool built, const QString &error);

protected:
    void run() override;

private:
    TrigramIndex m_index;
    Db::ConnectionSpec m_spec;
    std::atomic_bool m_cancel{false};
};
