/*
 * Resolves the name shown for this shop's own workstation. OwnName takes the program's copy of the
 * store number and name first, fills whichever is empty from the first Versions row, and falls
 * back to the receipt title from ShopName. HostNameColumn and HostNameParams belong together: the
 * column's :OwnHostID and :OwnHostName placeholders are bound only by that map, so any query that
 * uses the column must also bind the map.
 */
#include "WorkstationNames.h"

#include "AppGlobals.h"
#include "Database.h"
#include "MyDataModule.h"

namespace {

constexpr int ShopWide = 1;

QString trimmedText(const QVariant &value)
{
    // A null column gives an empty string rather than text, so OwnName moves on to its next
    // choice.
    return value.isNull() ? QString() : value.toString().trimmed();
}

} // namespace

QString WorkstationNames::ShopName()
{
    return MyDataModule()->GetConfigStr(QStringLiteral("LabeledEdit_PiaoTitle"), QStringLiteral("沐岚川蛋糕房"), ShopWide);
}

QString WorkstationNames::OwnName()
{
    // The registration keeps the store in the Versions row; the program's copy is
    // only filled once the shop registers in this run.
    QString number = App().StoreNumber.trimmed();
    QString name = App().StoreName.trimmed();
    // Versions is read only when one of the two values is missing, and only its first row counts.
    if (number.isEmpty() || name.isEmpty()) {
        SqlQuery store = Exec(QStringLiteral("Select DianPuBianHao, DianPuName from Versions"));
        if (store.next()) {
            if (number.isEmpty())
                number = trimmedText(store.value(0));
            if (name.isEmpty())
                name = trimmedText(store.value(1));
        }
    }
    if (!number.isEmpty())
        return number;
    if (!name.isEmpty())
        return name;
    return ShopName();
}

QString WorkstationNames::HostNameColumn()
{
    return QStringLiteral("(case when HostID = :OwnHostID then :OwnHostName else HostID end) as HostName");
}

QVariantMap WorkstationNames::HostNameParams()
{
    return {{QStringLiteral("OwnHostID"), HostID()}, {QStringLiteral("OwnHostName"), OwnName()}};
}
