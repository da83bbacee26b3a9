// "导出数据" of a long list: 50,000 sold lines in a grid of eight columns (codes,
// names, amounts, quantities, times) written as a workbook, the whole export
// as the window runs it (values taken from the grid, workbook written on the
// worker thread, file put in place) beside the sheet writer alone.
#include "AppGlobals.h"
#include "BenchShop.h"
#include "BenchWidgets.h"
#include "Database.h"
#include "DataGrid.h"
#include "GridReport.h"
#include "ReportPreview.h"
#include "XlsxExport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Fills the sales-line table once with Rows rows, opens them in an eight-column grid and times the
// whole workbook export of that grid, then times the sheet writer alone on values computed on the
// fly. shop() builds one ExportShop on first use and both benchmarks share it, including its
// temporary folder. The file chooser and the opener are replaced so each export runs without a
// dialog and always lands at one fixed path.
constexpr int Rows = 50000;

struct ExportShop
{
    // Inserts every row inside one write transaction that is committed after the loop. Members are
    // initialised in declaration order, so the rows exist before grid is constructed and opened.
    BenchShop shop{[] {
        QSqlDatabase db = Db::connection();
        WriteGuard tx(db);
        SqlQuery line(db);
        line.prepare(QStringLiteral("insert into SellRecord(SellNum, BianHao, Name, DanJia, ShuLiang, JinE, CreateDt, Seller) "
                                    "values(:SellNum, :BianHao, :Name, :DanJia, :ShuLiang, :JinE, :CreateDt, '收银员')"));
        for (int i = 0; i < Rows; ++i) {
            // For i = 7 this gives SellNum 20260308000007, BianHao 0007, ShuLiang 2, JinE 25.0 and
            // minute 07. Codes and names repeat every 900 rows.
            line.bind(QStringLiteral(":SellNum"), QStringLiteral("20260308%1").arg(i, 6, 10, QLatin1Char('0')))
                .bind(QStringLiteral(":BianHao"), QStringLiteral("%1").arg(i % 900, 4, 10, QLatin1Char('0')))
                .bind(QStringLiteral(":Name"), QStringLiteral("珍珠奶茶%1").arg(i % 900))
                .bind(QStringLiteral(":DanJia"), 12.5)
                .bind(QStringLiteral(":ShuLiang"), 1 + i % 3)
                .bind(QStringLiteral(":JinE"), 12.5 * (1 + i % 3))
                .bind(QStringLiteral(":CreateDt"), QStringLiteral("2026-03-08 12:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')))
                .exec();
        }
        tx.commit();
    }};
    DataGrid grid{QStringLiteral("DBGridEh_SellRecord"), nullptr};
    QTemporaryDir out;

    ExportShop()
    {
        using Format = DataGridColumn::Format;
        grid.setColumns({
            DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 120)
                .withFooter(DataGridColumn::Footer::Count, QStringLiteral("累计：0笔")),
            DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 60),
            DataGridColumn(QStringLiteral("Name"), QStringLiteral("名称"), 120),
            DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 60, Format::Money),
            DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 60, Format::Number),
            DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 80, Format::Money)
                .withFooter(DataGridColumn::Footer::Sum),
            DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("销售时间"), 140, Format::DateTime),
            DataGridColumn(QStringLiteral("Seller"), QStringLiteral("售货员"), 80),
        });
        // Ordering by ID keeps the rows in insertion order.
        grid.open(QStringLiteral("select * from SellRecord order by ID"));
        const QString target = out.filePath(QStringLiteral("导出数据.xlsx"));
        // Ignores the suggested name and format, removes the previous file and returns the same
        // target every time, so each iteration writes a fresh file in one place.
        SetExportFileChooser([target](const QString &, ExportFormat) {
            QFile::remove(target);
            return target;
        });
        // Does nothing, so no viewer is launched after an export.
        SetExportedFileOpener([](const QString &) {});
    }
};

ExportShop &shop()
{
    // Built on first call by whichever benchmark runs first and reused afterwards.
    static ExportShop instance;
    return instance;
}

void BM_ExportGrid(benchmark::State &state)
{
    ExportShop &s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportGridToExcel(nullptr, &s.grid, QStringLiteral("导出数据")));
    // Read after the loop: the rows the grid holds and the size of the last workbook written.
    state.counters["rows"] = double(s.grid.rowCount());
    state.counters["bytes"] = double(QFileInfo(s.out.filePath(QStringLiteral("导出数据.xlsx"))).size());
}
// Real time is used because the workbook is written on another thread, which the main thread's CPU
// time would not include.
BENCHMARK(BM_ExportGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer alone on values made on the fly (no database, no grid).
void BM_WriteSheet(benchmark::State &state)
{
    // Used here only for its temporary folder.
    ExportShop &s = shop();
    GridSheet sheet;
    for (int c = 0; c < 8; ++c)
        sheet.columns << GridSheetColumn{QStringLiteral("列%1").arg(c), c % 2 ? ValueFormat::Money : ValueFormat::Text, 12, QColor()};
    sheet.rowCount = Rows;
    sheet.cell = [](int row, int column) {
        ShownValue v;
        if (column % 2) {
            v.type = ShownValue::Type::Number;
            // For row 3 this gives 1.5 in column 1, and 00000003 in column 0.
            v.number = row * 0.5;
            v.pattern = QStringLiteral("￥0.##");
        } else {
            v.text = QStringLiteral("%1").arg(row, 8, 10, QLatin1Char('0'));
        }
        return v;
    };
    const QString target = s.out.filePath(QStringLiteral("sheet.xlsx"));
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteGridXlsx(sheet, target));
}
BENCHMARK(BM_WriteSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
