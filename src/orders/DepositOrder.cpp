/*
 * Writes the delivery order behind the deposit dialog. Create numbers and inserts a PeiSong row
 * and tags the ticket (Sell) and its lines (SellRecord) with that number; Save later fills in the
 * contact and total; TakeLineOff and SetLineBase edit single lines; Remove undoes Create. Each
 * write runs under a WriteGuard that is committed only after its last step, so a throw or early
 * return leaves none of its steps written. Lines and LinesTotal select lines by both the ticket
 * number and the order number.
 */
#include "DepositOrder.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "DocumentNumbers.h"
#include "Logging.h"
#include "Money.h"

namespace DepositOrder {

namespace {

// Maps a null string to an empty one, so the bound column value is empty text rather than a null;
// a non-null value passes through unchanged.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// Inserts the order with a fresh number inside the caller's write. The write began
// IMMEDIATE, so no other till can take the same number between the lookup and the
// insert; the count check guards against a connection that did not.
bool insertOrder(const QString &number, const QString &sellNum, const QString &card)
{
    // The new row starts at state 0 with the new-order text, empty contact fields and the current
    // host and seller; the deposit, balance, courier ID and flag are fixed at 0 in the SQL itself.
    const QVariantMap values{{QStringLiteral("PeiSongNum"), number},
                             {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
                             {QStringLiteral("HuiYuanKaHao"), text(card)},
                             {QStringLiteral("FangShi"), QStringLiteral("")},
                             {QStringLiteral("LianXiRen"), QStringLiteral("")},
                             {QStringLiteral("Phone"), QStringLiteral("")},
                             {QStringLiteral("Addr"), QStringLiteral("")},
                             {QStringLiteral("PeiSongRen"), QStringLiteral("")},
                             {QStringLiteral("PeiSongState"), QString::fromUtf8(NewStateText)},
                             {QStringLiteral("SellNum"), sellNum},
                             {QStringLiteral("HostID"), HostID()},
                             {QStringLiteral("SellerID"), App().CurrentUser.UserID.toInt()}};
    Exec(QStringLiteral("Insert Into PeiSong(PeiSongNum, CreateDt, HuiYuanKaHao, FangShi, DingJinZongJinE,YuKuan, "
                        "LianXiRen, Phone, Addr, PeiSongRen, PeiSongRenID,PeiSongState, PeiSongStateID, Flag, SellNum, "
                        "HostID, SellerID)Values(:PeiSongNum, :CreateDt, :HuiYuanKaHao, :FangShi, 0,0, :LianXiRen, "
                        ":Phone, :Addr, :PeiSongRen, 0,:PeiSongState, 0, 0, :SellNum, :HostID, :SellerID)"),
         values);
    // Exactly one row must carry the number. Two or more means another connection took it too, and
    // false makes Create drop this write and retry.
    return ScalarValue(QStringLiteral("Select count(*) from PeiSong Where PeiSongNum = :PeiSongNum"),
                       {{QStringLiteral("PeiSongNum"), number}})
               .toInt()
           == 1;
}

} // namespace

QString Create(const QString &sellNum, const QString &huiYuanKaHao)
{
    QString number;
    // Up to five numbers are tried, each in its own write, so a duplicate is undone before the
    // next number is looked up. After five duplicates, the last number tried is returned with
    // nothing written.
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            WriteGuard write;
            number = NewDocumentNumber(QStringLiteral("PeiSong"), QStringLiteral("PeiSongNum"));
            if (!insertOrder(number, sellNum, huiYuanKaHao))
                continue;   // the guard undoes the duplicate; take the next number
            const QVariantMap params{{QStringLiteral("PeiSongNum"), number},
                                     {QStringLiteral("PeiSongState"), QString::fromUtf8(NewStateText)},
                                     {QStringLiteral("SellNum"), sellNum}};
            // Lines are matched by ticket number, so every line of the ticket joins the order with
            // state 0, including a line earlier taken off with state -1.
            Exec(QStringLiteral("Update SellRecord Set PeiSongNum = :PeiSongNum, PeiSongState = :PeiSongState, "
                                "PeiSongStateID = 0 Where SellNum = :SellNum"),
                 params);
            Exec(QStringLiteral("Update Sell Set PeiSongNum = :PeiSongNum Where SellNum = :SellNum"),
                 {{QStringLiteral("PeiSongNum"), number}, {QStringLiteral("SellNum"), sellNum}});
            write.commit();
            return number;
        } catch (const DbError &error) {
            qCWarning(lcOrders).noquote() << "creating a delivery order:" << error.text();
            return number;
        }
    }
    qCWarning(lcOrders).noquote() << "creating a delivery order:" << QStringLiteral("no free number");
    return number;
}

SqlStatement Lines(const QString &sellNum, const QString &peiSongNum)
{
    return {QStringLiteral("Select * from SellRecord Where SellNum = :SellNum and PeiSongNum = :PeiSongNum order by ID"),
            {{QStringLiteral("SellNum"), sellNum}, {QStringLiteral("PeiSongNum"), peiSongNum}}};
}

