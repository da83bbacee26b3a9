// The daily reminder check on a shop with 200,000 members and 20,000 delivery
// orders: the two indexed counts run at the main window's first activation.
//
//   bench_reminders [--members=N] [google benchmark flags]

#include "AppGlobals.h"
#include "DailyReminder.h"
#include "Database.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Fills both tables inside one write transaction with a single commit. The fixed seed gives the
// same members and orders, and so the same printed counts, on every run with the same --members.
void generate(int members, int orders)
{
    QRandomGenerator random(20260520);
    WriteGuard tx;
    SqlQuery member;
    member.prepare(QStringLiteral("insert into HuiYuan(CID, PID, Name, Sex, Mobile, HBirthday, RiLi, TiXing, Flag) "
                                  "values(:CID, 1, :Name, :Sex, :Mobile, :HBirthday, :RiLi, :TiXing, 0)"));
    for (int i = 1; i <= members; ++i) {
        // Birthdays fall at midnight on a day from 1950-01-01 up to 19,999 days later, which
        // reaches early October 2004.
        const QDate birthday = QDate(1950, 1, 1).addDays(random.bounded(20000));
        // Card numbers run 800001, 800002, … and stay unique. The mobile is 13 plus nine
        // zero-padded digits. 阳历 is picked for about three members in four, and 是 for about two in
        // three.
        member.bind(QStringLiteral(":CID"), QString::number(800000 + i))
            .bind(QStringLiteral(":Name"), QStringLiteral("会员%1").arg(i))
            .bind(QStringLiteral(":Sex"), random.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"))
            .bind(QStringLiteral(":Mobile"), QStringLiteral("13%1").arg(random.bounded(1000000000), 9, 10, QLatin1Char('0')))
            .bind(QStringLiteral(":HBirthday"), Db::dateTimeText(QDateTime(birthday, QTime(0, 0))))
            .bind(QStringLiteral(":RiLi"), random.bounded(4) ? QStringLiteral("阳历") : QStringLiteral("农历"))
            .bind(QStringLiteral(":TiXing"), random.bounded(3) ? QStringLiteral("是") : QStringLiteral("否"))
            .exec();
    }
    SqlQuery order;
    order.prepare(QStringLiteral("insert into PeiSong(PeiSongNum, TiHuoDt, PeiSongStateID, Flag) "
                                 "values(:PeiSongNum, :TiHuoDt, :State, 0)"));
    // Pick-up times are whole hours from 2025-01-01. bounded(730 * 24) gives 0 to 17,519 hours, so
    // the latest is 2026-12-31 23:00 and the range covers all three checked days. The state is 0
    // to 3.
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 1; i <= orders; ++i) {
        order.bind(QStringLiteral(":PeiSongNum"), QStringLiteral("PS%1").arg(i))
            .bind(QStringLiteral(":TiHuoDt"), Db::dateTimeText(start.addSecs(qint64(random.bounded(730 * 24)) * 3600)))
            .bind(QStringLiteral(":State"), random.bounded(4))
            .exec();
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int members = 200000;
    for (int i = 1; i < argc; ++i) {
        // --members= is read by hand and also stays in argv for the benchmark library. A
        // non-numeric value makes atoi return 0.
        if (std::strncmp(argv[i], "--members=", 10) == 0)
            members = std::atoi(argv[i] + 10);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.db"));
    // The schema is created in a temporary folder that is removed when dir goes out of scope at
    // the end of main.
    CreateDatabase(path);
    App().DatabasePath = path;

    QElapsedTimer timer;
    timer.start();
    // One order per ten members: the default 200,000 members give 20,000 orders.
    generate(members, members / 10);
    // ANALYZE records table and index statistics, so SQLite's planner picks among the indexes as
    // it would on a shop with current statistics.
    Exec(QStringLiteral("analyze"));
    std::printf("generated %d members in %lld ms\n", members, static_cast<long long>(timer.elapsed()));

    const QDate days[] = {QDate(2026, 3, 22), QDate(2026, 2, 17), QDate(2026, 12, 31)};
    for (const QDate &day : days) {
        // One untimed check per day prints its counts, so the timings can be read beside what they
        // found.
        const DailyReminder::Counts counts = DailyReminder::Check(day);
        std::printf("%s: %d birthdays, %d orders due\n", qPrintable(day.toString(Qt::ISODate)), counts.birthdays,
                    counts.ordersDue);
        benchmark::RegisterBenchmark(("check/" + day.toString(Qt::ISODate).toStdString()).c_str(),
                                     [day](benchmark::State &state) {
                                         for (auto _ : state) {
                                             const DailyReminder::Counts counts = DailyReminder::Check(day);
                                             benchmark::DoNotOptimize(counts.birthdays);
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    // The window's birthday list: the same condition, all rows fetched.
    benchmark::RegisterBenchmark("birthdayList/2026-03-22", [](benchmark::State &state) {
        int rows = 0;
        for (auto _ : state) {
            // The statement is built inside the loop, so building it is part of the measured time.
            const SqlStatement statement = DailyReminder::BirthdayStatement(QDate(2026, 3, 22));
            SqlQuery query = Exec(statement.sql, statement.params);
            // Reset on each pass so the counter reports one run's rows, not a sum.
            rows = 0;
            while (query.next())
                ++rows;
        }
        state.counters["rows"] = rows;
    })->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Db::closeAll();
    return 0;
}
