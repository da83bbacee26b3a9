// Goods keyword search on a catalogue of 100,000 goods: the indexed search of the
// stock library (GoodsSearch) next to the plain LIKE statement over the six columns.
//
//   bench_search [--goods=N] [google benchmark flags]

#include "AppGlobals.h"
#include "Database.h"
#include "GoodsSearch.h"
#include "Schema.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// A milk-tea and cake shop's catalogue, made up from parts.
void generateGoods(int count)
{
    // Names are joined from these lists as two flavours (possibly the same one twice), one kind
    // and one size, so every name carries exactly one kind word.
    const QStringList flavours = {
        QStringLiteral("草莓"), QStringLiteral("芒果"), QStringLiteral("香草"), QStringLiteral("巧克力"),
        QStringLiteral("抹茶"), QStringLiteral("红豆"), QStringLiteral("椰子"), QStringLiteral("蓝莓"),
        QStringLiteral("芝士"), QStringLiteral("焦糖"), QStringLiteral("榛子"), QStringLiteral("柠檬"),
        QStringLiteral("百香果"), QStringLiteral("桂花"), QStringLiteral("乌龙"), QStringLiteral("茉莉"),
        QStringLiteral("黑糖"), QStringLiteral("杨枝"), QStringLiteral("葡萄"), QStringLiteral("水蜜桃")};
    const QStringList kinds = {
        QStringLiteral("奶茶"), QStringLiteral("蛋糕"), QStringLiteral("慕斯"), QStringLiteral("布丁"),
        QStringLiteral("奶昔"), QStringLiteral("果茶"), QStringLiteral("拿铁"), QStringLiteral("蛋卷"),
        QStringLiteral("面包"), QStringLiteral("曲奇"), QStringLiteral("冰淇淋"), QStringLiteral("千层"),
        QStringLiteral("泡芙"), QStringLiteral("吐司"), QStringLiteral("Latte"), QStringLiteral("Smoothie")};
    // The empty first size leaves some names without a size, and the two empty remarks give about
    // two goods in seven no remark.
    const QStringList sizes = {QString(), QStringLiteral("大杯"), QStringLiteral("中杯"), QStringLiteral("小份"),
                               QStringLiteral("6寸"), QStringLiteral("8寸"), QStringLiteral("10寸")};
    const QStringList units = {QStringLiteral("个"), QStringLiteral("杯"), QStringLiteral("盒"),
                               QStringLiteral("块"), QStringLiteral("份"), QStringLiteral("磅")};
    const QStringList remarks = {QString(), QString(), QStringLiteral("少糖"), QStringLiteral("冷藏保存"),
                                 QStringLiteral("当天售完"), QStringLiteral("Hot"), QStringLiteral("需提前一天预订")};
    const QStringList users = {QStringLiteral("管理员"), QStringLiteral("店长"), QStringLiteral("alice")};

    // A fixed seed makes every run generate the same catalogue, so timings and hit counts can be
    // compared between runs.
    QRandomGenerator random(20260101);
    // Draws one element with equal chance; no list here is empty, so bounded() always gets a
    // positive bound.
    auto pick = [&random](const QStringList &list) { return list.at(random.bounded(int(list.size()))); };
    // All inserts share one write transaction, committed once after the loop.
    WriteGuard tx;
    SqlQuery insert;
    // Prepared once and rebound for each row; :DanJia fills DanJia, HuiYuanJia and CuXiaoJia with
    // the same value, and the category path, BaoZhiQi, YuDing, ChiCun and Flag are literals.
    insert.prepare(QStringLiteral(
        "insert into ShangPin(ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, ChengBenJia, "
        "ShuLiang, BaoZhiQi, YuDing, ChiCun, BeiZhu, UID, Flag) values(:ID, ',1,', :PinYin, :Name, :BianHao, :DanWei, "
        ":DanJia, :DanJia, :DanJia, :ChengBenJia, :ShuLiang, '3', '否', '', :BeiZhu, :UID, 0)"));
    for (int id = 1; id <= count; ++id) {
        const QString name = pick(flavours) + pick(flavours) + pick(kinds) + pick(sizes);
        // The barcode is "69", five digits and six digits, each zero-padded, thirteen characters
        // in all: bounded values 4212 and 123 give "6904212000123".
        const QString code = QStringLiteral("69%1%2")
                                 .arg(random.bounded(100000), 5, 10, QLatin1Char('0'))
                                 .arg(random.bounded(1000000), 6, 10, QLatin1Char('0'));
        // bounded(n) returns 0 to n-1, so the price runs 5 to 304, the cost 2 to 101 and the stock
        // 0 to 199; the pinyin initials are derived from the generated name.
        insert.bind(QStringLiteral(":ID"), id)
            .bind(QStringLiteral(":PinYin"), PinYinInitials(name))
            .bind(QStringLiteral(":Name"), name)
            .bind(QStringLiteral(":BianHao"), code)
            .bind(QStringLiteral(":DanWei"), pick(units))
            .bind(QStringLiteral(":DanJia"), 5 + random.bounded(300))
            .bind(QStringLiteral(":ChengBenJia"), 2 + random.bounded(100))
            .bind(QStringLiteral(":ShuLiang"), random.bounded(200))
            .bind(QStringLiteral(":BeiZhu"), pick(remarks))
            .bind(QStringLiteral(":UID"), pick(users))
            .exec();
    }
    tx.commit();
}

