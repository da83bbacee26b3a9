// Member look-up by card and keyword search on 200,000 members: the member records'
// card look-up and indexed keyword search (MemberRecords) next to the plain LIKE
// statement over the five columns, and the member list's answer to one keystroke
// as the window gives it: the statement and the first screenful into the grid's
// model (window/…), then also the footers over every match, which follow once
// typing pauses (window_totals/…), beside the same list read whole as it used to
// be (window_whole/…) and the scan the window falls back on while the index is
// being built (window_scan/…).
//
//   bench_members [--members=N] [google benchmark flags]

#include "AppGlobals.h"
#include "Database.h"
#include "DataGrid.h"
#include "MemberRecords.h"
#include "Schema.h"
#include "Unit_HuiYuanManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 FirstCard = 80000000;

// Members of a shop made up from parts: names, mobiles, some phones and remarks.
void generateMembers(int count)
{
    const QStringList surnames = {
        QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"), QStringLiteral("陈"),
        QStringLiteral("杨"), QStringLiteral("黄"), QStringLiteral("赵"), QStringLiteral("吴"), QStringLiteral("周"),
        QStringLiteral("徐"), QStringLiteral("孙"), QStringLiteral("马"), QStringLiteral("朱"), QStringLiteral("胡"),
        QStringLiteral("郭"), QStringLiteral("何"), QStringLiteral("高"), QStringLiteral("林"), QStringLiteral("罗")};
    const QStringList given = {
        QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("秀"), QStringLiteral("英"),
        QStringLiteral("敏"), QStringLiteral("静"), QStringLiteral("丽"), QStringLiteral("强"), QStringLiteral("磊"),
        QStringLiteral("军"), QStringLiteral("洋"), QStringLiteral("勇"), QStringLiteral("艳"), QStringLiteral("杰"),
        QStringLiteral("娟"), QStringLiteral("涛"), QStringLiteral("明"), QStringLiteral("超"), QStringLiteral("霞")};
    const QStringList remarks = {QString(), QString(), QString(), QStringLiteral("老顾客"),
                                 QStringLiteral("喜欢芝士蛋糕"), QStringLiteral("少糖"), QStringLiteral("公司团购"),
                                 QStringLiteral("VIP since 2019")};
    QRandomGenerator random(20260301);
    auto pick = [&random](const QStringList &list) { return list.at(random.bounded(int(list.size()))); };
    WriteGuard tx;
    SqlQuery insert;
    insert.prepare(QStringLiteral(
        "insert into HuiYuan(CID, PID, Name, Sex, Mobile, Phone, HBirthday, RiLi, TiXing, BeiZhu, CrteateDt, "
        "LastUseDt, Pwd, JiFen, ChuZhi, DianPuBianHao, Checked, State, Flag) values(:CID, 1, :Name, '男', :Mobile, "
        ":Phone, '1990-05-06 00:00:00', '阳历', '否', :BeiZhu, '2026-01-01 10:00:00', '2026-01-01 10:00:00', "
        "'$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA', :JiFen, 0, '', "
        "-1, 0, 0)"));
    for (int i = 0; i < count; ++i) {
        QString name = pick(surnames) + pick(given);
        if (random.bounded(10) < 6)
            name += pick(given);
        insert.bind(QStringLiteral(":CID"), QString::number(FirstCard + i))
            .bind(QStringLiteral(":Name"), name)
            .bind(QStringLiteral(":Mobile"), QStringLiteral("13%1").arg(random.bounded(1000000000), 9, 10, QLatin1Char('0')))
            .bind(QStringLiteral(":Phone"), random.bounded(10) < 3
                                                ? QStringLiteral("0571-%1").arg(random.bounded(10000000), 7, 10, QLatin1Char('0'))
                                                : QString())
            .bind(QStringLiteral(":BeiZhu"), pick(remarks))
            .bind(QStringLiteral(":JiFen"), random.bounded(5000))
            .exec();
    }
    tx.commit();
}

qsizetype rowsOf(const SqlStatement &statement)
{
    SqlQuery query = Exec(statement.sql, statement.params);
    qsizetype rows = 0;
    while (query.next()) {
        benchmark::DoNotOptimize(query.value(0));
        ++rows;
    }
    return rows;
}

struct Keyword
{
    const char *label;
    const char *text;
};

