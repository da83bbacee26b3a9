/*
 * Finds the shipped Files and report folders, chooses the data folder, and copies missing shipped
 * files into it. ShippedFilesDir looks beside the program first, then at a path fixed at build
 * time relative to it. ResolveAppDir uses that answer to decide whether the install is portable.
 * EnsureShippedFiles copies from that folder into the data folder and never overwrites.
 */
#include "Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
bool isWritableDir(const QString &dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

bool holdsShippedFiles(const QDir &dir)
{
    // Either folder alone is enough for a directory to count as holding the shipped files.
    return QFileInfo(dir.filePath(QStringLiteral("Files"))).isDir()
        || QFileInfo(dir.filePath(QStringLiteral("report"))).isDir();
}
} // namespace

QString ShippedFilesDir()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    if (holdsShippedFiles(programDir))
        return programDir.absolutePath();
    // The relative path is a build-time macro resolved against the program's folder. When neither
    // place holds the files, the program's folder is still returned.
    const QDir installed(QDir::cleanPath(programDir.filePath(QStringLiteral(CORVANE_SHIPPED_FILES_RELATIVE))));
    return holdsShippedFiles(installed) ? installed.absolutePath() : programDir.absolutePath();
}

QString ResolveAppDir(const QString &requested)
{
    QString dir = requested;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("CORVANE_HOME");
    if (dir.isEmpty()) {
        // An installed program (its shipped files elsewhere) never keeps data in
        // its own folder, not even when it may write there (as root).
        const QString programDir = QDir(QCoreApplication::applicationDirPath()).absolutePath();
        // The install is portable only when the program folder is writable and is itself where the
        // shipped files are found. Otherwise data goes to the user's generic data location under
        // CorvaneManager.
        const bool portable = isWritableDir(programDir) && ShippedFilesDir() == programDir;
        dir = portable ? programDir
                       : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/CorvaneManager");
    }
    // The result of mkpath is not checked; the absolute path is returned either way.
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

void EnsureShippedFiles(const QString &appDir)
{
    const QDir source(ShippedFilesDir());
    const QDir target(appDir);
    // A portable install copies nothing, because its data folder already is the source.
    if (source.absolutePath() == target.absolutePath())
        return;
    for (const char *folder : {"Files", "report"}) {
        const QString root = source.filePath(QString::fromLatin1(folder));
        if (!QFileInfo(root).isDir())
            continue;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The path is taken relative to the source folder, so Files/sounds/a.wav lands at
            // appDir/Files/sounds/a.wav.
            const QString relative = source.relativeFilePath(file);
            const QString destination = target.filePath(relative);
            if (QFileInfo::exists(destination))
                continue;
            // The destination's folders are created first, since QFile::copy does not create them.
            QDir().mkpath(QFileInfo(destination).absolutePath());
            QFile::copy(file, destination);
        }
    }
}
