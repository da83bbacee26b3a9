#pragma once

#include "AppGlobals.h"

#include <QDateTime>
#include <QString>

// True when the logged-in user's permission string holds "_" + code + "_".
bool HasPermission(int code);
// What the user is told when an action needs a right they do not hold.
inline constexpr auto NoRightText = "您没有相应的权限,请联系管理员到用户管理那里为您付权！";
bool PermissionStringHas(const QString &permissions, int code);

// User passwords are kept as argon2id hashes. Older rows hold the 8-digit
// PasswordHash text; such a value is still accepted and replaced by a strong hash
// at the next successful login.
QString HashUserPassword(const QString &password);
bool IsLegacyPasswordHash(const QString &stored);
// True when password matches the stored value (argon2id, legacy hash, or an empty
// stored value for an empty password).
bool VerifyUserPassword(const QString &stored, const QString &password);

enum class LoginOutcome { Ok, UnknownUser, WrongPassword, Failed };

struct LoginResult
{
    LoginOutcome outcome = LoginOutcome::Failed;
    UserRecord user;        // filled when Ok
    QString message;        // "用户名错误！" / "密码错误！"; empty when Ok or Failed
    QString error;          // database error text when Failed
};

// Looks the user up by the trimmed name (bound as a value) and checks the password.
// A legacy hash is upgraded on success when the database can be written (else it
// stays, and the login goes on). Does not touch CurrentUser. A database failure
// gives Failed with the driver's text in error.
LoginResult CheckLogin(const QString &name, const QString &password);

// Wrong passwords in a row slow the next attempt down: no wait for the first three,
// then 1, 2, 4, … seconds up to 30.
class LoginThrottle
{
public:
    void recordFailure();
    void recordSuccess();
    int failures() const { return m_failures; }
    // Milliseconds to wait before the next attempt is taken (0 = now).
    qint64 waitMs() const;

private:
    int m_failures = 0;
    QDateTime m_lastFailure;
};

struct ChangePasswordResult
{
    bool ok = false;
    QString message;        // the text to show
    bool clearNew = false;  // new password boxes are cleared and focus goes to the first
};

// Changes the current user's password after checking the old one against
// CurrentUser.UserPwdHash; updates CurrentUser on success.
ChangePasswordResult ChangeCurrentUserPassword(const QString &oldPassword, const QString &newPassword,
                                               const QString &confirmation);
