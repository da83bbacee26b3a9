/*
 * Builds reports from shipped templates and datasets and checks what ExportReport, PreviewReport
 * and ExportReportWithDialog produce. The HTML output is read as text, the workbook through
 * LibreOffice, and the PDF through pdfinfo and pdftotext. salesReport fills the database with
 * sales and their lines, then ties a master dataset and a per-sale detail query to a Report. The
 * grid tests shape a DataGrid as a user would and turn it into a dataset with
 * ReportDatasetFromGrid, so the report's cell and footer text can be compared with the grid's.
 * init fixes the clock and the number and money patterns and routes the file opener into m_opened;
 * cleanup clears these hooks and the clock so no test sees another's.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridReport.h"
#include "Report.h"
#include "ReportDocument.h"
#include "ReportExport.h"
#include "ReportPreview.h"
#include "TestFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

// List reports: a shipped template filled with a sales list and its lines,
// exported as HTML, XLSX and PDF and read back by independent programs.
class tst_ReportExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void htmlExport();
    void xlsxReadByLibreOffice();
    void pdfPagesReadByPdftotext();
    void templateFailures_data();
    void templateFailures();
    void gridDatasetFollowsTheGrid();
    void gridAndReportShowValuesAlike_data();
    void gridAndReportShowValuesAlike();
    void sumTotalsAreExact_data();
    void sumTotalsAreExact();
    void previewShowsThePages();
    void exportCommand();

private:
    Report salesReport(int sales);
    // Runs an external program and returns its standard output, or an empty string after a timeout
    // or a crash.
    static QString run(const QString &program, const QStringList &arguments, int timeoutMs = 120000);

    std::unique_ptr<TestShop> m_shop;
    QTemporaryDir m_out;
    QStringList m_opened;   // files the export handed to the desktop
};

void tst_ReportExport::init()
{
    m_shop = std::make_unique<TestShop>();
    QDir().mkpath(ReportFolder());
    for (const QString &name : QDir(QStringLiteral(SHIPPED_TEMPLATES)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(SHIPPED_TEMPLATES "/") + name, ReportFolder() + name);
    // Fixed patterns make money read ￥57 or ￥12.5 whatever the shop's defaults are.
    App().NumberFormat = QStringLiteral("0.##");
    App().MoneyFormat = QStringLiteral("￥0.##");
    // A frozen clock makes the print and export times and the proposed file name predictable.
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(15, 30, 5)));
    // Files are recorded instead of being handed to the desktop, so exportCommand can see which
    // ones would be opened.
    SetExportedFileOpener([this](const QString &file) { m_opened << file; });
}

void tst_ReportExport::cleanup()
{
    // Empty functions restore the default chooser and opener.
    SetExportFileChooser({});
    SetExportedFileOpener({});
    m_opened.clear();
    m_shop.reset();
    Clock::reset();
}

QString tst_ReportExport::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // A crash counts as a failure as well as a timeout; stderr goes to the log for diagnosis.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        qWarning() << program << "did not finish" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Sales 1..n, each with two lines; the codes keep leading zeros.
Report tst_ReportExport::salesReport(int sales)
{
    const QList<ReportColumn> saleColumns{
        ReportColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"))
            .withTotal(ReportColumn::Total::Count, QStringLiteral("累计：0笔")),
        ReportColumn(QStringLiteral("HuiYuanKaHao"), QStringLiteral("会员卡号")),
        ReportColumn(QStringLiteral("ZongJinE"), QStringLiteral("总金额"), ReportColumn::Kind::Money)
            .withTotal(ReportColumn::Total::Sum),
        ReportColumn(QStringLiteral("CreateDt"), QStringLiteral("销售时间"), ReportColumn::Kind::DateTime),
    };
    const QList<ReportColumn> lineColumns{
        ReportColumn(QStringLiteral("Name"), QStringLiteral("商品名称")),
        ReportColumn(QStringLiteral("BianHao"), QStringLiteral("商品编号")),
        ReportColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), ReportColumn::Kind::Number),
        ReportColumn(QStringLiteral("JinE"), QStringLiteral("金额"), ReportColumn::Kind::Money)
            .withTotal(ReportColumn::Total::Sum),
    };
    for (int i = 1; i <= sales; ++i) {
        TicketRow ticket;
        // The index is padded to two digits, so string order matches sale order up to 99 sales.
        ticket.SellNum = QStringLiteral("202603081200%1").arg(i, 2, 10, QLatin1Char('0'));
        ticket.SellState = 100;
        ticket.CreateDt = QDateTime(QDate(2026, 3, 8), QTime(12, 0).addSecs(60 * i));
        ticket.lines = {TicketLine{QStringLiteral("珍珠奶茶"), QStringLiteral("0001"), 12.5, 1, 10},
                        TicketLine{QStringLiteral("提拉米苏"), QStringLiteral("0042"), 8, 2, 10}};
        AddTicket(ticket);
    }
    // Overrides every sale's total and member card so the totals are simple: 28.5 per sale, 57 for
    // two, 1140 for forty. The card number keeps a leading zero.
    Exec(QStringLiteral("update Sell set ZongJinE = 28.5, HuiYuanKaHao = '00801'"));
    ReportDataset list = ReportDataset::fromSql(QStringLiteral("frxDBDataset_Sell"), saleColumns,
                                                QStringLiteral("select * from Sell order by SellNum"));
    // For each sale row the detail query runs with :SellNum bound from that row's SellNum field,
    // which puts the sale's two lines under it.
    list.attachDetails(QStringLiteral("frxDBDataset_SellDetail"), lineColumns,
                       QStringLiteral("select * from SellRecord where SellNum = :SellNum order by ID"),
                       QStringLiteral("SellNum"));
    Report report;
    // Loaded by name from the report folder, where init copied the shipped templates.
    report.LoadFromFile(QStringLiteral("SellRecord.html"));
    // Memo1 and Memo35 are text slots of the template, holding the title and the print line.
    report.SetText(QStringLiteral("Memo1"), QStringLiteral("沐岚川蛋糕房销售报表"));
    report.SetText(QStringLiteral("Memo35"), QStringLiteral("打印时间：2026-3-8 15:30:05  操作人：管理员"));
    report.AddDataset(list);
    return report;
}

void tst_ReportExport::htmlExport()
{
    Report report = salesReport(2);
    const QString file = m_out.filePath(QStringLiteral("sales.htm"));
    QCOMPARE(ExportReport(report, file, ExportFormat::Html), QString());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(in.readAll());
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(html.contains(QStringLiteral("<h1>沐岚川蛋糕房销售报表</h1>")));
    QVERIFY(html.contains(QStringLiteral("操作人：管理员")));
    QVERIFY(html.contains(QStringLiteral(">00801<")));        // text keeps its zeros
    QVERIFY(html.contains(QStringLiteral(">￥57<")));         // total of the sales
    QVERIFY(html.contains(QStringLiteral(">累计：2笔<")));
    QCOMPARE(html.count(QStringLiteral(">提拉米苏<")), 2);   // lines under each sale
    QVERIFY(html.contains(QStringLiteral(">2026-3-8 12:01:00<")));
    // No template markers and no typed-value marks may be left in the output.
    QVERIFY(!html.contains(QStringLiteral("{{")));
    QVERIFY(!html.contains(QChar(TypedMarks::Begin)));
}

// LibreOffice converts the workbook to a flat OpenDocument sheet: its cell types
// show what an independent reader makes of the cells.
void tst_ReportExport::xlsxReadByLibreOffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The test is skipped rather than failed where LibreOffice is not installed.
    if (soffice.isEmpty())
        QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
    Report report = salesReport(2);
    const QString file = m_out.filePath(QStringLiteral("sales.xlsx"));
    QCOMPARE(ExportReport(report, file, ExportFormat::Xlsx), QString());

    // A private profile in the temporary folder keeps this conversion apart from the user's
    // LibreOffice profile and any running instance.
    const QString profile = QUrl::fromLocalFile(m_out.filePath(QStringLiteral("lo-profile"))).toString();
    // Flat ODS is plain XML, so the converted cells can be read with QXmlStreamReader; a failed
    // conversion shows up when the file is opened.
    run(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                  QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"), m_out.path(), file});
    QFile fods(m_out.filePath(QStringLiteral("sales.fods")));
    QVERIFY2(fods.open(QIODevice::ReadOnly), "LibreOffice did not convert the workbook");

    // text of each cell -> (value type, value)
    QMultiMap<QString, QPair<QString, QString>> cells;
    QXmlStreamReader xml(&fods);
    // State of the cell being read: its type and value attributes, and its text gathered across
    // character events.
    QString type, value, text;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("table-cell")) {
            inCell = true;
            type = xml.attributes().value(QStringLiteral("office:value-type")).toString();
            value = xml.attributes().value(QStringLiteral("office:value")).toString();
            // Date cells keep their value in office:date-value rather than office:value.
            if (value.isEmpty())
                value = xml.attributes().value(QStringLiteral("office:date-value")).toString();
            text.clear();
        } else if (inCell && xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("table-cell")) {
            inCell = false;
            // Empty cells are skipped. The displayed text is the key, so a value shown more than
            // once keeps several entries.
            if (!text.trimmed().isEmpty())
                cells.insert(text.trimmed(), {type, value});
        }
    }
    QVERIFY(!xml.hasError());
   
    QVERIFY(cells.contains(QStringLiteral("沐岚川蛋糕房销售报表")));
    // Codes with leading zeros must stay text and not become numbers.
    QCOMPARE(cells.value(QStringLiteral("00801")).first, QStringLiteral("string"));
    QCOMPARE(cells.value(QStringLiteral("0042")).first, QStringLiteral("string"));
    QCOMPARE(cells.value(QStringLiteral("202603081200" "01")).first, QStringLiteral("string"));
    // Money cells show ￥28.5 but hold the number 28.5, so the sheet can calculate with them.
    QCOMPARE(cells.value(QStringLiteral("￥28.5")), qMakePair(QStringLiteral("float"), QStringLiteral("28.5")));
    QCOMPARE(cells.value(QStringLiteral("￥57")), qMakePair(QStringLiteral("float"), QStringLiteral("57")));
    QCOMPARE(cells.value(QStringLiteral("￥12.5")), qMakePair(QStringLiteral("float"), QStringLiteral("12.5")));
    // The count total shows text around the number but is stored as the number 2.
    QCOMPARE(cells.value(QStringLiteral("累计：2笔")), qMakePair(QStringLiteral("float"), QStringLiteral("2")));
    QCOMPARE(cells.value(QStringLiteral("2026-3-8 12:01:00")).first, QStringLiteral("date"));
    // The date cell's value is an ISO date-time, while its text uses the shop's short form.
    QVERIFY(cells.value(QStringLiteral("2026-3-8 12:01:00")).second.startsWith(QStringLiteral("2026-03-08T12:01:00")));
}

void tst_ReportExport::pdfPagesReadByPdftotext()
{
    Report report = salesReport(40);   // more than one landscape page
    const QString file = m_out.filePath(QStringLiteral("sales.pdf"));
    QCOMPARE(ExportReport(report, file, ExportFormat::Pdf), QString());
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    QVERIFY2(info.contains(QStringLiteral("Page size:")), qPrintable(info));
    // 842 × 595 points is A4 landscape.
    QVERIFY2(info.contains(QStringLiteral("842 x 595")), qPrintable(info));   // A4 landscape
    // The page count is the text after Pages: up to the end of that line.
    const int pages = info.section(QStringLiteral("Pages:"), 1).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
    QVERIFY2(pages >= 2, qPrintable(info));

    // Qt's PDF text layer names a few ideographs (米, 人, 金) by the Kangxi radical
    // that shares their glyph; NFKC folds those back.
    const QString first = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                            QStringLiteral("1"), QStringLiteral("-layout"), file, QStringLiteral("-")})
                              .normalized(QString::NormalizationForm_KC);
    QVERIFY2(first.contains(QStringLiteral("沐岚川蛋糕房销售报表")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("00801")));
    QVERIFY2(first.contains(QStringLiteral("提拉米苏")), qPrintable(first.left(2000)));
    // Each \S stands for the single character after a number, and N is the page count read from
    // pdfinfo.
    QVERIFY2(first.contains(QRegularExpression(QStringLiteral("第\\s*1\\s*\\S\\s*共\\s*%1\\s*\\S").arg(pages))),
             "page number line");
    // The last page is read to check that the header repeats and that the totals come at the end.
    const QString last = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(pages), QStringLiteral("-l"),
                                                           QString::number(pages), QStringLiteral("-layout"), file, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    QVERIFY2(last.contains(QStringLiteral("销售编号")), "the table header repeats on every page");
    QVERIFY(last.contains(QStringLiteral("￥1140").normalized(QString::NormalizationForm_KC)));          // 40 × 28.5 in the totals row
    // The record count line covers all 40 sales.
    QVERIFY(last.contains(QStringLiteral("共 40 条记录")));
}

void tst_ReportExport::templateFailures_data()
{
    QTest::addColumn<QString>("templateText");   // empty: no file
    QTest::addColumn<QString>("message");
    // The message prefix is what every output path reports for this failure.
    QTest::newRow("missing") << QString() << "找不到报表模板：";
    QTest::newRow("unclosed section") << "<h1>{{Memo1}}</h1>{{#frxDBDataset_Sell}}<p>x</p>" << "报表模板有错误：";
    QTest::newRow("unclosed tag") << "<h1>{{Memo1</h1>" << "报表模板有错误：";
}

void tst_ReportExport::templateFailures()
{
    QFETCH(QString, templateText);
    QFETCH(QString, message);
    const QString path = ReportFolder() + QStringLiteral("Broken.html");
    // An empty text writes no file, which makes this the missing-template case.
    if (!templateText.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(templateText.toUtf8());
    }
    Report report;
    // LoadFromFile reports whether the file was found; a broken template still loads and only
    // fails when rendered.
    QCOMPARE(report.LoadFromFile(QStringLiteral("Broken.html")), !templateText.isEmpty());
    report.SetText(QStringLiteral("Memo1"), QStringLiteral("标题"));
    for (ExportFormat format : {ExportFormat::Html, ExportFormat::Xlsx, ExportFormat::Pdf}) {
        const QString file = m_out.filePath(QStringLiteral("broken.") + ExportSuffix(format));
        // Every format fails the same way with the message, and no partial file is left at the
        // target.
        QVERIFY(ExportReport(report, file, format).startsWith(message));
        QVERIFY(!QFile::exists(file));
    }
    // The preview shows the message instead of a window.
    QVERIFY(!PreviewReport(report));
    QVERIFY(m_shop->messages().lastText().startsWith(message));
}

// The report follows what the grid shows: visible columns in their order, rows
// sorted and filtered as on screen, footers as totals.
void tst_ReportExport::gridDatasetFollowsTheGrid()
{
    // Prices 12, 30 and 9.5: sorting by price descending and keeping prices above 9.5 leaves 0002,
    // then 0001.
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("0001"), .DanJia = 12, .ShuLiang = 5});
    AddGoods({.Name = QStringLiteral("蛋糕"), .BianHao = QStringLiteral("0002"), .DanJia = 30, .ShuLiang = 2});
    AddGoods({.Name = QStringLiteral("柠檬茶"), .BianHao = QStringLiteral("0003"), .DanJia = 9.5, .ShuLiang = 1});
    DataGrid grid(QStringLiteral("DBGridEh_ShangPin"), nullptr);
    grid.setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("名称")).withFooter(DataGridColumn::Footer::Count, QStringLiteral("0笔")),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号")),
        DataGridColumn(QStringLiteral("ChengBenJia"), QStringLiteral("成本价"), 80, DataGridColumn::Format::Money),
        DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 80, DataGridColumn::Format::Money)
            .withFooter(DataGridColumn::Footer::Sum),
    });
    grid.open(QStringLiteral("select * from ShangPin"));
    grid.setColumnVisible(2, false);                     // cost hidden (no permission)
    // BianHao moves to the front of the visual order, and the other columns keep their order
    // behind it.
    grid.setVisualOrder({QStringLiteral("BianHao")});
    grid.sortByField(QStringLiteral("DanJia"), Qt::DescendingOrder);
    grid.setRowFilter([](const DataGridRow &row) { return row.value(QStringLiteral("DanJia")).toDouble() > 9.5; });

    // The extra field ID is carried in the rows without becoming a column, so the dataset has only
    // the 3 visible columns.
    const ReportDataset dataset = ReportDatasetFromGrid(QStringLiteral("frxDBDataset_ShangPin"), &grid, {QStringLiteral("ID")});
    QStringList captions;
    for (const ReportColumn &column : dataset.columns())
        captions << column.caption;
    QCOMPARE(captions, (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单价")}));
    QCOMPARE(dataset.rowCount(), 2);
    QCOMPARE(dataset.value(0, QStringLiteral("BianHao")).toString(), QStringLiteral("0002"));
    QCOMPARE(dataset.value(1, QStringLiteral("BianHao")).toString(), QStringLiteral("0001"));
    QVERIFY(dataset.value(0, QStringLiteral("ID")).isValid());
    // The sum covers only the shown rows, 30 + 12 = 42, without the filtered 9.5, and the grid's
    // own footer agrees.
    QCOMPARE(dataset.total(dataset.columns().at(2)).text, QStringLiteral("￥42"));
    QCOMPARE(dataset.total(dataset.columns().at(2)).text, grid.footerText(QStringLiteral("DanJia")));
    // The count pattern's 0 becomes the 2 rows left after filtering.
    QCOMPARE(dataset.total(dataset.columns().at(1)).text, QStringLiteral("2笔"));

    Report report;
    // rows is the section over the dataset's rows; money renders in the shop's pattern, so 30
    // becomes ￥30.
    report.LoadFromText(QStringLiteral("{{#frxDBDataset_ShangPin}}{{#rows}}{{BianHao}}={{DanJia}};{{/rows}}{{/frxDBDataset_ShangPin}}"));
    report.AddDataset(dataset);
    QCOMPARE(report.Render(), QStringLiteral("0002=￥30;0001=￥12;"));
}

void tst_ReportExport::gridAndReportShowValuesAlike_data()
{
    // Enums are kept as int in the data table and cast back in the test.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ownPattern");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("totalPattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("footer");
    using F = ValueFormat;
    using T = ColumnTotal;
    // Under ￥0.##, 12.345 rounds to ￥12.35 in the cell and in the one-row sum alike.
    QTest::newRow("money and its sum") << int(F::Money) << "" << int(T::Sum) << "" << "12.345" << "￥12.35" << "￥12.35";
    // The column's own pattern 0.0 takes the place of the shop's, rounding 2.25 up to 2.3.
    QTest::newRow("own number pattern") << int(F::Number) << "0.0" << int(T::Sum) << "" << "2.25" << "2.3" << "2.3";
    QTest::newRow("count without pattern") << int(F::Text) << "" << int(T::Count) << "" << "0001" << "0001" << "1";
    // The 0 in a count pattern is replaced by the count, 1.
    QTest::newRow("count with pattern") << int(F::Text) << "" << int(T::Count) << "共0笔" << "0001" << "0001" << "共1笔";
    // A text column shows the raw 1.25, yet its sum uses the column's pattern 0.# and reads 1.3.
    QTest::newRow("sum of a text column with a pattern")
        << int(F::Text) << "0.#" << int(T::Sum) << "" << "1.25" << "1.25" << "1.3";
    QTest::newRow("fixed footer text") << int(F::Text) << "" << int(T::Text) << "合计" << "a" << "a" << "合计";
    // Date columns drop the time and the leading zeros of month and day.
    QTest::newRow("date") << int(F::Date) << "" << int(T::None) << "" << "2026-03-08 12:01:00" << "2026-3-8" << "";
    QTest::newRow("date-time") << int(F::DateTime) << "" << int(T::None) << "" << "2026-03-08 12:01:00"
                               << "2026-3-8 12:01:00" << "";
    // A value that is not a number is shown as it stands and gets no footer.
    QTest::newRow("no number in a money column") << int(F::Money) << "" << int(T::None) << "" << "abc" << "abc" << "";
}

// The grid on the screen and the report made from it show every value and
// every footer alike.
void tst_ReportExport::gridAndReportShowValuesAlike()
{
    QFETCH(int, format);
    QFETCH(QString, ownPattern);
    QFETCH(int, total);
    QFETCH(QString, totalPattern);
    QFETCH(QString, value);
    QFETCH(QString, cell);
    QFETCH(QString, footer);

    DataGrid grid(QStringLiteral("DBGridEh_Values"), nullptr);
    grid.setColumns({DataGridColumn(QStringLiteral("V"), QStringLiteral("值"), 80, ValueFormat(format))
                         .withNumberFormat(ownPattern)
                         .withFooter(ColumnTotal(total), totalPattern)});
    // One row with the value bound as text, so the column's format alone decides how it is shown.
    grid.open(QStringLiteral("select :V as V"), {{QStringLiteral("V"), value}});
    const ReportDataset dataset = ReportDatasetFromGrid(QStringLiteral("values"), &grid);
    const ReportColumn &column = dataset.columns().at(0);

    // The grid's display text is the reference the report must match.
    QCOMPARE(grid.model()->data(grid.model()->index(0, 0)).toString(), cell);
    QCOMPARE(dataset.cell(0, column).text, cell);
    QCOMPARE(grid.footerText(0), footer);
    QCOMPARE(dataset.total(column).text, footer);
}

void tst_ReportExport::sumTotalsAreExact_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("total");
    // Ten doubles of 0.1 added in floating point come to just under 1, so the expected 1 shows the
    // total is not a plain double sum.
    QTest::newRow("ten times 0.1") << "0.1" << 10 << "1";
    QTest::newRow("three times 33.33") << "33.33" << 3 << "99.99";
    // Totals whose cents a double sum does not keep.
    QTest::newRow("large total") << "4115226300411.52" << 3 << "12345678901234.56";
    QTest::newRow("larger total") << "4115226300411.52" << 7 << "28806584102880.64";
    // 10 × 1000000000000.005 = 10000000000000.05: the half cents add up to 5 cents before the
    // single rounding.
    QTest::newRow("half cents on a large total") << "1000000000000.005" << 10 << "10000000000000.05";
}

// The sum of a money column, as a report's totals row shows it: each stored
// amount added exactly, rounded once.
void tst_ReportExport::sumTotalsAreExact()
{
    QFETCH(QString, amount);
    QFETCH(int, rows);
    QFETCH(QString, total);
    App().NumberFormat = QStringLiteral("0.##");
    for (int i = 0; i < rows; ++i)
        Exec(QStringLiteral("insert into ZhangWu(Name, JinE, LeiBie) values('房租', :JinE, '支出')"),
             {{QStringLiteral("JinE"), amount.toDouble()}});
    const ReportColumn column = ReportColumn(QStringLiteral("JinE"), QStringLiteral("金额"), ValueFormat::Number)
                                    .withTotal(ReportColumn::Total::Sum);
    const ReportDataset dataset =
        ReportDataset::fromSql(QStringLiteral("ZhangWu"), {column}, QStringLiteral("select JinE from ZhangWu"));
    QCOMPARE(dataset.rowCount(), rows);
    QCOMPARE(dataset.total(column).text, total);
}

void tst_ReportExport::previewShowsThePages()
{
    Report report = salesReport(3);
    // Filled by the timer inside the preview's event loop; stays 0 if the dialog was not found.
    int pages = 0;
    QString title;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        auto *view = dialog->findChild<QPrintPreviewWidget *>();
        QVERIFY(view);
        view->updatePreview();
        pages = view->pageCount();
        dialog->reject();
    });
    QVERIFY(PreviewReport(report));
    // 3 sales with 2 lines each fit on one page.
    QCOMPARE(pages, 1);
    // The window title adds the report title from Memo1.
    QCOMPARE(title, QStringLiteral("打印预览 - 沐岚川蛋糕房销售报表"));
}

// The export command of a list window: proposed name, export time set after the
// dialog, "导出完成！".
void tst_ReportExport::exportCommand()
{
    Report report = salesReport(1);
    QString proposed;
    const QString target = m_out.filePath(QStringLiteral("导出.xlsx"));
    // The chooser takes the place of the file dialog: it records the proposed name and returns the
    // path to write.
    SetExportFileChooser([&](const QString &base, ExportFormat format) {
        proposed = base + QLatin1Char('.') + ExportSuffix(format);
        return target;
    });
    // The last argument runs after the dialog and before writing; here it replaces the print line
    // with an export line.
    QVERIFY(ExportReportWithDialog(nullptr, report, ExportFileBaseName(QStringLiteral("销售报表")), ExportFormat::Xlsx,
                                   [](Report &r) { r.SetText(QStringLiteral("Memo35"), QStringLiteral("导出时间：…")); }));
    // The proposed name puts the frozen time, with full-width colons, in brackets before the base
    // name.
    QCOMPARE(proposed, QStringLiteral("【2026-3-8 15：30：05】销售报表.xlsx"));
    QCOMPARE(report.Text(QStringLiteral("Memo35")), QStringLiteral("导出时间：…"));
    // More than 1000 bytes shows that a real workbook was written, not an empty file.
    QVERIFY(QFile(target).size() > 1000);
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("导出完成！"));
    QCOMPARE(m_opened, QStringList{target});   // the workbook is opened for the user

    // A web page export is not opened.
    const QString page = m_out.filePath(QStringLiteral("导出.htm"));
    SetExportFileChooser([&](const QString &, ExportFormat) { return page; });
    QVERIFY(ExportReportWithDialog(nullptr, report, QStringLiteral("x"), ExportFormat::Html));
    // Still only the workbook: the HTML export did not call the opener.
    QCOMPARE(m_opened, QStringList{target});

    SetExportFileChooser([](const QString &, ExportFormat) { return QString(); });   // cancelled
    m_shop->messages().clear();
    // A cancelled dialog returns false and posts no message.
    QVERIFY(!ExportReportWithDialog(nullptr, report, QStringLiteral("x"), ExportFormat::Html));
    QVERIFY(m_shop->messages().texts().isEmpty());
}

QTEST_MAIN(tst_ReportExport)
#include "tst_reportexport.moc"
