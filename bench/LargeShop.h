#pragma once

#include "BenchShop.h"

#include <QString>

// A large shop for the counter benchmarks: 100,000 goods and 1,000,000 sold lines
// in a fresh database in a temp folder, made in one transaction with prepared
// inserts. Goods item i (1-based) has the code LargeShop::codeOf(i).
class LargeShop
{
public:
    static constexpr int GoodsCount = 100000;
    static constexpr int SoldLines = 1000000;

    // The one shop of the process, made on first use.
    static LargeShop &instance();
    static QString codeOf(int i);

private:
    LargeShop();
    static void generate();
    BenchShop m_shop;
};
