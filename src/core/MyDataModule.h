#pragma once

#include "Money.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

// The program's data module: ini file, database connection and the operations
// every window shares (settings store, log, account entries, deletion records,
// compaction, schema check). One instance, created before any window.
class TMyDataModule : public QObject
{
    Q_OBJECT

public:
    // Creation: AppDir, ini file, database path; then the connection is opened
    // (a missing database file is created at the current schema version).
    explicit TMyDataModule(const QString &appDir, QObject *parent = nullptr);
    ~TMyDataModule() override;

    // Opens the database (creating a new one when there is none); shows
    // "数据库连接失败~" and returns false on failure. A database that must not be
    // opened or replaced (a leftover of an unfinished compaction or upgrade beside
    // a missing one, a file of another program) is refused with a message saying
    // what to do.
    bool ConnectDatabase();
    // The refusal text of the last ConnectDatabase (empty when none): the program cannot go on.
    QString DatabaseRefusal() const;
    void DisconnectDatabase();

    QSettings &IniFile();

    // Settings store over table Config. Shared 1 = shop-wide (UID -1), anything
    // else = the current user's row. A missing value is stored with its default.
    // The forms without a connection use the shop database; the others run on the
    // connection given (the head office's in the chain edition).
    QString GetConfigStr(const QString &CName, const QString &Default, int Shared);
    int GetConfigInt(const QString &CName, int Default, int Shared);
    double GetConfigFloat(const QString &CName, double Default, int Shared);
    bool GetConfigBool(const QString &CName, bool Default, int Shared);
    void SetConfigStr(const QString &CName, const QString &Value, int Shared);
    void SetConfigInt(const QString &CName, int Value, int Shared);
    void SetConfigBool(const QString &CName, bool Value, int Shared);
    QString GetConfigStr(const QSqlDatabase &db, const QString &CName, const QString &Default, int Shared);
    int GetConfigInt(const QSqlDatabase &db, const QString &CName, int Default, int Shared);
    double GetConfigFloat(const QSqlDatabase &db, const QString &CName, double Default, int Shared);
    bool GetConfigBool(const QSqlDatabase &db, const QString &CName, bool Default, int Shared);
    void SetConfigStr(const QSqlDatabase &db, const QString &CName, const QString &Value, int Shared);
    void SetConfigInt(const QSqlDatabase &db, const QString &CName, int Value, int Shared);
    void SetConfigBool(const QSqlDatabase &db, const QString &CName, bool Value, int Shared);
    // A stored text read as an integer setting ("3.0" gives 3); DbError when it is no number.
    static int ConfigIntValue(const QString &stored);

    QString NextID(const QString &table);
    QString NextID(const QSqlDatabase &db, const QString &table);
    void WriteLog(const QString &text);
    void WriteLog(const QSqlDatabase &db, const QString &text);
    // 1, or 255 when the entry could not be written (logged, the caller's write goes
    // on: the entry runs in a write level of its own). The book keeps the size of the
    // amount as the shop shows it (its sign is the kind, LeiBie).
    int AddAccountEntry(const QString &Name, Money amount, const QString &BeiZhu, const QString &LeiBie,
                        const QDateTime &FaShengDt);
    int AddAccountEntry(const QSqlDatabase &db, const QString &Name, Money amount, const QString &BeiZhu,
                        const QString &LeiBie, const QDateTime &FaShengDt);
    // 1, or 255 (as AddAccountEntry).
    int RecordDeletion(const QString &TabName, const QString &IDs);
    int RecordDeletion(const QSqlDatabase &db, const QString &TabName, const QString &IDs);

    void LoadDisplaySettings();

    // 1 compacted, 0 file missing, -1 file in use by another program.
    int CompactAndRepair(const QString &path);
    void CheckCompactSchedule();
    void CheckSchemaVersion();

    // Test-opens the customer display's port: 1, or -1 with "客显串口初始化错误".
    int InitCustomerDisplay();

    // A consistent copy of the open database in file (safe while others write),
    // written under a private temporary name and renamed into place. Refuses the
    // database itself, its companions and any file in the data folder. Returns an
    // empty text on success, else the reason.
    QString CopyDatabaseTo(const QString &file);

private:
    int scopeUid(int Shared) const;
    QString readConfig(const QSqlDatabase &db, const QString &CName, const QString &defaultText, int Shared);
    void writeConfig(const QSqlDatabase &db, const QString &CName, const QString &valueText, int Shared);

    std::unique_ptr<QSettings> m_ini;
    QString m_refusal;
};

// The one data module of the program (nullptr before creation).
TMyDataModule *MyDataModule();

// Where member data lives: the shop database in the stand-alone edition ("单机版");
// in the chain edition ("连锁版", shop-wide setting ComboBox_Type) the head office's
// connection that the chain module registered, or the shop database while none is.
QSqlDatabase memberConnection();
// Registers (or, with an empty function, removes) the head-office connection's provider.
void SetHeadOfficeConnectionProvider(std::function<QSqlDatabase()> provider);

// What the counter says when head office, where a chain keeps its members, cannot be reached.
inline constexpr auto HeadOfficeUnreachableText =
    "无法连接总部，会员卡暂时不能使用！请检查网络，或改用现金等其他方式付款。";

// Work on member data: given the connection where member data lives.
using MemberWork = std::function<void(const QSqlDatabase &members)>;
// Runs member work and returns empty on success, else the text to show; nothing
// thrown by work leaves it. Stand-alone edition: on this thread's shop connection.
// Chain edition: through the head-office runner when one is registered (the chain
// module runs the work on a worker thread over a head-office connection of its
// own, with connect and statement deadlines, while this thread keeps processing
// events, and answers HeadOfficeUnreachableText when head office fails), else on
// memberConnection() (HeadOfficeUnreachableText when it cannot be opened).
QString RunOnMemberConnection(const MemberWork &work);
// True in the chain edition once head office is registered as where member data lives.
bool MemberDataAtHeadOffice();
// Registers (or, with an empty function, removes) the head-office runner.
void SetHeadOfficeRunner(std::function<QString(const MemberWork &work)> runner);

// Files kept in table MyFiles.
void RestoreUserFile(const QString &path, const QString &CName);
void RestoreAllUserFiles();

// Fixed texts of printed and displayed output in the shop's interface language.
QString TranslateText(const QString &text);
