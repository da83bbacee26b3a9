/*
 * Builds a benchmark shop: the data module opens in the temp folder, the built-in account becomes
 * current, and then generate fills it. Destruction closes the database connections before the
 * module goes.
 */
#include "BenchShop.h"

#include "AppGlobals.h"
#include "Database.h"

#include <QCoreApplication>

BenchShop::BenchShop(const std::function<void()> &generate)
{
    m_module = std::make_unique<TMyDataModule>(m_dir.path());
    App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
    generate();
}

BenchShop::~BenchShop()
{
    Db::closeAll();
    m_module.reset();
}

int RunBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
