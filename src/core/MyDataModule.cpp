/*
 * Sets up one installation: it keeps the ini file private, fixes the database path, connects, and
 * registers itself so MyDataModule() reaches it. Settings live in the Config table as text rows
 * keyed by name and UID, with UID -1 for shared settings. The first read of a missing name inserts
 * its default, and the typed getters throw DbError on text they cannot read, while
 * LoadDisplaySettings falls back to defaults. Shared writes (next IDs, log lines, account entries,
 * deletion records) each come as a pair, one on the default connection and one on a given
 * connection. Compaction, schema checks, the customer display port, backup, member-data routing,
 * user-file restore and translations build on that connection.
 */
#include "MyDataModule.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "ProgramHooks.h"
#include "Schema.h"
#include "SerialPorts.h"
#include "SystemSettings.h"
#include "Utils.h"
#include "WholeDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSettings>
#include <QSqlError>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Set by each constructor and cleared only by the destructor of the module it still points to, so
// the most recently constructed module wins.
TMyDataModule *theDataModule = nullptr;

// The text forms the settings store reads, as a variant conversion would.
std::optional<int> configInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    // Stored text such as "3.0" is still accepted. llround rounds halves away from zero ("2.5"
    // reads as 3), and the range check keeps the cast defined.
    const double real = text.toDouble(&ok);   // "3.0" reads as 3
    if (ok && std::isfinite(real) && std::abs(real) <= double(std::numeric_limits<int>::max()))
        return static_cast<int>(std::llround(real));
    return std::nullopt;
}

