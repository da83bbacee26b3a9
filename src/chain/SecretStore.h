#pragma once

#include <QString>

// Secrets of the program (the head-office password): in the OS keyring when one
// runs, else in a file only the user can read (0600) in the user's config folder.
// Never in the database, the ini file or a log.
namespace SecretStore {

enum class Backend { Auto, Keyring, File };
// Auto: the keyring when a session bus is there and the keyring answers, else the file.
void SetBackend(Backend backend);

// Empty on success, else the reason.
QString Write(const QString &key, const QString &secret);
QString Read(const QString &key);   // empty when none is stored
void Remove(const QString &key);

// The file of the file backend.
QString FilePath(const QString &key);

} // namespace SecretStore
