#pragma once

#include <QString>

// Plays a wave file without waiting, when it exists.
void PlaySoundFile(const QString &path);