std::optional<double> configFloat(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<bool> configBool(const QString &text)
{
    // Accepts True or False in any case, or else any number, where nonzero means true; "-1", which
    // SetConfigBool writes, therefore reads as true.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value != 0.0;
}

// A display setting read at login: a stored text that does not parse is logged and
// the default is used, so a mistyped value never keeps anybody from logging in.
// Database errors still reach the caller.
template <class T>
T displaySetting(TMyDataModule &dm, const QString &CName, const QString &defaultText, T fallback, int Shared,
                 std::optional<T> (*parse)(const QString &))
{
    // Goes through readConfig, so a missing setting also gets its default row inserted here.
    const QString text = dm.GetConfigStr(CName, defaultText, Shared).trimmed();
    if (const std::optional<T> value = parse(text))
        return *value;
    qCWarning(lcCore).noquote() << "unreadable display setting, its default is used:"
        << CName + QStringLiteral(" = ") + text;
    return fallback;
}

QString withSlash(const QString &dir)
{
    // The path is made absolute and clean, then given a trailing slash so callers can append file
    // names by plain concatenation.
    QString result = QDir::cleanPath(QDir(dir).absolutePath());
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

void logError(const char *what, const QString &text)
{
    qCWarning(lcCore).noquote().nospace() << what << ": " << text;
}

// The installation's ini file is the owner's alone: created 0600 when missing (the
// settings writer keeps the mode of the file it replaces), tightened when it exists.
void keepPrivate(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT without O_TRUNC keeps an existing file's contents. The 0600 mode applies only to a
    // file created here, so fchmod tightens a file that already exists. Failures are only logged,
    // and construction carries on.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcCore).noquote() << "creating the ini file:" << QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (::fchmod(fd, 0600) != 0)
        qCWarning(lcCore).noquote() << "making the ini file private:" << QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
}

} // namespace

TMyDataModule *MyDataModule()
{
    return theDataModule;
}

// Order matters here: AppDir must be set before the ini path and DatabasePath are derived from it,
// and keepPrivate runs before QSettings opens the file. A failed ConnectDatabase does not throw,
// so the object can exist without a connection; DatabaseRefusal tells a refusal apart from an
// ordinary failure.
TMyDataModule::TMyDataModule(const QString &appDir, QObject *parent)
    : QObject(parent)
{
    theDataModule = this;
    App().AppDir = withSlash(appDir);
    const QString iniPath = App().AppDir + QStringLiteral("CorvaneManager.ini");
    keepPrivate(iniPath);
    m_ini = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    App().IniFile = m_ini.get();
    App().DatabasePath = App().AppDir + QStringLiteral("data/Corvane.db");
    ConnectDatabase();
}

TMyDataModule::~TMyDataModule()
{
    // m_ini is destroyed with this object, so App().IniFile is cleared after the final sync.
    DisconnectDatabase();
    if (m_ini)
        m_ini->sync();
    App().IniFile = nullptr;
    if (theDataModule == this)
        theDataModule = nullptr;
}

bool TMyDataModule::ConnectDatabase()
{
    // The refusal is cleared first, so after a later successful connect DatabaseRefusal returns
    // empty.
    m_refusal.clear();
    const QString path = App().DatabasePath;
    // A database that is missing while the compaction file or the safety copy
    // still lies beside it is not replaced by a new empty shop.
    QString refusal = LeftoverRefusal(path);
    QString detail;
    if (refusal.isEmpty()) {
        // Only a Foreign file is refused at this point; the other states are handled inside the
        // try block below.
        switch (InspectDatabaseFile(path, &detail)) {
        case DatabaseFileState::Foreign:
            refusal = QStringLiteral("%1 不是本系统的数据库（%2），程序没有改动它。请检查数据文件夹。")
                          .arg(QDir::toNativeSeparators(path), detail);
            break;
        default:
            break;
        }
    }
    if (!refusal.isEmpty()) {
        m_refusal = refusal;
        // On refusal, open connections are closed and the possibly multi-line text is shown one
        // line at a time with buttons 0 and picture 2.
        Db::closeAll();
        logError("database refused", refusal);
        MsgBoxLines(refusal.split(QLatin1Char('\n')), 0, 2);
        return false;
    }
    try {
        SecureDataFolder(QFileInfo(path).absolutePath());
        RemoveStaleTempFiles(QFileInfo(path).absolutePath());
        // The file is inspected again here: a Missing or Empty file gets a new database, and an
        // Unreadable one ends in the catch with its detail logged.
        const DatabaseFileState state = InspectDatabaseFile(path, &detail);
        if (state == DatabaseFileState::Missing || state == DatabaseFileState::Empty)
            CreateDatabase(path);
        else if (state == DatabaseFileState::Unreadable)
            throw DbError(detail);
        Db::closeAll();
        Db::connection();
        return true;
    } catch (const DbError &error) {
        logError("database connection failed", error.text());
        ShowMsgIcon(QStringLiteral("数据库连接失败~"), 2);
        return false;
    }
}

QString TMyDataModule::DatabaseRefusal() const
{
    return m_refusal;
}

void TMyDataModule::DisconnectDatabase()
{
    Db::closeAll();
}

QSettings &TMyDataModule::IniFile()
{
    return *m_ini;
}

// ---- settings store --------------------------------------------------------

int TMyDataModule::scopeUid(int Shared) const
{
    // Shared 1 maps to UID -1. Any other value means the current user, whose UserID text must
    // parse as an integer or DbError is thrown before any SQL runs.
    if (Shared == 1)
        return -1;
    bool ok = false;
    const int uid = App().CurrentUser.UserID.toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(App().CurrentUser.UserID));
    return uid;
}

QString TMyDataModule::readConfig(const QSqlDatabase &db, const QString &CName, const QString &defaultText,
                                  int Shared)
{
    const int uid = scopeUid(Shared);
    const QVariantMap key{{QStringLiteral("CName"), CName}, {QStringLiteral("UID"), uid}};
    // Config has no key column: a stored value wins over a row left without one.
    SqlQuery query = Exec(QStringLiteral("Select CValue from Config where CName = :CName and UID = :UID "
                                         "order by case when CValue is null then 1 else 0 end limit 1"),
                          key, db);
    // When no row exists, the default is inserted, so later reads return that stored text even if
    // a caller passes a different default.
    if (!query.next()) {
        Exec(QStringLiteral("Insert Into Config(CName, CValue, UID)values(:CName, :CValue, :UID)"),
             {{QStringLiteral("CName"), CName}, {QStringLiteral("CValue"), defaultText}, {QStringLiteral("UID"), uid}},
             db);
        return defaultText;
    }
    const QVariant value = query.value(0);
    // The select is finished before the Update below runs on the same connection.
    query.raw().finish();
    if (!value.isNull())
        return value.toString();
    // Rows without a value take the default (rather than piling up further rows behind them).
    Exec(QStringLiteral("Update Config Set CValue = :CValue where CName = :CName and UID = :UID and CValue is null"),
         {{QStringLiteral("CName"), CName}, {QStringLiteral("CValue"), defaultText}, {QStringLiteral("UID"), uid}}, db);
    return defaultText;
}

