/*
 * Keeps the staff table YuanGong: a list of IDs and names, loading one employee into an Employee,
 * and adding, updating and deleting with validation first. Every write goes through boundValues,
 * so the values checked against the column widths are the same trimmed values that are stored.
 * Each write runs in a write transaction committed only after its statement and, for add and
 * delete, the log line or deletion record succeed; database errors come back as message text.
 * IdCardWarning checks an identity number on its own, and AddingMode is a shared flag that callers
 * read and set.
 */
#include "Employees.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "Logging.h"
#include "MyDataModule.h"

namespace {

QVariantMap boundValues(const Employees::Employee &employee)
{
    // Every field is trimmed, and Sex is reduced to one of two values: anything but "男", empty
    // included, becomes "女".
    return {{QStringLiteral("Name"), employee.Name.trimmed()},
            {QStringLiteral("Phone"), employee.Phone.trimmed()},
            {QStringLiteral("QQ"), employee.QQ.trimmed()},
            {QStringLiteral("ShenFenZhengHao"), employee.ShenFenZhengHao.trimmed()},
            {QStringLiteral("Email"), employee.Email.trimmed()},
            {QStringLiteral("BeiZhu"), employee.BeiZhu.trimmed()},
            {QStringLiteral("Sex"), employee.Sex == QStringLiteral("男") ? QStringLiteral("男") : QStringLiteral("女")}};
}

QString refusal(const Employees::Employee &employee)
{
    // The name is the only required field; widths are then checked on the trimmed values the write
    // would bind.
    if (employee.Name.trimmed().isEmpty())
        return QStringLiteral("请填写用户登录名！");
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("YuanGong"), boundValues(employee)))
        return excess->message;
    return QString();
}

} // namespace

QList<QPair<qint64, QString>> Employees::List()
{
    QList<QPair<qint64, QString>> rows;
    SqlQuery query;
    query.exec(QStringLiteral("select ID, Name from YuanGong order by ID"));
    while (query.next())
        rows.append({query.value(0).toLongLong(), query.value(1).toString()});
    return rows;
}

std::optional<Employees::Employee> Employees::Load(qint64 id)
{
    SqlQuery query;
    query.prepare(QStringLiteral("select * from YuanGong where ID = :ID")).bind(QStringLiteral(":ID"), id).exec();
    if (!query.next())
        return std::nullopt;
    Employee employee;
    employee.ID = id;
    employee.Name = query.value(QStringLiteral("Name")).toString();
    // Sex is normalised the same way as on writing, so a stored value other than the two loads as
    // "女".
    employee.Sex = query.value(QStringLiteral("Sex")).toString() == QStringLiteral("男") ? QStringLiteral("男")
                                                                                         : QStringLiteral("女");
    employee.Phone = query.value(QStringLiteral("Phone")).toString();
    employee.QQ = query.value(QStringLiteral("QQ")).toString();
    employee.ShenFenZhengHao = query.value(QStringLiteral("ShenFenZhengHao")).toString();
    employee.Email = query.value(QStringLiteral("Email")).toString();
    employee.BeiZhu = query.value(QStringLiteral("BeiZhu")).toString();
    return employee;
}

QString Employees::Add(const Employee &employee)
{
    if (const QString refused = refusal(employee); !refused.isEmpty())
        return refused;
    try {
        WriteGuard write;
        QVariantMap values = boundValues(employee);
        // Only a new row gets CreateDt, taken from Clock at the time of the add, and Flag 0.
        values.insert(QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now()));
        Exec(QStringLiteral("Insert into YuanGong(Name, Phone, QQ, ShenFenZhengHao, Email, BeiZhu, Sex, CreateDt, Flag)"
                            " Values(:Name, :Phone, :QQ, :ShenFenZhengHao, :Email, :BeiZhu, :Sex, :CreateDt, 0)"),
             values);
        // The log line uses the name as typed, not trimmed, and is written in the same transaction
        // as the insert.
        MyDataModule()->WriteLog(QStringLiteral("添加员工，员工姓名：") + employee.Name + QStringLiteral(" 操作人：")
                                 + App().CurrentUser.UserName);
        write.commit();
        return QString();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "employee add:" << error.text();
        return error.text();
    }
}

QString Employees::Update(const Employee &employee)
{
    if (const QString refused = refusal(employee); !refused.isEmpty())
        return refused;
    try {
        WriteGuard write;
        QVariantMap values = boundValues(employee);
        values.insert(QStringLiteral("ID"), employee.ID);
        // Flag is set to -1 on every update; CreateDt keeps its stored value.
        Exec(QStringLiteral("Update YuanGong Set Name = :Name, Phone = :Phone, QQ = :QQ, Sex = :Sex, "
                            "ShenFenZhengHao = :ShenFenZhengHao, Email = :Email, BeiZhu = :BeiZhu, Flag = -1 "
                            "where ID = :ID"),
             values);
        write.commit();
        return QString();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "employee update:" << error.text();
        return error.text();
    }
}

// shownName only goes into the log line; the row is found by id alone.
QString Employees::Delete(qint64 id, const QString &shownName)
{
    try {
        WriteGuard write;
        Exec(QStringLiteral("Delete from YuanGong where ID = :ID"), {{QStringLiteral("ID"), id}});
        // Without its deletion record the delete throws and is not committed.
        if (MyDataModule()->RecordDeletion(QStringLiteral("YuanGong"), QString::number(id)) != 1)
            throw DbError(QStringLiteral("the deletion record for head office could not be written"));
        MyDataModule()->WriteLog(QStringLiteral("删除员工，员工姓名：") + shownName + QStringLiteral(" 操作人：")
                                 + App().CurrentUser.UserName);
        write.commit();
        return QString();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "employee delete:" << error.text();
        return error.text();
    }
}

QString Employees::IdCardWarning(const QString &number)
{
    // Upper-casing lets a lower-case final x pass the check.
    const QString text = number.trimmed().toUpper();
    // An empty number gives no warning, so the field stays optional.
    if (text.isEmpty())
        return QString();
    const auto allDigits = [](QStringView part) {
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    // A 15-character number only has to be all digits; it carries no check character.
    if (text.size() == 15)
        return allDigits(text) ? QString() : QStringLiteral("身份证号码只能由数字组成！");
    if (text.size() != 18)
        return QStringLiteral("身份证号码应为18位（或15位）！");
    if (!allDigits(QStringView(text).left(17)))
        return QStringLiteral("身份证号码前17位只能是数字！");
    // The first 17 digits, each multiplied by its weight, are summed, and the sum modulo 11 picks
    // the expected last character from "10X98765432": for a sum of 189, 189 mod 11 is 2, so the
    // last character must be X.
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (text.at(i).unicode() - '0') * weights[i];
    const QChar expected = QLatin1Char("10X98765432"[sum % 11]);
    if (text.at(17) != expected)
        return QStringLiteral("身份证号码校验位不正确，请检查！");
    return QString();
}

// Returns a reference to one static flag, starting true, that every caller reads and writes; it is
// not tied to any employee.
bool &Employees::AddingMode()
{
    static bool adding = true;
    return adding;
}
