// Member import: a workbook of 50,000 members (written by the program's own
// workbook writer) read, imported in one write with a level per row, and
// written back with the results.
//
//   bench_memberimport [google benchmark flags]

#include "BenchShop.h"
#include "Database.h"
#include "MemberSpreadsheets.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void importMembers(benchmark::State &state)
{
    static BenchShop shop([] {
        Exec(QStringLiteral("insert into HuiYuanFenLei(PID, Name, ZheKou, BeiZhu) values(1, '金卡', 10, '')"));
    });
    const qint64 category = ScalarValue(QStringLiteral("select max(ID) from HuiYuanFenLei")).toLongLong();
    const int count = int(state.range(0));
    QTemporaryDir dir;
    static int round = 0;   // card numbers stay unique across runs on the one shop
    for (auto _ : state) {
        state.PauseTiming();
        QList<QStringList> rows;
        rows.reserve(count);
        for (int i = 0; i < count; ++i)
            rows << QStringList{QStringLiteral("[%1]金卡").arg(category), QStringLiteral("会员%1").arg(i),
                                QStringLiteral("男"), QStringLiteral("%1%2").arg(round).arg(i, 8, 10, QLatin1Char('0')),
                                QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("13800000000"), QString(),
                                QStringLiteral("阳历"), QStringLiteral("1990-5-6"), QString()};
        const QString file = dir.path() + QStringLiteral("/members%1.xlsx").arg(round++);
        WriteMemberWorkbook(file, rows);
        state.ResumeTiming();
        QString message;
        const int result = ImportMembers(file, &message);
        if (result != 1)
            state.SkipWithError(qPrintable(message.isEmpty() ? QStringLiteral("%1 rows failed").arg(result - 1) : message));
    }
    state.counters["members"] = double(count);
}
BENCHMARK(importMembers)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
