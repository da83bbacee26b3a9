#include "Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

void PlaySoundFile(const QString &path)
{
    if (!QFileInfo::exists(path) || !QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsSet("CORVANE_NO_SOUND"))
        return;
    // One effect per file, kept for the life of the program so playback is not cut short.
    static QHash<QString, QSoundEffect *> effects;
    QSoundEffect *&effect = effects[path];
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
}