// Names (rare and common), a whole and a partial card number, a mobile, a phone,
// a remark, no hit.
const Keyword keywords[] = {
    {"name_rare", "王伟明"},        {"name_common_1char", "明"}, {"name_2char", "张伟"},
    {"card_whole", "80123456"},     {"card_part", "012345"},     {"mobile_part", "1391234"},
    {"phone_part", "0571-12"},      {"remark", "芝士"},          {"remark_ascii_case", "vip"},
    {"nohit", "不存在的会员"},
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int members = 200000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--members=", 10) == 0)
            members = std::atoi(argv[i] + 10);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.db"));
    CreateDatabase(path);
    App().DatabasePath = path;

    QElapsedTimer timer;
    timer.start();
    generateMembers(members);
    std::printf("generated %d members in %lld ms\n", members, static_cast<long long>(timer.elapsed()));
    timer.restart();
    // As the member list builds it on an older database: chunk by chunk in one write.
    if (!MemberRecords::keywordIndex().build(Db::connection(), nullptr)
        || !MemberRecords::ensureKeywordIndex(Db::connection())) {
        std::fprintf(stderr, "the keyword index could not be built\n");
        return 1;
    }
    std::printf("built the keyword index in %lld ms\n", static_cast<long long>(timer.elapsed()));

    // Sanity: the index and the scan answer alike before anything is timed.
    for (const Keyword &keyword : keywords) {
        const QString text = QString::fromUtf8(keyword.text);
        const SqlStatement indexed = *MemberRecords::matching(text, Db::connection());
        const SqlStatement scan = *MemberRecords::matchingByScan(text);
        QList<qint64> a, b;
        for (auto [statement, ids] : {std::pair{&indexed, &a}, std::pair{&scan, &b}}) {
            SqlQuery query = Exec(statement->sql, statement->params);
            while (query.next())
                ids->append(query.value(QStringLiteral("ID")).toLongLong());
        }
        if (a != b) {
            std::fprintf(stderr, "results differ for %s\n", keyword.label);
            return 1;
        }
    }

    benchmark::RegisterBenchmark("card/lookup", [members](benchmark::State &state) {
        QRandomGenerator random(7);
        const QSqlDatabase db = Db::connection();
        for (auto _ : state) {
            const QString card = QString::number(FirstCard + random.bounded(members));
            const std::optional<MemberRecord> member = MemberRecords::byCard(db, card);
            benchmark::DoNotOptimize(member);
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("card/unknown", [](benchmark::State &state) {
        const QSqlDatabase db = Db::connection();
        for (auto _ : state)
            benchmark::DoNotOptimize(MemberRecords::byCard(db, QStringLiteral("99999999")));
    })->Unit(benchmark::kMicrosecond);
    for (const Keyword &keyword : keywords) {
        const QString text = QString::fromUtf8(keyword.text);
        benchmark::RegisterBenchmark((std::string("indexed/") + keyword.label).c_str(), [text](benchmark::State &state) {
            qsizetype hits = 0;
            for (auto _ : state)
                hits = rowsOf(*MemberRecords::matching(text, Db::connection()));
            state.counters["hits"] = double(hits);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("like/") + keyword.label).c_str(), [text](benchmark::State &state) {
            qsizetype hits = 0;
            for (auto _ : state)
                hits = rowsOf(*MemberRecords::matchingByScan(text));
            state.counters["hits"] = double(hits);
        })->Unit(benchmark::kMillisecond);
    }

    // The member list's grid, as the window sets it up.
    DataGrid grid;
    grid.setColumns(TForm_HuiYuanManager::memberColumns());
    grid.resize(900, 600);
    const auto windowBenchmark = [&grid](const char *kind, const Keyword &keyword, auto answer) {
        const QString text = QString::fromUtf8(keyword.text);
        benchmark::RegisterBenchmark((std::string(kind) + keyword.label).c_str(), [&grid, text, answer](benchmark::State &state) {
            for (auto _ : state)
                answer(grid, text);
            state.counters["hits"] = double(grid.totalRowCount());
            state.counters["loaded"] = double(grid.rowCount());
        })->Unit(benchmark::kMillisecond);
    };
    for (const Keyword &keyword : keywords) {
        windowBenchmark("window/", keyword, [](DataGrid &grid, const QString &text) {
            const SqlStatement statement = *MemberRecords::matching(text, Db::connection());
            grid.openPaged(statement.sql, statement.params, QStringLiteral("ID"));
        });
        windowBenchmark("window_totals/", keyword, [](DataGrid &grid, const QString &text) {
            const SqlStatement statement = *MemberRecords::matching(text, Db::connection());
            grid.openPaged(statement.sql, statement.params, QStringLiteral("ID"));
            grid.updateTotals();
        });
        windowBenchmark("window_scan/", keyword, [](DataGrid &grid, const QString &text) {
            const SqlStatement statement = *MemberRecords::matchingByScan(text);
            grid.openPaged(statement.sql, statement.params, QStringLiteral("ID"));
        });
        windowBenchmark("window_whole/", keyword, [](DataGrid &grid, const QString &text) {
            const SqlStatement statement = *MemberRecords::matching(text, Db::connection());
            grid.open(statement.sql, statement.params);
        });
    }

    // The whole list sorted by a title click: every member is loaded (on a worker,
    // behind the progress dialog) and sorted. CPU time is the window thread's.
    benchmark::RegisterBenchmark("window_sorted/all", [&grid](benchmark::State &state) {
        const SqlStatement statement = MemberRecords::all();
        for (auto _ : state) {
            grid.sortByField(QString(), Qt::AscendingOrder);
            grid.openPaged(statement.sql, statement.params, QStringLiteral("ID"));
            grid.sortByField(QStringLiteral("Name"), Qt::AscendingOrder);
        }
        state.counters["loaded"] = double(grid.rowCount());
    })->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Db::closeAll();
    return 0;
}
