#include "AppGlobals.h"
#include "Builders.h"
#include "Report.h"
#include "ReportData.h"
#include "ReportExport.h"
#include "TestFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A logic library's export: a statement's rows written as an XLSX workbook
// through the report library alone. This test links no widgets and runs
// without a GUI application, so a widget creeping into the report logic fails
// to build here.
class tst_StatementXlsx : public QObject
{
    Q_OBJECT

private slots:
    void statementToWorkbook();
};

namespace {

// One part of the workbook (a zip archive), read by unzip.
QString workbookPart(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

} // namespace

void tst_StatementXlsx::statementToWorkbook()
{
    TestShop shop;
    App().NumberFormat = QStringLiteral("0.##");
    App().MoneyFormat = QStringLiteral("￥0.##");
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("0001"), .DanJia = 12.5, .ShuLiang = 5});
    AddGoods({.Name = QStringLiteral("蛋糕"), .BianHao = QStringLiteral("0042"), .DanJia = 30, .ShuLiang = 2});

    const QList<ReportColumn> columns{
        ReportColumn(QStringLiteral("BianHao"), QStringLiteral("编号"))
            .withTotal(ReportColumn::Total::Count, QStringLiteral("共0种")),
        ReportColumn(QStringLiteral("Name"), QStringLiteral("名称")),
        ReportColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), ReportColumn::Kind::Money)
            .withTotal(ReportColumn::Total::Sum),
    };
    Report report;
    report.LoadFromText(QStringLiteral(
        "<html><body><p><b>{{Memo1}}</b></p>{{#goods}}<table><thead><tr>{{#columns}}<th>{{caption}}</th>{{/columns}}"
        "</tr></thead>{{#rows}}<tr>{{#cells}}<td>{{value}}</td>{{/cells}}</tr>{{/rows}}"
        "<tr>{{#totals}}<td>{{value}}</td>{{/totals}}</tr></table>{{/goods}}</body></html>"));
    report.SetText(QStringLiteral("Memo1"), QStringLiteral("商品价目"));
    report.AddDataset(ReportDataset::fromSql(QStringLiteral("goods"), columns,
                                             QStringLiteral("select * from ShangPin order by BianHao")));

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("goods.xlsx"));
    QCOMPARE(ExportReport(report, file, ExportFormat::Xlsx), QString());

    const QString strings = workbookPart(file, QStringLiteral("xl/sharedStrings.xml"));
    const QString sheet = workbookPart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY2(!sheet.isEmpty(), "the workbook has no first sheet");
    for (const char *text : {"商品价目", "编号", "单价", "0001", "0042", "蛋糕"})
        QVERIFY2(strings.contains(QString::fromUtf8(text)), text);
    // Prices, their sum and the count are numbers, not text.
    for (const char *number : {"<v>12.5</v>", "<v>30</v>", "<v>42.5</v>", "<v>2</v>"})
        QVERIFY2(sheet.contains(QLatin1String(number)), number);
}

QTEST_GUILESS_MAIN(tst_StatementXlsx)
#include "tst_statementxlsx.moc"
