/*
 * Registers a chain store with head office and records the result in the shop database. Check
 * looks at the required fields in order; Read loads a store's details by its number; Register
 * calls head office's insert function and returns the store number it hands out; Update calls the
 * update function and expects exactly one changed store. RecordLocally and RecordNameLocally write
 * the Versions table in a single guarded write and update the App() store globals only after the
 * commit.
 */
#include "Registration.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"

namespace Registration {

Refusal Check(const StoreDetails &details)
{
    // Fields are trimmed, so a name of spaces counts as empty; the first empty field in the order
    // name, manager, address is the one reported.
    if (details.name.trimmed().isEmpty())
        return {Field::Name, QStringLiteral("店铺名不能为空！")};
    if (details.manager.trimmed().isEmpty())
        return {Field::Manager, QStringLiteral("店长名不能为空！")};
    if (details.address.trimmed().isEmpty())
        return {Field::Address, QStringLiteral("店铺地址不能为空！")};
    return {};
}

StoreDetails Read(const QSqlDatabase &head, const QString &storeNumber)
{
    // When no store has the number, the default details come back, and callers cannot tell this
    // from an empty record.
    StoreDetails details;
    SqlQuery query = Exec(QStringLiteral("SELECT ID, DianPuName, DianZhangName, Addr, DianLiDianHua, DianZhangDianHua, BeiZhu "
                                         "FROM DianPuList WHERE DianPuBianHao = :DianPuBianHao"),
                          {{QStringLiteral("DianPuBianHao"), storeNumber}}, head);
    if (query.next()) {
        details.id = query.value(0).toLongLong();
        details.name = query.value(1).toString();
        details.manager = query.value(2).toString();
        details.address = query.value(3).toString();
        details.shopPhone = query.value(4).toString();
        details.managerPhone = query.value(5).toString();
        details.note = query.value(6).toString();
    }
    return details;
}

QString Register(const QSqlDatabase &head, const StoreDetails &details)
{
    // The store number is sent empty and the level as "0"; head office returns the number it
    // assigns. The note is sent untrimmed, unlike the other fields.
    const QVariant number = ScalarValue(
        QStringLiteral("SELECT insert_dianpulist_1(dianpuname_2 => :n, dianpubianhao_3 => :b, dianzhangname_4 => :m, "
                       "addr_5 => :a, jibie_6 => :j, dianlidianhua_7 => :sp, dianzhangdianhua_8 => :mp, flag_9 => :f, "
                       "creatdt_10 => CAST(:c AS timestamp), beizhu_11 => :z)"),
        {{QStringLiteral("n"), details.name.trimmed()},
         {QStringLiteral("b"), QString()},
         {QStringLiteral("m"), details.manager.trimmed()},
         {QStringLiteral("a"), details.address.trimmed()},
         {QStringLiteral("j"), QStringLiteral("0")},
         {QStringLiteral("sp"), details.shopPhone.trimmed()},
         {QStringLiteral("mp"), details.managerPhone.trimmed()},
         {QStringLiteral("f"), 0},
         {QStringLiteral("c"), Db::dateTimeText(Clock::now())},
         {QStringLiteral("z"), details.note}},
        head);
    const QString storeNumber = number.toString().trimmed();
    // An empty or whitespace-only result is an error, so a caller never records a blank store
    // number.
    if (storeNumber.isEmpty())
        throw DbError(QStringLiteral("head office gave no store number"));
    return storeNumber;
}

void Update(const QSqlDatabase &head, const QString &storeNumber, const StoreDetails &details)
{
    const QVariant changed = ScalarValue(
        QStringLiteral("SELECT update_dianpulist_1(id_1 => :id, dianpubianhao_2 => :b, dianpuname_3 => :n, "
                       "dianzhangname_5 => :m, addr_6 => :a, jibie_7 => :j, dianlidianhua_8 => :sp, "
                       "dianzhangdianhua_9 => :mp, beizhu_12 => :z)"),
        {{QStringLiteral("id"), details.id},
         {QStringLiteral("b"), storeNumber},
         {QStringLiteral("n"), details.name.trimmed()},
         {QStringLiteral("m"), details.manager.trimmed()},
         {QStringLiteral("a"), details.address.trimmed()},
         {QStringLiteral("j"), QStringLiteral("0")},
         {QStringLiteral("sp"), details.shopPhone.trimmed()},
         {QStringLiteral("mp"), details.managerPhone.trimmed()},
         {QStringLiteral("z"), details.note}},
        head);
    // A result other than 1, for example 0 when the ID and number match no store, is an error.
    if (changed.toInt() != 1)
        throw DbError(QStringLiteral("head office has no store %1 with ID %2").arg(storeNumber).arg(details.id));
}

void RecordLocally(const QString &storeNumber, const QString &storeName, const QSqlDatabase &local)
{
    WriteGuard guard(local);
    Exec(QStringLiteral("UPDATE Versions SET DianPuBianHao = :DianPuBianHao, DianPuName = :DianPuName"),
         {{QStringLiteral("DianPuBianHao"), storeNumber}, {QStringLiteral("DianPuName"), storeName}}, local);
    // The configuration write shares the guarded write, so the store number and its name are
    // committed together.
    if (TMyDataModule *dm = MyDataModule())
        dm->SetConfigStr(local, QLatin1String(KeyStoreNumber), storeNumber, 0);
    guard.commit();
    // The globals change only after the commit; a throw before it leaves them as they were.
    App().StoreNumber = storeNumber;
    App().StoreName = storeName;
}

void RecordNameLocally(const QString &storeName, const QSqlDatabase &local)
{
    WriteGuard guard(local);
    Exec(QStringLiteral("UPDATE Versions SET DianPuName = :DianPuName"), {{QStringLiteral("DianPuName"), storeName}}, local);
    guard.commit();
    App().StoreName = storeName;
}

} // namespace Registration
