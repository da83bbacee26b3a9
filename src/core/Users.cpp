/*
 * Handles password hashing and verification, login checks, permission-code tests and throttling of
 * failed logins. New hashes are argon2 strings made by libsodium. Verification also accepts an
 * empty stored password and the older eight-hex-digit format, and CheckLogin replaces both with an
 * argon2 hash after a successful login. ChangeCurrentUserPassword checks the old password against
 * the hash cached in App().CurrentUser, so that hash must match the database for a change to
 * succeed. LoginThrottle only counts failures; the caller decides when to consult waitMs.
 */
#include "Users.h"

#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "Utils.h"

#include <QRegularExpression>
#include <QSettings>

#include <sodium.h>

namespace {

bool sodiumReady()
{
    // sodium_init runs once, at the first call; the thread-safe static keeps its outcome for every
    // later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

bool PermissionStringHas(const QString &permissions, int code)
{
    // The code is wrapped in underscores so that whole codes match only. For example, code 3
    // matches "_3_7_" but not "_13_".
    return permissions.contains(QLatin1Char('_') + QString::number(code) + QLatin1Char('_'));
}

bool HasPermission(int code)
{
    return PermissionStringHas(App().CurrentUser.Permissions, code);
}

QString HashUserPassword(const QString &password)
{
    if (!sodiumReady())
        throw DbError(QStringLiteral("libsodium could not be initialised"));
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // libsodium adds a random salt, so hashing the same password twice gives different strings.
    // They can only be compared through crypto_pwhash_str_verify.
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw DbError(QStringLiteral("out of memory while hashing a password"));
    // The result is a NUL-terminated ASCII string, and fromLatin1 reads it up to that NUL.
    return QString::fromLatin1(hash);
}

bool IsLegacyPasswordHash(const QString &stored)
{
    static const QRegularExpression legacy(QStringLiteral("^[0-9A-F]{8}$"));
    return legacy.match(stored).hasMatch();
}

bool VerifyUserPassword(const QString &stored, const QString &password)
{
    // An empty stored password accepts only an empty password.
    if (stored.isEmpty())
        return password.isEmpty();
    if (stored.startsWith(QLatin1String("$argon2"))) {
        if (!sodiumReady())
            return false;
        const QByteArray hash = stored.toLatin1();
        const QByteArray utf8 = password.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size()))
               == 0;
    }
    // Any value that is neither empty nor argon2 is compared exactly with PasswordHash of the
    // typed password.
    return PasswordHash(password) == stored;
}

LoginResult CheckLogin(const QString &name, const QString &password)
{
    LoginResult result;
    try {
        // The name is trimmed, and if several rows share it, the one with the lowest ID is used.
        SqlQuery query = Exec(QStringLiteral("select * from Users where Name = :Name order by ID limit 1"),
                              {{QStringLiteral("Name"), name.trimmed()}});
        if (!query.next()) {
            // The typed name is not recorded: it may be a password typed in the wrong box.
            qCInfo(lcCore) << "login refused: unknown user name";
            result.outcome = LoginOutcome::UnknownUser;
            result.message = QStringLiteral("用户名错误！");
            return result;
        }
        QString stored = query.value(QStringLiteral("Pwd")).toString();
        if (!VerifyUserPassword(stored, password)) {
            qCInfo(lcCore).noquote() << "login refused: wrong password for user"
                                     << query.value(QStringLiteral("Name")).toString();
            result.outcome = LoginOutcome::WrongPassword;
            result.message = QStringLiteral("密码错误！");
            return result;
        }
        const QString id = query.value(QStringLiteral("ID")).toString();
        // An empty or legacy stored value is rehashed with argon2 after a successful check, and
        // Flag is set to -1. The inner catch also covers a DbError thrown by HashUserPassword.
        if (stored.isEmpty() || IsLegacyPasswordHash(stored)) {
            // Replacing the old hash is best-effort: a database that cannot be written
            // (read-only file, full disk) still lets the user in with the old one.
            try {
                const QString strong = HashUserPassword(password);
                Exec(QStringLiteral("Update Users Set Pwd = :Pwd, Flag = -1 where ID = :ID"),
                     {{QStringLiteral("Pwd"), strong}, {QStringLiteral("ID"), id}});
                stored = strong;
            } catch (const DbError &error) {
                qCWarning(lcCore).noquote() << "the password hash could not be renewed:" << error.text();
            }
        }
        result.outcome = LoginOutcome::Ok;
        result.user.UserID = id;
        result.user.UserName = query.value(QStringLiteral("Name")).toString();
        // After a successful rehash the cached hash is the new one, so a later password change
        // verifies against what is now stored.
        result.user.UserPwdHash = stored;
        result.user.Permissions = query.value(QStringLiteral("QuanXian")).toString();
        qCInfo(lcCore).noquote() << "user" << result.user.UserName << "logged in";
    } catch (const DbError &error) {
        qCWarning(lcCore).noquote() << "login failed:" << error.text();
        // The result is reset so that a failure never carries a partly filled user.
        result = {};
        result.outcome = LoginOutcome::Failed;
        result.error = error.text();
    }
    return result;
}