void TMyDataModule::writeConfig(const QSqlDatabase &db, const QString &CName, const QString &valueText, int Shared)
{
    const int uid = scopeUid(Shared);
    const QVariantMap params{{QStringLiteral("CName"), CName}, {QStringLiteral("CValue"), valueText},
                             {QStringLiteral("UID"), uid}};
    // Update comes first, and an insert happens only when no row matched; when duplicate rows
    // exist, all of them are updated.
    SqlQuery update = Exec(QStringLiteral("Update Config Set CValue = :CValue where CName = :CName and UID = :UID"),
                           params, db);
    if (update.rowsAffected() <= 0)
        Exec(QStringLiteral("Insert Into Config(CName, CValue, UID)Values(:CName, :CValue, :UID)"), params, db);
}

QString TMyDataModule::GetConfigStr(const QString &CName, const QString &Default, int Shared)
{
    return GetConfigStr(Db::connection(), CName, Default, Shared);
}

int TMyDataModule::GetConfigInt(const QString &CName, int Default, int Shared)
{
    return GetConfigInt(Db::connection(), CName, Default, Shared);
}

double TMyDataModule::GetConfigFloat(const QString &CName, double Default, int Shared)
{
    return GetConfigFloat(Db::connection(), CName, Default, Shared);
}

bool TMyDataModule::GetConfigBool(const QString &CName, bool Default, int Shared)
{
    return GetConfigBool(Db::connection(), CName, Default, Shared);
}

void TMyDataModule::SetConfigStr(const QString &CName, const QString &Value, int Shared)
{
    SetConfigStr(Db::connection(), CName, Value, Shared);
}

void TMyDataModule::SetConfigBool(const QString &CName, bool Value, int Shared)
{
    SetConfigBool(Db::connection(), CName, Value, Shared);
}

// Unlike the other wrappers, this one catches a failure to get the connection, logs it and shows a
// message instead of throwing.
void TMyDataModule::SetConfigInt(const QString &CName, int Value, int Shared)
{
    QSqlDatabase db;
    try {
        db = Db::connection();
    } catch (const DbError &error) {
        logError("saving a setting failed", error.text());
        ShowMsgIcon(QStringLiteral("保存参数失败~"), 2);
        return;
    }
    SetConfigInt(db, CName, Value, Shared);
}

QString TMyDataModule::GetConfigStr(const QSqlDatabase &db, const QString &CName, const QString &Default, int Shared)
{
    return readConfig(db, CName, Default, Shared);
}

int TMyDataModule::GetConfigInt(const QSqlDatabase &db, const QString &CName, int Default, int Shared)
{
    // The default is stored as its decimal text, so the first read of an absent name with Default
    // 5 inserts "5".
    return ConfigIntValue(readConfig(db, CName, QString::number(Default), Shared));
}

