/*
 * Stores named secrets either in the OS keyring through QtKeychain or in one file per key under
 * the application config folder. keyringWanted picks the backend from SetBackend's choice or, in
 * Auto, from whether a D-Bus session bus address is set. runJob drives each asynchronous keychain
 * job to its end in a local event loop, so Write, Read and Remove all block until they have an
 * answer. In Auto a failed keyring job falls back to the file; with Keyring chosen, it does not.
 */
#include "SecretStore.h"

#include "Database.h"
#include "Logging.h"
#include "WholeDatabase.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <sys/stat.h>

namespace SecretStore {

namespace {

// The service name under which every key of this program is kept in the keyring.
const QString Service = QStringLiteral("CorvaneManager");
// One choice for the whole process; SetBackend replaces it, and Auto is the default.
Backend chosen = Backend::Auto;

bool keyringWanted()
{
    if (chosen == Backend::File)
        return false;
    if (chosen == Backend::Keyring)
        return true;
    // Without a session bus there is no keyring to ask (and asking would only wait).
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Runs a keychain job to its end; the job's error.
QKeychain::Error runJob(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when finished, and
    // QtKeychain's own unprotected fallback is off because the file backend plays that part here.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Blocks until the job's finished signal; events of the calling thread keep being processed
    // meanwhile.
    loop.exec();
    return job.error();
}

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString writeFile(const QString &key, const QString &secret)
{
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot create ") + dir;
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return WriteFileReplacing(FilePath(key), secret.toUtf8());
}

} // namespace

void SetBackend(Backend backend)
{
    chosen = backend;
}

QString FilePath(const QString &key)
{
    return folder() + QStringLiteral("/secret-") + key;
}

QString Write(const QString &key, const QString &secret)
{
    if (keyringWanted()) {
        QKeychain::WritePasswordJob job(Service);
        job.setKey(key);
        job.setTextData(secret);
        if (runJob(job) == QKeychain::NoError) {
            // The keyring has it: no copy stays in a file.
            QFile::remove(FilePath(key));
            return {};
        }
        qCWarning(lcChain).noquote() << "keyring:" << job.errorString();
        // In Auto the failure is only logged and the secret goes to the file instead.
        if (chosen == Backend::Keyring)
            return job.errorString();
    }
    return writeFile(key, secret);
}

QString Read(const QString &key)
{
    if (keyringWanted()) {
        QKeychain::ReadPasswordJob job(Service);
        job.setKey(key);
        if (runJob(job) == QKeychain::NoError)
            return job.textData();
        // In Auto any failed read, including a key the keyring lacks, falls through to the file,
        // so a secret once written there is still found.
        if (chosen == Backend::Keyring)
            return {};
    }
    QFile file(FilePath(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void Remove(const QString &key)
{
    if (keyringWanted()) {
        QKeychain::DeletePasswordJob job(Service);
        job.setKey(key);
        // The job's error is ignored, and the file is removed in every case, so both places end up
        // cleared.
        runJob(job);
    }
    QFile::remove(FilePath(key));
}

} // namespace SecretStore