void LoginThrottle::recordFailure()
{
    ++m_failures;
    m_lastFailure = Clock::now();
}

void LoginThrottle::recordSuccess()
{
    m_failures = 0;
    m_lastFailure = {};
}

qint64 LoginThrottle::waitMs() const
{
    constexpr int FreeAttempts = 3;
    if (m_failures < FreeAttempts || !m_lastFailure.isValid())
        return 0;
    // The first three failures cost nothing. After that, the delay doubles from one second, with
    // the shift capped at 5 and the total capped at 30000 ms. Three failures give 1000, five give
    // 4000, and eight or more give 30000 instead of 32000.
    const qint64 delay = qMin<qint64>(30000, 1000LL << qMin(m_failures - FreeAttempts, 5));
    const qint64 passed = m_lastFailure.msecsTo(Clock::now());
    // The time already passed since the last failure is subtracted, and the result never goes
    // below 0.
    return qMax<qint64>(0, delay - passed);
}

ChangePasswordResult ChangeCurrentUserPassword(const QString &oldPassword, const QString &newPassword,
                                               const QString &confirmation)
{
    ChangePasswordResult result;
    if (newPassword != confirmation) {
        result.message = QStringLiteral("两次输入的新密码不一致,请重新输入！");
        // clearNew is set only when the two new entries differ, not when the old password is
        // wrong.
        result.clearNew = true;
        return result;
    }
    if (!VerifyUserPassword(App().CurrentUser.UserPwdHash, oldPassword)) {
        qCInfo(lcCore).noquote() << "password change refused: wrong old password for user"
                                 << App().CurrentUser.UserName;
        result.message = QStringLiteral("密码错误！");
        return result;
    }
    const QString hash = HashUserPassword(newPassword);
    Exec(QStringLiteral("Update users set Pwd = :Pwd, Flag = -1 where ID = :ID"),
         {{QStringLiteral("Pwd"), hash}, {QStringLiteral("ID"), App().CurrentUser.UserID}});
    // The cached hash is updated after the database write, so a second change in the same session
    // verifies against the new password.
    App().CurrentUser.UserPwdHash = hash;
    if (MyDataModule())
        MyDataModule()->SetConfigBool(QStringLiteral("HasLogin"), true, 0);
    // The login window reads the ini key: once a password is set, its hint about
    // the empty default password goes.
    if (App().IniFile) {
        App().IniFile->setValue(QStringLiteral("Config/HasLogin"), true);
        App().IniFile->sync();
    }
    qCInfo(lcCore).noquote() << "user" << App().CurrentUser.UserName << "changed the password";
    result.ok = true;
    result.message = QStringLiteral("密码修改成功！");
    return result;
}
