#pragma once

#include <QString>
#include <QVariantMap>

// What people see where a row's workstation (HostID) is shown. The stored HostID
// stays for the program's own use (a workstation's open tickets, its shift, its
// top-ups); the till's footer, the sales list with its export and the returns log
// show this shop instead: its chain store number once the shop is registered with
// head office, else the shop's name. Reads throw DbError.
class WorkstationNames
{
public:
    // The shop's name: the title its receipts carry (shop-wide "小票标题").
    static QString ShopName();
    // This shop as shown: the registered store number, else the registered store
    // name, else ShopName().
    static QString OwnName();

    // A select-list item giving the shown workstation of a row's HostID as
    // HostName (this shop's own HostID shown as OwnName(), any other as stored),
    // and the values it binds.
    static QString HostNameColumn();
    static QVariantMap HostNameParams();
};
