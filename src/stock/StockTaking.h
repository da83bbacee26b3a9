#pragma once

#include "SqlStatement.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stock-taking: a user's working list (PanDianTemp) of the goods of a category
// with the book stock and the counted quantity, the gain or loss of each item,
// and the correction of the book stock, recorded in PanDianRecord under the
// batch number of one opening of the stock-taking window. Nothing here shows a prompt.
class StockTaking
{
public:
    // A new batch number: the current date and time as "yyyyMMddHHmmss", not yet
    // used in PanDianRecord (so batches sort by time and never share a number).
    static QString NewBatchNumber();

    // The user's working list, with JiaZhi = DanJia × ShuLiang.
    static SqlStatement WorkingList(const QString &uid);
    static int WorkingListSize(const QString &uid);

    // Replaces the user's working list by the goods of the category and every
    // category below it: counted = book stock, gain/loss 0. One write. Returns the
    // number of goods listed.
    static int FillFromCategory(const QString &uid, const QString &categoryId);

    // Stores a counted quantity of one goods item of the user's list.
    static void SetCount(const QString &uid, qint64 goodsId, double counted);

    // Gain or loss of every item of the user's list = counted − book stock.
    static void ComputeGainLoss(const QString &uid);

    // Takes the gain or loss again from the counts as they are now, makes the
    // counted quantity of every item with a gain or loss the book stock and records
    // it under the batch number, then empties the user's list: all in one write, so
    // either every item is corrected or none. Goods deleted meanwhile are left out.
    // An empty batch takes a new number (NewBatchNumber) inside that write when
    // there is something to record, so two windows never share one.
    struct Correction
    {
        bool ok = false;
        int corrected = 0;   // goods whose book stock changed
        QString batch;       // the batch number recorded (empty when none was needed)
        QString error;       // the database's text when it failed (rolled back)
    };
    static Correction CorrectStock(const QString &uid, const QString &batch);

    // Batch numbers of the records, newest first.
    static QStringList Batches();
    // Records of one batch; of every batch when batch is empty.
    static SqlStatement Records(const QString &batch);
    // Records whose goods code contains the keyword (trimmed, capped, LIKE escaped);
    // an empty statement (sql empty) when the keyword is empty.
    static SqlStatement RecordsWithCodeContaining(const QString &keyword);
    // Records of exactly this goods code (trimmed).
    static SqlStatement RecordsWithCode(const QString &code);
};

inline constexpr auto ComputeFirstText = "请先计算盘盈盘亏！";
inline constexpr auto StockTakingFailedText = " 盘点出错，已经退回！ ";
inline constexpr auto StockTakingDoneText = " 盘点完成！ ";