int TMyDataModule::ConfigIntValue(const QString &stored)
{
    const QString text = stored.trimmed();
    if (const std::optional<int> value = configInt(text))
        return *value;
    throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

double TMyDataModule::GetConfigFloat(const QSqlDatabase &db, const QString &CName, double Default, int Shared)
{
    // Fifteen significant digits keep a default such as 0.1 stored as "0.1".
    const QString text = readConfig(db, CName, QString::number(Default, 'g', 15), Shared).trimmed();
    if (const std::optional<double> value = configFloat(text))
        return *value;
    throw DbError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

bool TMyDataModule::GetConfigBool(const QSqlDatabase &db, const QString &CName, bool Default, int Shared)
{
    // Booleans are stored as "-1" and "0", matching SetConfigBool.
    const QString text =
        readConfig(db, CName, Default ? QStringLiteral("-1") : QStringLiteral("0"), Shared).trimmed();
    if (const std::optional<bool> value = configBool(text))
        return *value;
    throw DbError(QStringLiteral("Could not convert variant of type (String) into type (Boolean): ") + text);
}

void TMyDataModule::SetConfigStr(const QSqlDatabase &db, const QString &CName, const QString &Value, int Shared)
{
    writeConfig(db, CName, Value, Shared);
}

void TMyDataModule::SetConfigBool(const QSqlDatabase &db, const QString &CName, bool Value, int Shared)
{
    writeConfig(db, CName, Value ? QStringLiteral("-1") : QStringLiteral("0"), Shared);
}

void TMyDataModule::SetConfigInt(const QSqlDatabase &db, const QString &CName, int Value, int Shared)
{
    // A collapsed panel or window never stores a useless size.
    static const char *const geometryWords[] = {"HEIGHT", "WIDTH", "TOP", "BOTTOM", "RIGHT",
                                                "LEFT", "PANEL", "GRID", "FORM"};
    const QString key = CName.toUpper();
    // A value under 20 is dropped without notice when the upper-cased name contains any of these
    // words: "Form_Main_Width" = 0 is not saved, and neither is "Panel_Count" = 5. Values of 20 or
    // more are always written.
    if (Value < 20) {
        for (const char *word : geometryWords) {
            if (key.contains(QLatin1String(word)))
                return;
        }
    }
    try {
        writeConfig(db, CName, QString::number(Value), Shared);
    } catch (const DbError &error) {
        logError("saving a setting failed", error.text());
        ShowMsgIcon(QStringLiteral("保存参数失败~"), 2);
    }
}

// ---- shared operations -----------------------------------------------------

QString TMyDataModule::NextID(const QString &table)
{
    return NextID(Db::connection(), table);
}

QString TMyDataModule::NextID(const QSqlDatabase &db, const QString &table)
{
    // The table name is concatenated into the SQL, so only names Db::isKnownTable accepts are
    // used.
    if (!Db::isKnownTable(table))
        throw DbError(QStringLiteral("unknown table ") + table);
    const QVariant max = ScalarValue(QStringLiteral("Select Max(ID) as ID From ") + table, {}, db);
    // An empty table yields "1"; otherwise the result is the maximum plus one, so 41 becomes "42".
    if (max.isNull() || !max.isValid())
        return QStringLiteral("1");
    return QString::number(max.toLongLong() + 1);
}

void TMyDataModule::WriteLog(const QString &text)
{
    WriteLog(Db::connection(), text);
}

void TMyDataModule::WriteLog(const QSqlDatabase &db, const QString &text)
{
    // CreateDt is taken from Clock::now through Db::dateTimeText, and Flag is always 0.
    Exec(QStringLiteral("Insert Into RiZhi (MiaoShu, CreateDt, Flag)values(:MiaoShu, :CreateDt, 0)"),
         {{QStringLiteral("MiaoShu"), text}, {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())}}, db);
}

int TMyDataModule::AddAccountEntry(const QString &Name, Money amount, const QString &BeiZhu, const QString &LeiBie,
                                   const QDateTime &FaShengDt)
{
    try {
        return AddAccountEntry(Db::connection(), Name, amount, BeiZhu, LeiBie, FaShengDt);
    } catch (const DbError &error) {
        logError("account entry failed", error.text());
        // 1 means success and 255 means failure; here 255 also covers a failure to get the
        // connection.
        return 255;
    }
}

int TMyDataModule::AddAccountEntry(const QSqlDatabase &db, const QString &Name, Money amount, const QString &BeiZhu,
                                   const QString &LeiBie, const QDateTime &FaShengDt)
{
    try {
        // Rounded here, once: the book holds what the shop's number format shows.
        const Money jinE = (amount.isNegative() ? -amount : amount).displayed();
        // A level of its own: its failure is swallowed, and on PostgreSQL a failed
        // statement would otherwise take the caller's whole write down with it.
        WriteGuard entry(db);
        Exec(QStringLiteral("Insert Into ZhangWu(Name, JinE, CreateDt, UName, BeiZhu, LeiBie, FaShengDt, Flag)"
                            "values(:Name, :JinE, :CreateDt, :UName, :BeiZhu, :LeiBie, :FaShengDt, 0)"),
             {{QStringLiteral("Name"), Name},
              {QStringLiteral("JinE"), jinE.toDb()},
              {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
              {QStringLiteral("UName"), App().CurrentUser.UserName},
              {QStringLiteral("BeiZhu"), BeiZhu},
              {QStringLiteral("LeiBie"), LeiBie},
              {QStringLiteral("FaShengDt"),
               FaShengDt.isValid() ? QVariant(Db::dateTimeText(FaShengDt)) : QVariant()}},
             db);
        entry.commit();
        return 1;
    } catch (const DbError &error) {
        logError("account entry failed", error.text());
        return 255;
    }
}

int TMyDataModule::RecordDeletion(const QString &TabName, const QString &IDs)
{
    try {
        return RecordDeletion(Db::connection(), TabName, IDs);
    } catch (const DbError &error) {
        logError("deletion record failed", error.text());
        return 255;
    }
}

int TMyDataModule::RecordDeletion(const QSqlDatabase &db, const QString &TabName, const QString &IDs)
{
    try {
        WriteGuard record(db);   // a level of its own, as in AddAccountEntry
        Exec(QStringLiteral("Insert Into DeleteRecord(TabName, IDs)values(:TabName, :IDs)"),
             {{QStringLiteral("TabName"), TabName}, {QStringLiteral("IDs"), IDs}}, db);
        record.commit();
        return 1;
    } catch (const DbError &error) {
        logError("deletion record failed", error.text());
        return 255;
    }
}

void TMyDataModule::LoadDisplaySettings()
{
    AppGlobals &app = App();
    // The points rate, language and precision are shared (Shared 1); the feed lines and the tray
    // flag are per user (Shared 0).
    app.PointsRate = displaySetting<double>(*this, QStringLiteral("LabeledEdit_JiFen"), QStringLiteral("1"), 1, 1,
                                            configFloat);
    app.LanguageIndex = displaySetting<int>(*this, QStringLiteral("ComboBox_Languages"), QStringLiteral("0"), 0, 1,
                                            configInt);
    app.FeedLines = displaySetting<int>(*this, QStringLiteral("Form_Config_LabeledEdit_JinZhi"), QStringLiteral("2"), 2,
                                        0, configInt);
    app.SystemTitle = SystemSettings::Title();
    const int precision = displaySetting<int>(*this, QStringLiteral("ComboBox_JingDu"), QStringLiteral("0"), 0, 1,
                                              configInt);
    // A nonzero precision setting gives two decimals ("0.##") and zero gives one decimal ("0.#").
    // MoneyFormat calls TranslateText, which reads LanguageIndex, so the language must be loaded
    // above this line.
    app.NumberFormat = precision != 0 ? QStringLiteral("0.##") : QStringLiteral("0.#");
    app.MoneyFormat = TranslateText(QStringLiteral("￥")) + app.NumberFormat;
    // The store's number and name in a chain, kept since its registration: the
    // upload, the goods download and the store's records need them after a restart.
    try {
        // Only the first Versions row is read. On a database error the previous StoreNumber and
        // StoreName stay as they were.
        SqlQuery store = Exec(QStringLiteral("Select DianPuBianHao, DianPuName from Versions"));
        if (store.next()) {
            app.StoreNumber = store.value(0).toString().trimmed();
            app.StoreName = store.value(1).toString().trimmed();
        }
    } catch (const DbError &error) {
        logError("store number not read", error.text());
    }
    // The tray names the shop as every title does.
    app.TrayHint = app.SystemTitle;
    app.TrayEnabled =
        displaySetting<bool>(*this, QStringLiteral("CheckBox_LianSuo"), QStringLiteral("0"), false, 0, configBool);
}

// ---- compaction, schema check ------------------------------------------------

int TMyDataModule::CompactAndRepair(const QString &path)
{
    // Connections are closed before the file work starts. Result 1 records today's date under the
    // shared CampactAccessDt setting, -2 throws with the failure text, and -1 is logged; every
    // result that does not throw is returned unchanged.
    Db::closeAll();
    QString failure;
    // The file work takes a while: it runs on a worker thread while this one
    // keeps the windows painted.
    ShowInfoWindow(QStringLiteral("数据库压缩修复中，请稍等。。。"));
    const int result = RunBlocking([&] { return CompactDatabaseFile(path, &failure); });
    CloseInfoWindow();
    if (result == 1)
        SetConfigStr(QStringLiteral("CampactAccessDt"), ShortDateText(Clock::today()), 1);
    if (result == -2)
        throw DbError(failure);
    if (result == -1)
        logError("compaction refused", failure);
    return result;
}

void TMyDataModule::CheckCompactSchedule()
{
    try {
        // The default is today, so the first check stores today's date and the 30-day count starts
        // from then. A date that does not parse skips the reminder.
        const QString lastText = GetConfigStr(QStringLiteral("CampactAccessDt"), ShortDateText(Clock::today()), 1);
        const QDateTime last = Db::parseDateTime(lastText);
        if (!last.isValid())
            return;
        // For example, 31 days is 2678400 seconds, which divided by 86400 gives 31, more than 30,
        // so the question is asked.
        const double days = last.secsTo(Clock::now()) / 86400.0;
        if (days <= 30.0)
            return;
        // Buttons 1 is Yes/No, and 6 is the Yes answer.
        if (AskMsg(QStringLiteral("请定期压缩修复数据库，点击是开始压缩修复数据库。"), 1, 1) != 6)
            return;
        if (CompactAndRepair(App().DatabasePath) == 1)
            ShowMsg(QStringLiteral("数据库压缩修复完成，点击是直接进入。"));
        else
            ShowMsgIcon(QStringLiteral("数据库压缩修复失败！"), 2);
    } catch (const std::exception &error) {
        logError("compaction at start-up", QString::fromUtf8(error.what()));
    }
}

void TMyDataModule::CheckSchemaVersion()
{
    SqlQuery query;
    // Versions must hold exactly one row; with none or several, nothing is checked or changed.
    query.exec(QStringLiteral("Select * from Versions"));
    QStringList versions;
    while (query.next())
        versions << query.value(QStringLiteral("Versions")).toString();
    if (versions.size() != 1)
        return;
    const double version = versions.first().trimmed().toDouble();
    // The stored version is text read as a double, so it is compared with a small tolerance. An
    // older database is upgraded, while a newer one only triggers a warning and is left alone.
    if (version < SchemaVersion - 1e-9) {
        UpgradeDatabase(1);
    } else if (version > SchemaVersion + 1e-9) {
        ShowMsgIcon(QStringLiteral("服务器端软件必须升级了！"), 2);
    } else if (IndexesOutdated(Db::connection())) {
        // A database of this version made by an earlier build: its indexes are
        // brought to this build's in one write (seconds on a large shop).
        InfoWindow info;
        info.show(QStringLiteral("软件升级中，请稍等。。。"));
        // Index changes are applied within one WriteGuard and committed after ApplyIndexes
        // returns, while the info window stays up.
        WriteGuard tx;
        ApplyIndexes(Db::connection());
        tx.commit();
    }
}

// ---- devices, backup -------------------------------------------------------------

int TMyDataModule::InitCustomerDisplay()
{
    // The port is only tested: it is opened, set to 2400 baud with 8 data bits, no parity and one
    // stop bit, then closed. The result is 1 on success and -1 after a message on failure.
    QSerialPort port;
    try {
        const QString setting = SystemSettings::DisplayPort();
        port.setPortName(PlatformSerialPortName(setting));
        if (!port.open(QIODevice::ReadWrite))
            throw DbError(port.errorString());
        if (!port.setBaudRate(QSerialPort::Baud2400) || !port.setDataBits(QSerialPort::Data8)
            || !port.setParity(QSerialPort::NoParity) || !port.setStopBits(QSerialPort::OneStop))
            throw DbError(port.errorString());
        port.close();
        return 1;
    } catch (const DbError &error) {
        logError("customer display port", error.text());
        port.close();
        ShowMsgIcon(QStringLiteral("客显串口初始化错误"), 2);
        return -1;
    }
}

QString TMyDataModule::CopyDatabaseTo(const QString &file)
{
    // A non-empty refusal is returned without copying; otherwise the result is whatever
    // WriteDatabaseCopy returns on the worker.
    const QString refusal = BackupTargetRefusal(App().DatabasePath, file);
    if (!refusal.isEmpty())
        return refusal;
    const QString database = App().DatabasePath;
    return RunBlocking([&] { return WriteDatabaseCopy(database, file); });
}

// ---- where member data lives -------------------------------------------------------

namespace {
std::function<QSqlDatabase()> &headOfficeProvider()
{
    // As a function-local static, the provider is built on first use, whatever the order in which
    // files initialize.
    static std::function<QSqlDatabase()> provider;
    return provider;
}
} // namespace

void SetHeadOfficeConnectionProvider(std::function<QSqlDatabase()> provider)
{
    headOfficeProvider() = std::move(provider);
}

QSqlDatabase memberConnection()
{
    QSqlDatabase shop = Db::connection();
    // The head-office connection is used only when all three hold: a module is registered, a
    // provider is installed and the chain edition is on. Otherwise the shop connection is
    // returned.
    if (!MyDataModule() || !headOfficeProvider())
        return shop;
    if (!SystemSettings::ChainEdition())
        return shop;
    return headOfficeProvider()();
}

namespace {
std::function<QString(const MemberWork &)> &headOfficeRunner()
{
    static std::function<QString(const MemberWork &)> runner;
    return runner;
}
} // namespace

void SetHeadOfficeRunner(std::function<QString(const MemberWork &)> runner)
{
    headOfficeRunner() = std::move(runner);
}

bool MemberDataAtHeadOffice()
{
    // Either an installed runner or an installed provider is enough, but only with a registered
    // module in the chain edition.
    return MyDataModule() && (headOfficeRunner() || headOfficeProvider()) && SystemSettings::ChainEdition();
}

QString RunOnMemberConnection(const MemberWork &work)
{
    const bool chain = MyDataModule() && SystemSettings::ChainEdition();
    // A runner takes precedence over a provider and receives the whole work; its string is
    // returned as the result.
    if (chain && headOfficeRunner())
        return headOfficeRunner()(work);
    QSqlDatabase members;
    try {
        // In the chain edition without a runner this is memberConnection, which still gives the
        // shop connection when no provider is installed.
        members = chain ? memberConnection() : Db::connection();
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "opening the member database:" << QString::fromUtf8(error.what());
        // In the chain edition the user sees the unreachable text instead of the exception's own
        // message.
        return chain ? QString::fromUtf8(HeadOfficeUnreachableText) : QString::fromUtf8(error.what());
    }
    try {
        work(members);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "member data:" << QString::fromUtf8(error.what());
        return QString::fromUtf8(error.what());
    }
    // An empty string means the work succeeded; any non-empty result is error text.
    return {};
}

// ---- files kept in the database ----------------------------------------------

void RestoreUserFile(const QString &path, const QString &CName)
{
    try {
        // Only the first row with this name is used; when no row matches, an existing file on disk
        // is left as it is.
        SqlQuery query = Exec(QStringLiteral("select * from MyFiles Where CName = :CName"),
                              {{QStringLiteral("CName"), CName}});
        if (!query.next())
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        // Truncating replaces any old content. Open and write failures become DbError and are
        // shown by the catch below.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(query.value(QStringLiteral("CValue")).toByteArray()) < 0)
            throw DbError(out.errorString());
    } catch (const DbError &error) {
        logError("restoring a user file", error.text());
        ShowMsgIcon(QStringLiteral("在恢复用户文件时发生错误！"), 2);
    }
}

void RestoreAllUserFiles()
{
    try {
        SqlQuery query;
        // Names are collected before any file is restored, so this query is done before
        // RestoreUserFile runs its own. Each ID is padded to at least three digits: 7 gives
        // "CONFIG007.ini" and 1234 gives "CONFIG1234.ini".
        query.exec(QStringLiteral("Select ID from Users"));
        QStringList names;
        while (query.next())
            names << QStringLiteral("CONFIG%1.ini").arg(query.value(0).toLongLong(), 3, 10, QLatin1Char('0'));
        for (const QString &name : names)
            RestoreUserFile(App().AppDir + name, name);
    } catch (const DbError &error) {
        logError("restoring user files", error.text());
        ShowMsgIcon(QStringLiteral("在加载用户配置文件时发生错误！"), 2);
    }
}

// ---- interface languages ---------------------------------------------------------

QString TranslateText(const QString &text)
{
    // Language 0 returns the text unchanged without touching the database.
    if (App().LanguageIndex == 0)
        return text;
    SqlQuery query = Exec(QStringLiteral("Select * from Languages where JianTi = :JianTi limit 1"),
                          {{QStringLiteral("JianTi"), text}});
    if (!query.next()) {
        // An unknown text is recorded with empty translations so they can be filled in later, and
        // it is returned unchanged this time.
        Exec(QStringLiteral("Insert Into Languages(JianTi, FanTi, YingWen)values(:JianTi, :FanTi, :YingWen)"),
             {{QStringLiteral("JianTi"), text}, {QStringLiteral("FanTi"), QStringLiteral("")}, {QStringLiteral("YingWen"), QStringLiteral("")}});
        return text;
    }
    const QString translated =
        query.value(App().LanguageIndex == 1 ? QStringLiteral("FanTi") : QStringLiteral("YingWen")).toString();
    // A text nobody has translated yet keeps its source form.
    return translated.isEmpty() ? text : translated;
}
