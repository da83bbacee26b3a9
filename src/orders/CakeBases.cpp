/*
 * Implements cake-base stock: list statements, adding and deleting base types, write-offs,
 * purchase batches and the stock used by a sale. Each write runs under a WriteGuard, and commit is
 * reached only on the success path. Purchases go in three steps. StartPurchase copies every base
 * type into zero-quantity lines under a new number, SetPurchaseQuantity edits single lines, and
 * ConfirmPurchase adds the batch into KuCun; DeletePurchase and DropEmptyPurchaseLines remove
 * lines afterwards. Stock limits are written into the UPDATE and DELETE conditions, so they hold
 * against concurrent writers.
 */
#include "CakeBases.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "DocumentNumbers.h"
#include "Logging.h"
#include "Utils.h"

#include <cmath>

namespace CakeBases {

namespace {

QStringList distinct(const QString &sql)
{
    QStringList values;
    // Collects the first column of every row. An empty table gives an empty list.
    SqlQuery query = Exec(sql);
    while (query.next())
        values << query.value(0).toString();
    return values;
}

} // namespace

SqlStatement Bases()
{
    return {QStringLiteral("Select * from DanGaoPei Order By ID desc"), {}};
}

SqlStatement Uses()
{
    return {QStringLiteral("Select * from DanGaoPeiShiYong Order By ID desc"), {}};
}

SqlStatement Purchases()
{
    return {QStringLiteral("Select * from DanGaoPeiJinHuo Order By ID desc"), {}};
}

QStringList Sizes()
{
    return distinct(QStringLiteral("Select Distinct ChiCun From DanGaoPei"));
}

QStringList Flavours()
{
    return distinct(QStringLiteral("Select Distinct KouWei From DanGaoPei"));
}

QString Add(const QString &chiCun, const QString &kouWei)
{
    // The values are trimmed only for this test. The untrimmed values are what get stored.
    if (chiCun.trimmed().isEmpty())
        return QStringLiteral("请填写蛋糕尺寸！");
    if (kouWei.trimmed().isEmpty())
        return QStringLiteral("请填写蛋糕口味！");
    const QVariantMap values{{QStringLiteral("ChiCun"), chiCun}, {QStringLiteral("KouWei"), kouWei}};
    // A base's size and flavour are copied onto sold lines, whose columns are narrower.
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("SellRecord"), values))
        return excess->message;
    // The duplicate check and the insert run inside the same guarded write.
    WriteGuard write;
    // A valid value means some row already has this exact size and flavour.
    if (ScalarValue(QStringLiteral("Select ID From DanGaoPei Where ChiCun = :ChiCun and KouWei = :KouWei"), values).isValid())
        return QStringLiteral("库存中已经有该型号的蛋糕柸，不能重复录入！");
    QVariantMap row = values;
    row.insert(QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now()));
    row.insert(QStringLiteral("UserID"), App().CurrentUser.UserID);
    row.insert(QStringLiteral("UserName"), App().CurrentUser.UserName);
    row.insert(QStringLiteral("HostID"), HostID());
    // New types always start with stock 0. Stock rises only through a confirmed purchase.
    Exec(QStringLiteral("Insert Into DanGaoPei(ChiCun, KouWei, KuCun, CreateDt, UserID, UserName, HostID)Values(:ChiCun, "
                        ":KouWei, 0, :CreateDt, :UserID, :UserName, :HostID)"),
         row);
    write.commit();
    return {};
}

QString CheckDelete(int kuCun)
{
    // Zero or negative stock may be deleted. Only positive stock is refused.
    return kuCun > 0 ? QStringLiteral("该蛋糕胚库存数量大于0，不能删除！") : QString();
}

void Delete(qint64 id)
{
    WriteGuard write;
    // The stock test is repeated in the DELETE. A row whose stock rose after CheckDelete is left
    // in place without any error.
    Exec(QStringLiteral("Delete From DanGaoPei Where ID = :ID and KuCun <= 0"), {{QStringLiteral("ID"), id}});
    write.commit();
}

