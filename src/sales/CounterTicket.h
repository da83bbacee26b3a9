#pragma once

#include "GoodsItem.h"
#include "Money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

std::optional<GoodsItem> FindGoodsById(qint64 id);
std::optional<GoodsItem> FindGoodsByCode(const QString &code);

// One line of the basket (a SellRecord row of the ticket).
struct BasketLine
{
    qint64 ID = 0;
    QString Name;
    QString BianHao;
    QString DanWei;
    QString BeiZhu;
    QString DaoGou;
    QString KouWei;
    Money DanJia;
    double ZheKou = 10;     // tenths of the price paid (8.5: 15% off)
    double ShuLiang = 0;
    Money JinE;
};

// A ticket put on hold.
struct HeldTicket
{
    QString SellNum;
    QString PeiSongNum;
    QString HuiYuanKaHao;
};

// The ticket being built at this workstation. The basket is not kept in memory:
// every change goes straight to the ticket's Sell and SellRecord rows, so a basket
// survives a closed window or a crash.
class CounterTicket
{
public:
    // Number of the ticket being built; empty when none is current.
    QString CurrentSellNum;
    // Sum of the lines' amounts, exact (shown with text()).
    Money BasketTotal;

    // Takes up this workstation's open ticket. A ticket without lines is deleted
    // and nothing is current. True when a ticket with lines is current afterwards.
    bool ResumeOpenTicket();

    // Makes sure a ticket is current; returns its number.
    QString EnsureTicket();

    struct AddResult
    {
        bool added = false;
        QString refusal;       // message to show when not added
        int picture = 0;
        BasketLine line;       // the line as it is now, when added
        bool newLine = false;  // the line was made by this unit
    };
    // Adds one unit of the goods item: to its line, or as a new line (made-to-order
    // goods always get a line of their own).
    AddResult AddGoods(const GoodsItem &goods);

    QList<BasketLine> Lines() const;
    int LineCount() const;
    // Recomputes BasketTotal from the lines and returns it.
    Money RefreshTotal();
    // The total of these lines, exact.
    static Money TotalOf(const QList<BasketLine> &lines);

    // "Update Sell Set <column> = :CValue" on the current ticket; column from a fixed list.
    void SetSellValue(const QString &column, const QString &text);

    // Forgets the current ticket (after checkout, hold or cancel).
    void Forget();

    // The member chosen for the ticket (an empty card: the member was taken off).
    // With the shop's member discount on (MemberDiscount), the ticket's full-price
    // lines get the discount of the card's category and lines added later get it
    // too; a member taken off gives the lines carrying it their full price back.
    // Returns the discount now on the ticket (nullopt: none).
    std::optional<double> ChooseMember(const QString &card);
    // A ticket taken up again with its card: lines added from now on get the card's
    // discount; the lines already there stay as they are.
    void RememberMember(const QString &card);
    std::optional<double> MemberZheKou() const { return m_memberZheKou; }

    // Deletes the current ticket's Sell row when it has no lines, then forgets it.
    void DropEmptyTicket();

    // Cancel sale: deletes the ticket, its lines and delivery order, and releases the
    // vouchers this user reserved, in one transaction. False when it failed (rolled back).
    bool CancelSale();

    // Hold: the ticket and its lines get state -1 in one transaction.
    enum class HoldOutcome { Empty, Held, Failed };
    HoldOutcome Hold();

    // Held tickets of every workstation.
    static QList<HeldTicket> HeldTickets();
    static QList<BasketLine> LinesOf(const QString &sellNum);

    // Takes a held ticket back: merged into the current ticket (its Sell row is
    // deleted and its lines join the current ticket), or as the current ticket.
    // False when it failed (rolled back).
    bool Recall(const QString &heldSellNum, bool merge);

    // Undoes what the payment dialog may have attached when the cashier backs out.
    void UndoPaymentAttachments();

    struct EditResult
    {
        bool ok = false;
        QString message;
        int picture = 0;
    };
    // The checks of a typed numeric value (empty, not a number, above 500000).
    static EditResult CheckNumericText(const QString &text);
    // Changes one field of a line: ZheKou, ShuLiang, DanJia (checked; the amount
    // follows), JinE (checked; stored as typed) or DaoGou (refused when longer than
    // its column).
    EditResult EditLine(qint64 lineId, const QString &field, const QString &text);
    void DeleteLine(qint64 lineId);
    // Throws DbError with the message to show when the text is longer than its column.
    void SetRequirements(qint64 lineId, const QString &kouWei);

private:
    // Writes the unit and returns its line as stored; newLine says whether it was made.
    BasketLine writeLine(const GoodsItem &goods, bool &newLine);

    std::optional<double> m_memberZheKou;   // the member discount on the current ticket
};

// Text used when the basket is empty at checkout or hold.
inline constexpr auto EmptyBasketText = "请先添加客户要购买的商品！";
