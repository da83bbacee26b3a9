#pragma once

#include "GoodsItem.h"
#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Direction of a stock move (the numbers the main window's quick items use).
enum class StockDirection { Withdrawal = 0, StockIn = 1 };

// Looking a goods item up by its code.
struct StockLookup
{
    bool found = false;
    QString message;   // "请输入物品编号！", "物品编号重复，不能上货撤货！", "没有找到该编号的物品，不能上货撤货！"
    GoodsItem goods;   // when found
};

// One move as the stock dialog holds it.
struct StockMoveRequest
{
    StockDirection direction = StockDirection::Withdrawal;
    qint64 goodsId = -1;      // the looked-up goods item, -1 when none
    QString lookedUpCode;     // its code
    QString codeText;         // what the code field holds now
    QString name;             // as displayed
    QString unit;             // as displayed
    Money price;              // the looked-up retail price
    QString shownStock;       // "原物品数量：" as displayed
    QString quantityText;     // as typed
};

struct StockMoveResult
{
    enum class Outcome { Booked, Refused, Failed };
    enum class Focus { None, Code, Quantity };
    Outcome outcome = Outcome::Failed;
    QString message;          // refusal text
    Focus focus = Focus::None;
    double newStock = 0;      // re-read after booking
    QString error;            // why a booking failed (rolled back)

    bool booked() const { return outcome == Outcome::Booked; }
};

// The stock-move log's time filter.

// Stock in and withdrawal outside sales: the goods row's ShuLiang and one row of
// the log ShangHuoCheHuo per move. Nothing here shows a prompt.
class StockMoves
{
public:
    // Looks the code up exactly as typed (bound, never spliced).
    static StockLookup lookup(const QString &code);

    // Checks and books one move in one transaction: stock, log row, log line.
    // A database error rolls everything back (outcome Failed).
    static StockMoveResult book(const StockMoveRequest &request);

    // The log rows of the time range, newest first, with JiaZhi = DanJia × ShuLiang.
    static SqlStatement query(TimeRange range, const QDateTime &start, const QDateTime &end);
    // The query window's initial range: first day of the month 00:00 to today 23:00.
    static QDateTime defaultStart();
    static QDateTime defaultEnd();

    // Deletes the given log rows, records the deletion for head office ("5,6,9,")
    // and logs it, in one transaction. False (rolled back) on any error; stock is
    // not changed.
    static bool clear(const QList<qint64> &ids, QString *error = nullptr);

    static QString operationText(StockDirection direction);   // "上货" / "撤货"
};