QString CheckVoid(const QString &quantityText, int kuCun)
{
    if (kuCun <= 0)
        return QString::fromUtf8(VoidEmptyRefusal);
    bool ok = false;
    // " 5 " parses to 5. "abc" and "0" get the number refusal, and 5 against a stock of 3 gets the
    // stock refusal.
    const int quantity = quantityText.trimmed().toInt(&ok);
    if (!ok || quantity <= 0)
        return QStringLiteral("请输入数字！");
    if (quantity > kuCun)
        return QStringLiteral("库存没有这么多！！");
    return {};
}

QString Void(qint64 id, const QString &chiCun, const QString &kouWei, int quantity, const QString &beiZhu)
{
    // A null remark is stored as an empty string rather than NULL.
    const QVariantMap values{{QStringLiteral("ChiCun"), chiCun},
                             {QStringLiteral("KouWei"), kouWei},
                             {QStringLiteral("ShuLiang"), quantity},
                             {QStringLiteral("YongTu"), QStringLiteral("作废")},
                             {QStringLiteral("BeiZhu"), beiZhu.isNull() ? QStringLiteral("") : beiZhu},
                             {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
                             {QStringLiteral("UserID"), App().CurrentUser.UserID},
                             {QStringLiteral("UserName"), App().CurrentUser.UserName},
                             {QStringLiteral("HostID"), HostID()}};
    // Lengths are checked before anything is written, so an over-long value leaves the stock
    // untouched.
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("DanGaoPeiShiYong"), values))
        return excess->message;
    WriteGuard write;
    // The decrement and the stock test are one statement. With stock 3, two write-offs of 2 happen
    // one after the other: the first matches a row, and the second matches none and is refused.
    SqlQuery stock = Exec(QStringLiteral("Update DanGaoPei Set KuCun = KuCun - :ShuLiang Where ID = :ID and KuCun >= "
                                         ":ShuLiang"),
                          {{QStringLiteral("ShuLiang"), quantity}, {QStringLiteral("ID"), id}});
    if (stock.rowsAffected() != 1)
        return QStringLiteral("库存没有这么多！！");
    Exec(QStringLiteral("Insert Into DanGaoPeiShiYong(ChiCun, KouWei, ShuLiang, YongTu, BeiZhu, CreateDt, UserID, "
                        "UserName, HostID)Values(:ChiCun, :KouWei, :ShuLiang, :YongTu, :BeiZhu, :CreateDt, :UserID, "
                        ":UserName, :HostID)"),
         values);
    write.commit();
    return {};
}

