#pragma once

#include "CounterTicket.h"

// Goods the counter may sell (in stock or made to order) whose name, unit, code,
// note, pinyin initials or operator contain the keyword, at most limit rows.
QList<GoodsItem> SearchCounterGoods(const QString &keyword, int limit = 200);
