#pragma once

#include <QString>

// Starting the program when the user logs in to the desktop: an XDG autostart
// entry ("CorvaneManager.desktop" in $XDG_CONFIG_HOME/autostart, by default
// ~/.config/autostart).
namespace Autostart {

QString EntryPath();
bool IsEnabled();
// Writes the entry for program (replacing an older one atomically), or removes
// it; removing an entry that does not exist succeeds. Empty on success, else the
// reason.
QString SetEnabled(bool enabled, const QString &program);

} // namespace Autostart
