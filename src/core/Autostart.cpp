/*
 * Finds, writes and removes the desktop autostart entry. EntryPath locates the entry's file from
 * XDG_CONFIG_HOME, falling back to ~/.config when that is unset or relative; IsEnabled and
 * SetEnabled both go through it. SetEnabled quotes the program path for the Exec key and hands the
 * finished entry to WriteFileReplacing.
 */
#include "Autostart.h"

#include "WholeDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>


namespace {

// Quoting of the Exec key: the path in double quotes with ", `, $ and \ escaped
// (and "%" doubled, as field codes would otherwise take it).
QString quotedProgram(const QString &program)
{
    QString quoted;
    // Trace: /opt/a$b becomes /opt/a\$b here, then /opt/a\\$b after the backslash doubling below,
    // and is finally wrapped in double quotes.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The desktop-entry value itself escapes backslashes once more.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString Autostart::EntryPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/CorvaneManager.desktop");
}

bool Autostart::IsEnabled()
{
    return QFileInfo::exists(EntryPath());
}

QString Autostart::SetEnabled(bool enabled, const QString &program)
{
    const QString path = EntryPath();
    if (!enabled) {
        // A dangling symlink reports as not existing, so the isSymLink check makes sure it is
        // still removed rather than left behind.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return QString();
        return QFile::remove(path) ? QString() : QStringLiteral("cannot remove ") + path;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create ") + folder;
    const QByteArray entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=CorvaneManager\nExec=%1\n"
                                            "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                                 .arg(quotedProgram(program))
                                 .toUtf8();
    return WriteFileReplacing(path, entry);
}