QString StartPurchase()
{
    // Unlike the other writers here, this one catches database errors, logs them and returns an
    // empty number.
    try {
        WriteGuard write;
        const QString number = NewDocumentNumber(QStringLiteral("DanGaoPeiJinHuo"), QStringLiteral("JinHuoNum"));
        // INSERT…SELECT makes one line per existing base type, copying size and flavour, with
        // quantity 0. No base types means an empty batch.
        Exec(QStringLiteral("Insert Into DanGaoPeiJinHuo(DanGaoPeiID, JinHuoNum, CreateDt, KouWei, ChiCun, ShuLiang, "
                            "UserID, UserName, HostID) Select ID, :JinHuoNum, :CreateDt, KouWei, ChiCun, 0, :UserID, "
                            ":UserName, :HostID From DanGaoPei"),
             {{QStringLiteral("JinHuoNum"), number},
              {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
              {QStringLiteral("UserID"), App().CurrentUser.UserID},
              {QStringLiteral("UserName"), App().CurrentUser.UserName},
              {QStringLiteral("HostID"), HostID()}});
        write.commit();
        return number;
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "starting a cake-base purchase:" << error.text();
        return {};
    }
}

SqlStatement PurchaseLines(const QString &jinHuoNum)
{
    return {QStringLiteral("Select * From DanGaoPeiJinHuo Where JinHuoNum = :JinHuoNum order by ID"),
            {{QStringLiteral("JinHuoNum"), jinHuoNum}}};
}

QString CheckPurchaseQuantity(const QString &quantityText)
{
    // An empty text is accepted and means the line stays at 0.
    const QString text = quantityText.trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const int quantity = text.toInt(&ok);
    // "120000" is above 99999 and "-1" is negative. Both get the same refusal, and 0 is allowed.
    if (!ok || quantity < 0 || quantity > MaxPurchaseQuantity)
        return QString::fromUtf8(PurchaseQuantityRefusal);
    return {};
}

QString SetPurchaseQuantity(qint64 lineId, int quantity)
{
    // The range is checked again here, separately from CheckPurchaseQuantity, before anything is
    // written.
    if (quantity < 0 || quantity > MaxPurchaseQuantity)
        return QString::fromUtf8(PurchaseQuantityRefusal);
    WriteGuard write;
    Exec(QStringLiteral("Update DanGaoPeiJinHuo Set ShuLiang = :ShuLiang Where ID = :ID"),
         {{QStringLiteral("ShuLiang"), quantity}, {QStringLiteral("ID"), lineId}});
    write.commit();
    return {};
}

QString ConfirmPurchase(const QString &jinHuoNum)
{
    // Any line that is negative, above the maximum or fractional (ShuLiang differs from
    // round(ShuLiang)) refuses the whole batch before any stock changes.
    WriteGuard write;
    // Quantities are tested where they are added: no stock falls by a purchase.
    if (ScalarValue(QStringLiteral("Select count(*) From DanGaoPeiJinHuo Where JinHuoNum = :JinHuoNum and (ShuLiang < 0 "
                                   "or ShuLiang > :Max or ShuLiang <> round(ShuLiang))"),
                    {{QStringLiteral("JinHuoNum"), jinHuoNum}, {QStringLiteral("Max"), MaxPurchaseQuantity}})
            .toInt()
        > 0)
        return QString::fromUtf8(PurchaseQuantityRefusal);
    Exec(QStringLiteral("Update DanGaoPei Set KuCun = coalesce(KuCun, 0) + (Select sum(j.ShuLiang) From DanGaoPeiJinHuo j "
                        "Where j.JinHuoNum = :JinHuoNum and j.DanGaoPeiID = DanGaoPei.ID) Where ID in (Select DanGaoPeiID "
                        "From DanGaoPeiJinHuo Where JinHuoNum = :JinHuoNum)"),
         {{QStringLiteral("JinHuoNum"), jinHuoNum}});
    // The batch lines are kept after confirmation. Only the stock changes.
    write.commit();
    return {};
}

void DeletePurchase(const QString &jinHuoNum)
{
    WriteGuard write;
    Exec(QStringLiteral("Delete From DanGaoPeiJinHuo Where JinHuoNum = :JinHuoNum"), {{QStringLiteral("JinHuoNum"), jinHuoNum}});
    write.commit();
}

void DropEmptyPurchaseLines(const QString &jinHuoNum)
{
    WriteGuard write;
    // Only lines still at 0 are removed. Lines with a quantity stay as the batch record.
    Exec(QStringLiteral("Delete From DanGaoPeiJinHuo Where JinHuoNum = :JinHuoNum and ShuLiang = 0"),
         {{QStringLiteral("JinHuoNum"), jinHuoNum}});
    write.commit();
}

void UseForSale(const QSqlDatabase &db, const QString &sellNum)
{
    // Uses the caller's connection and has no guard of its own. Quantities of lines whose product
    // is marked YuDing "是" are summed per size and flavour, rounded and cast to an integer. Two
    // lines of 1.0 and 2.0 with the same size and flavour lower that base by 3. The Exists clause
    // limits the update to matching bases, because the subquery is NULL for all others.
    Exec(QStringLiteral("Update DanGaoPei Set KuCun = coalesce(KuCun, 0) - (Select CAST(round(sum(r.ShuLiang)) AS INTEGER) "
                        "From SellRecord r Where r.SellNum = :SellNum and r.BianHao in (Select BianHao From "
                        "ShangPin Where YuDing = :YuDing) and r.ChiCun = DanGaoPei.ChiCun and r.KouWei = DanGaoPei.KouWei) Where "
                        "Exists (Select 1 From SellRecord r Where r.SellNum = :SellNum and r.BianHao in (Select BianHao "
                        "From ShangPin Where YuDing = :YuDing) and r.ChiCun = DanGaoPei.ChiCun and r.KouWei = DanGaoPei.KouWei)"),
         {{QStringLiteral("SellNum"), sellNum}, {QStringLiteral("YuDing"), QStringLiteral("是")}}, db);
}

} // namespace CakeBases
