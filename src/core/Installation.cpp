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
} // namespace

QString ResolveAppDir(const QString &requested)
{
    QString dir = requested;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("CORVANE_HOME");
    if (dir.isEmpty()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        dir = isWritableDir(programDir) ? programDir
                                        : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

void EnsureShippedFiles(const QString &appDir)
{
    const QDir source(QCoreApplication::applicationDirPath());
    const QDir target(appDir);
    if (source.absolutePath() == target.absolutePath())
        return;
    for (const char *folder : {"Files", "report"}) {
        const QString root = source.filePath(QString::fromLatin1(folder));
        if (!QFileInfo(root).isDir())
            continue;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString relative = source.relativeFilePath(file);
            const QString destination = target.filePath(relative);
            if (QFileInfo::exists(destination))
                continue;
            QDir().mkpath(QFileInfo(destination).absolutePath());
            QFile::copy(file, destination);
        }
    }
}
