/*
 * Runs TrigramIndex::build on a worker thread with its own connection and reports progress and the
 * outcome through signals. Cancelling sets a flag that the progress callback reads, so the build
 * stops before its next chunk.
 */
#include "TrigramIndexBuilder.h"
#include "Logging.h"

TrigramIndexBuilder::TrigramIndexBuilder(TrigramIndex index, Db::ConnectionSpec spec, QObject *parent)
    : QThread(parent), m_index(std::move(index)), m_spec(std::move(spec))
{
}

TrigramIndexBuilder::~TrigramIndexBuilder()
{
    // The destructor cancels before waiting; otherwise it would block until the whole build
    // finished.
    cancel();
    wait();
}

void TrigramIndexBuilder::run()
{
    bool built = false;
    QString error;
    try {
        Db::ThreadConnection connection(m_spec);
        built = m_index.build(connection.database(), [this](int percent) {
            emit progress(percent);
            return !m_cancel.load();
        });
    } catch (const DbError &failure) {
        error = failure.text();
        qCWarning(lcDb).noquote() << "building a search index:" << error;
    } catch (const std::exception &failure) {
        error = QString::fromLocal8Bit(failure.what());
        qCWarning(lcDb).noquote() << "building a search index:" << error;
    }
    emit done(built, error);
}