QString LinesTotal(const QString &sellNum, const QString &peiSongNum)
{
    Money total;
    // Summed as Money rather than as doubles. When no line carries the order, the result is the
    // text of a default Money.
    SqlQuery lines = Exec(QStringLiteral("Select JinE from SellRecord Where SellNum = :SellNum and PeiSongNum = :PeiSongNum"),
                          {{QStringLiteral("SellNum"), sellNum}, {QStringLiteral("PeiSongNum"), peiSongNum}});
    while (lines.next())
        total += Money::fromDb(lines.value(0));
    return total.text();
}

void TakeLineOff(qint64 lineId)
{
    WriteGuard write;
    // Clearing the number and setting state -1 marks the line as taken off. Remove later clears
    // only the number, so the -1 survives.
    Exec(QStringLiteral("Update SellRecord Set PeiSongNum = :PeiSongNum, PeiSongState = :PeiSongState, "
                        "PeiSongStateID = -1 Where ID = :ID"),
         {{QStringLiteral("PeiSongNum"), QStringLiteral("")},
          {QStringLiteral("PeiSongState"), QStringLiteral("")},
          {QStringLiteral("ID"), lineId}});
    write.commit();
}

void SetLineBase(qint64 lineId, const QString &chiCun, const QString &kouWei)
{
    const QVariantMap values{{QStringLiteral("ChiCun"), chiCun}, {QStringLiteral("KouWei"), kouWei}};
    // The values are checked against the SellRecord column widths before the write opens.
    ColumnWidths::require(QStringLiteral("SellRecord"), values);
    WriteGuard write;
    QVariantMap params = values;
    params.insert(QStringLiteral("ID"), lineId);
    Exec(QStringLiteral("Update SellRecord Set ChiCun = :ChiCun, KouWei = :KouWei Where ID = :ID"), params);
    write.commit();
}

QString Check(const Details &details)
{
    // Pick-up needs no contact details. Otherwise the first field that is empty after trimming, in
    // the order contact, phone, address, gives the refusal.
    if (details.ZiQu)
        return {};
    if (details.LianXiRen.trimmed().isEmpty())
        return QStringLiteral("请填写收货人！");
    if (details.Phone.trimmed().isEmpty())
        return QStringLiteral("请填写联系电话！");
    if (details.Addr.trimmed().isEmpty())
        return QStringLiteral("请填写收货地址！");
    return {};
}

QString Save(const Details &details)
{
    if (const QString refusal = Check(details); !refusal.isEmpty())
        return refusal;
    // Text that does not parse becomes a default Money instead of a refusal. For example, "12.50"
    // is stored in Money's database form of 12.50.
    const Money total = Money::parse(details.DingJinZongJinE).value_or(Money());
    const QVariantMap values{
        {QStringLiteral("FangShi"), QString::fromUtf8(details.ZiQu ? PickUpText : DeliveryText)},
        {QStringLiteral("TiHuoDt"), Db::dateTimeText(details.TiHuoDt)},
        {QStringLiteral("YuKuan"), 0},
        {QStringLiteral("LianXiRen"), text(details.LianXiRen)},
        {QStringLiteral("Phone"), text(details.Phone)},
        {QStringLiteral("Addr"), text(details.Addr)},
        {QStringLiteral("DingJinZongJinE"), total.toDb()},
        {QStringLiteral("PeiSongNum"), details.PeiSongNum}};
    // Too-long fields refuse the save before any write opens. Each save resets the balance YuKuan
    // to 0.
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("PeiSong"), values))
        return excess->message;
    WriteGuard write;
    Exec(QStringLiteral("Update PeiSong Set FangShi = :FangShi, TiHuoDt = :TiHuoDt, YuKuan = :YuKuan, LianXiRen = "
                        ":LianXiRen, Phone = :Phone,Addr = :Addr, DingJinZongJinE = :DingJinZongJinE Where PeiSongNum = "
                        ":PeiSongNum"),
         values);
    write.commit();
    return {};
}

void Remove(const QString &sellNum, const QString &peiSongNum)
{
    WriteGuard write;
    const QVariantMap params{{QStringLiteral("PeiSongNum"), QStringLiteral("")}, {QStringLiteral("SellNum"), sellNum}};
    // Both clears select by ticket number, so every line of the ticket loses its order number, not
    // only the lines of this order. The PeiSong row is deleted last, in the same write.
    Exec(QStringLiteral("Update SellRecord Set PeiSongNum = :PeiSongNum Where SellNum = :SellNum"), params);
    Exec(QStringLiteral("Update Sell Set PeiSongNum = :PeiSongNum Where SellNum = :SellNum"), params);
    Exec(QStringLiteral("Delete From PeiSong Where PeiSongNum = :PeiSongNum"),
         {{QStringLiteral("PeiSongNum"), peiSongNum}});
    write.commit();
}

QDateTime WantedTime(const QDate &date, const QTime &time)
{
    // Seconds and milliseconds are dropped: a picker time of 14:35:27 gives 14:35:00 on the picked
    // date.
    return QDateTime(date, QTime(time.hour(), time.minute()));
}

} // namespace DepositOrder
