#pragma once

#include "MyDataModule.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// A shop database in a temp folder, opened by the data module with the built-in
// account logged in, filled once by generate.
class BenchShop
{
public:
    explicit BenchShop(const std::function<void()> &generate);
    // Closes the shop's connections before the folder goes.
    ~BenchShop();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TMyDataModule> m_module;
};

// The main function of a benchmark program (Qt needs its application object).
int RunBenchmarks(int argc, char **argv);
