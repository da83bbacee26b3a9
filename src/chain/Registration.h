#pragma once

#include <QSqlDatabase>
#include <QString>

// This shop's registration as a store of the chain: the head office's DianPuList row
// (read, created, changed through the head office's functions) and the local record
// of it (the Versions row, the per-user setting DianPuBianHao, App().StoreNumber and
// StoreName). The head office is always called first; the local record changes only
// after head office has answered.
namespace Registration {

struct StoreDetails
{
    qint64 id = 0;            // DianPuList.ID (0: not read)
    QString name;             // DianPuName
    QString manager;          // DianZhangName
    QString address;          // Addr
    QString shopPhone;        // DianLiDianHua
    QString managerPhone;     // DianZhangDianHua
    QString note;             // BeiZhu
};

// Which field a refusal is about.
enum class Field { None, Name, Manager, Address };

struct Refusal
{
    Field field = Field::None;
    QString message;          // empty: accepted
};

// Required fields (after trimming): store name, manager's name, address.
Refusal Check(const StoreDetails &details);

// The registered details of a store at head office; id 0 when head office has no
// such store. Throws DbError.
StoreDetails Read(const QSqlDatabase &head, const QString &storeNumber);

// Registers a new store; returns the number head office gave it. Throws DbError.
QString Register(const QSqlDatabase &head, const StoreDetails &details);

// Changes the details of the registered store storeNumber (row details.id); throws
// DbError when head office refuses or has no such row.
void Update(const QSqlDatabase &head, const QString &storeNumber, const StoreDetails &details);

// Records a registration locally in one write: Versions, the per-user setting and
// the program's StoreNumber/StoreName (these only after the write committed).
// Throws DbError (nothing changed then).
void RecordLocally(const QString &storeNumber, const QString &storeName, const QSqlDatabase &local);
// Records a new store name only.
void RecordNameLocally(const QString &storeName, const QSqlDatabase &local);

// Setting (per user) that keeps the store number.
inline const char *const KeyStoreNumber = "DianPuBianHao";

} // namespace Registration