// Runs the plain scan statement GoodsSearch builds for the keyword, selecting only ID, and
// collects the IDs in the order the rows come back; the callers pass -1 for every match or 50 for
// a cap.
QList<qint64> literalIds(const QString &keyword, int limit)
{
    const GoodsSearch::Statement statement = GoodsSearch::scanStatement(QStringLiteral("ID"), keyword, limit);
    SqlQuery query = Exec(statement.sql, statement.params);
    QList<qint64> ids;
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

// label becomes part of the benchmark names; text is UTF-8, or "@" for the barcode picked in main.
struct Keyword
{
    const char *label;
    const char *text;
};

// Short (one and two characters), long, Chinese, code and no-hit keywords; "@" stands
// for the whole barcode of one generated item (a scanned code).
const Keyword keywords[] = {
    {"short_1char_cn", "茶"},     {"short_2char_py", "nc"},          {"short_2char_cn", "奶茶"},
    {"long_cn", "芒果慕斯"},      {"long_cn_rare", "水蜜桃杨枝拿铁"}, {"long_pinyin", "mgms"},
    {"code_whole", "@"}, {"code_part", "04212"},  {"remark_ascii", "hot"},           {"nohit_cn", "不存在的商品"},
    {"nohit_code", "1234567890123"},
};

} // namespace

// Builds the catalogue and its index once, registers a pair of benchmarks for each keyword and
// limit, checks that both searches agree, and only then runs the benchmarks.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int goods = 100000;
    for (int i = 1; i < argc; ++i) {
        // --goods=N is read with atoi, so text that is not a number yields 0; the flag is left in
        // argv.
        if (std::strncmp(argv[i], "--goods=", 8) == 0)
            goods = std::atoi(argv[i] + 8);
    }

    // The database file lives in a temporary folder that is removed when dir goes out of scope at
    // the end of main, after Db::closeAll.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.db"));
    CreateDatabase(path);
    App().DatabasePath = path;

    QElapsedTimer timer;
    timer.start();
    generateGoods(goods);
    std::printf("generated %d goods in %lld ms\n", goods, static_cast<long long>(timer.elapsed()));
    // The index is built only after all goods exist and is timed on its own; a failed build ends
    // the run with status 1 before any benchmark.
    timer.restart();
    if (!GoodsSearch::ensureIndex()) {
        std::fprintf(stderr, "the search index could not be built\n");
        return 1;
    }
    std::printf("built the search index in %lld ms\n", static_cast<long long>(timer.elapsed()));

    // The "@" keyword searches for the whole barcode of the middle item, ID goods/2 (50,000 by
    // default).
    const QString scannedCode =
        ScalarValue(QStringLiteral("select BianHao from ShangPin where ID = :ID"), {{QStringLiteral("ID"), goods / 2}})
            .toString();
    auto keywordText = [&scannedCode](const Keyword &keyword) {
        return std::strcmp(keyword.text, "@") == 0 ? scannedCode : QString::fromUtf8(keyword.text);
    };
    for (const Keyword &keyword : keywords) {
        const QString text = keywordText(keyword);
        // -1 asks for all matches and 50 caps them; 11 keywords times two limits times two
        // searches register 44 benchmarks.
        for (const int limit : {-1, 50}) {
            const std::string suffix = std::string(keyword.label) + (limit < 0 ? "/all" : "/limit50");
            // text and limit are captured by value because the lambda runs later, after this
            // loop's variables are gone.
            benchmark::RegisterBenchmark(("indexed/" + suffix).c_str(), [text, limit](benchmark::State &state) {
                qsizetype hits = 0;
                for (auto _ : state) {
                    const QList<qint64> ids = GoodsSearch::ids(text, limit);
                    // Only the last iteration's size is kept; it becomes the hits counter, so both
                    // searches report how many goods they found.
                    hits = ids.size();
                    // Keeps the result from being optimised away without copying it.
                    benchmark::DoNotOptimize(ids.data());
                }
                state.counters["hits"] = double(hits);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("like/" + suffix).c_str(), [text, limit](benchmark::State &state) {
                qsizetype hits = 0;
                for (auto _ : state) {
                    const QList<qint64> ids = literalIds(text, limit);
                    hits = ids.size();
                    benchmark::DoNotOptimize(ids.data());
                }
                state.counters["hits"] = double(hits);
            })->Unit(benchmark::kMicrosecond);
        }
    }

    // Sanity: both answer the same before anything is timed.
    for (const Keyword &keyword : keywords) {
        const QString text = keywordText(keyword);
        // Compares the ID lists, order included, both unlimited and capped at 50, so timings are
        // reported only when both searches return the same goods; the first mismatch exits with
        // status 1.
        if (GoodsSearch::ids(text) != literalIds(text, -1) || GoodsSearch::ids(text, 50) != literalIds(text, 50)) {
            std::fprintf(stderr, "results differ for %s\n", keyword.label);
            return 1;
        }
    }

    // The library reads its own flags from argv only after every keyword has been registered and
    // checked.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Db::closeAll();
    return 0;
}
