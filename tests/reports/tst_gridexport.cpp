/*
 * Exports a DataGrid as an xlsx workbook through ExportGridToExcel and WriteGridXlsx, then checks
 * the result. The workbook test converts the file with a headless LibreOffice (soffice) into a
 * flat OpenDocument file and parses its first sheet with readFods. It then compares each cell's
 * text and value type with the grid's visible columns in visual order, the model's texts and the
 * footer; without soffice the test is skipped. init creates an ExportList table whose texts look
 * like numbers or formulas or carry quotes, fixes the number and money formats, and replaces the
 * file chooser and opener with hooks that cleanup removes. The other tests cover an existing file,
 * a missing folder, an empty list and a stopped export.
 */
#include "AppGlobals.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridReport.h"
#include "ReportPreview.h"
#include "TestFixture.h"
#include "XlsxExport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>

namespace {

// One sheet cell as LibreOffice reads it: its shown text and its value type
// ("string", "float", "date"; empty for an empty cell).
struct ReadCell
{
    QString text;
    QString type;
};
using ReadSheet = QList<QList<ReadCell>>;

// The first sheet of a flat OpenDocument file, empty trailing cells and rows dropped.
ReadSheet readFods(const QString &file)
{
    // A file that cannot be opened gives an empty sheet, which then fails the row-count
    // comparison.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    ReadSheet rows;
    QXmlStreamReader xml(&in);
    // tables goes to 1 at the start of the first table and to 2 at its end; each later table start
    // raises it again. Only elements of the first table pass the check below.
    int tables = 0;
    ReadCell cell;
    int repeat = 1;
    bool inCell = false;
    bool inParagraph = false;
    int paragraphs = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        const bool start = xml.isStartElement();
        const bool end = xml.isEndElement();
        if (start && xml.name() == QLatin1String("table"))
            ++tables;
        if (tables != 1)
            continue;
        if (start && xml.name() == QLatin1String("table-row")) {
            rows.append(QList<ReadCell>());
        } else if (start && (xml.name() == QLatin1String("table-cell") || xml.name() == QLatin1String("covered-table-cell"))) {
            inCell = true;
            paragraphs = 0;
            cell = {QString(), xml.attributes().value(QStringLiteral("office:value-type")).toString()};
            // A missing repeat attribute reads as 0 and becomes 1. A large repeat count adds at
            // most 64 copies; trailing empty copies are removed at the end anyway.
            repeat = std::min(64, std::max(1, xml.attributes().value(QStringLiteral("table:number-columns-repeated")).toInt()));
        } else if (start && xml.name() == QLatin1String("p") && inCell) {
            // Several paragraphs in one cell are joined with newlines, so paragraphs "a" and "b"
            // give "a\nb".
            if (paragraphs++ > 0)
                cell.text += QLatin1Char('\n');
            inParagraph = true;
        } else if (end && xml.name() == QLatin1String("p")) {
            inParagraph = false;
        } else if (inParagraph && xml.isCharacters()) {
            // Only character data inside a paragraph is kept, so whitespace between the table's
            // elements never reaches a cell.
            cell.text += xml.text();
        } else if (end && (xml.name() == QLatin1String("table-cell") || xml.name() == QLatin1String("covered-table-cell"))) {
            inCell = false;
            for (int i = 0; i < repeat; ++i)
                rows.last().append(cell);
        } else if (end && xml.name() == QLatin1String("table")) {
            ++tables;
        }
    }
    // Trailing cells with neither text nor type are dropped, then trailing empty rows. The sheet
    // then ends where the written data ends.
    for (QList<ReadCell> &row : rows) {
        while (!row.isEmpty() && row.last().text.isEmpty() && row.last().type.isEmpty())
            row.removeLast();
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// Gives the office:value-type that a cell in a column of this format must carry when it is
// non-empty. Number and Money give "float", Date and DateTime give "date", and Text falls through
// to "string".
QString typeOf(ValueFormat format)
{
    switch (format) {
    case ValueFormat::Number:
    case ValueFormat::Money: return QStringLiteral("float");
    case ValueFormat::Date:
    case ValueFormat::DateTime: return QStringLiteral("date");
    case ValueFormat::Text: break;
    }
    return QStringLiteral("string");
}

} // namespace

// "导出数据" of a list grid: the workbook is read back by LibreOffice and every
// cell must show what the grid shows, typed so that a spreadsheet can add up
// the numbers and keep codes as text.
class tst_GridExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void workbookShowsWhatTheGridShows_data();
    void workbookShowsWhatTheGridShows();
    void existingFileAndUnwritableFolder_data();
    void existingFileAndUnwritableFolder();
    void stoppedExportLeavesNothing();

private:
    // Builds a new seven-column grid over ExportList, replacing any earlier one. With footers,
    // Name gets a count footer whose text starts as "累计：0笔" and JinE gets a sum.
    DataGrid *makeGrid(bool footers);
    ReadSheet readBack(const QString &xlsx);

    std::unique_ptr<TestShop> m_shop;
    std::unique_ptr<DataGrid> m_grid;
    // The temporary folder lives as long as the test object and is shared by all test functions.
    // It also holds the LibreOffice profile and the converted files.
    QTemporaryDir m_out;
    // Each path that the export passes to the opener hook, so a test can check that only a
    // successful export opens its file.
    QStringList m_opened;
    // The path the chooser hook returns. init resets it and removes any file there; the
    // missing-folder case points it into a subfolder that does not exist.
    QString m_target;
};

void tst_GridExport::init()
{
    m_shop = std::make_unique<TestShop>();
    App().NumberFormat = QStringLiteral("0.##");
    App().MoneyFormat = QStringLiteral("￥0.##");
    Exec(QStringLiteral("create table ExportList(Name text, KaHao text, BianHao text, JinE real, ShuLiang real,"
                        " CreateDt text, BeiZhu text)"));
    const QList<QVariantList> rows{
        {QStringLiteral("珍珠奶茶"), QStringLiteral("00801"), QStringLiteral("0001"), 12.5, 3, QStringLiteral("2026-03-08 12:01:00"),
         QStringLiteral("少冰")},
        {QStringLiteral("提拉米苏"), QStringLiteral("000000123456789012"), QStringLiteral("0042"), 30, 1.25,
         QStringLiteral("2026-03-08 18:30:05"), QString()},
        {QStringLiteral("抹茶蛋糕"), QStringLiteral("1e5"), QStringLiteral("=1+1"), 0.345, 2, QStringLiteral("2026-12-31 23:59:59"),
         QStringLiteral("生日\"快乐\"")},
    };
    for (const QVariantList &row : rows) {
        Exec(QStringLiteral("insert into ExportList values(:Name, :KaHao, :BianHao, :JinE, :ShuLiang, :CreateDt, :BeiZhu)"),
             {{QStringLiteral("Name"), row.at(0)}, {QStringLiteral("KaHao"), row.at(1)}, {QStringLiteral("BianHao"), row.at(2)},
              {QStringLiteral("JinE"), row.at(3)}, {QStringLiteral("ShuLiang"), row.at(4)},
              {QStringLiteral("CreateDt"), row.at(5)}, {QStringLiteral("BeiZhu"), row.at(6)}});
    }
    m_target = m_out.filePath(QStringLiteral("导出数据.xlsx"));
    QFile::remove(m_target);
    SetExportFileChooser([this](const QString &, ExportFormat) { return m_target; });
    SetExportedFileOpener([this](const QString &file) { m_opened << file; });
}

void tst_GridExport::cleanup()
{
    SetExportFileChooser({});
    SetExportedFileOpener({});
    m_opened.clear();
    m_grid.reset();
    m_shop.reset();
}

DataGrid *tst_GridExport::makeGrid(bool footers)
{
    m_grid = std::make_unique<DataGrid>(QStringLiteral("DBGridEh_Export"), nullptr);
    DataGridColumn name(QStringLiteral("Name"), QStringLiteral("名称"), 100);
    DataGridColumn amount(QStringLiteral("JinE"), QStringLiteral("金额"), 80, DataGridColumn::Format::Money);
    if (footers) {
        name.withFooter(DataGridColumn::Footer::Count, QStringLiteral("累计：0笔"));
        amount.withFooter(DataGridColumn::Footer::Sum);
    }
    m_grid->setColumns({
        name,
        DataGridColumn(QStringLiteral("KaHao"), QStringLiteral("会员卡号"), 140),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 60),
        amount,
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 60, DataGridColumn::Format::Number),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("时间"), 140, DataGridColumn::Format::DateTime),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 120),
    });
    m_grid->resize(900, 300);
    // Ordering by rowid keeps the grid rows in insertion order, so row r of the model matches
    // sheet row r + 1.
    m_grid->open(QStringLiteral("select * from ExportList order by rowid"));
    return m_grid.get();
}

ReadSheet tst_GridExport::readBack(const QString &xlsx)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    // A private LibreOffice profile under m_out, given as a file URL, so the conversion does not
    // touch a user profile.
    const QString profile = QUrl::fromLocalFile(m_out.filePath(QStringLiteral("lo-profile"))).toString();
    QProcess office;
    office.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                           QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"), m_out.path(), xlsx});
    // If the conversion does not finish within 120 s, an empty sheet is returned, and the test
    // then fails on the row count.
    if (!office.waitForFinished(120000))
        return {};
    return readFods(m_out.filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".fods")));
}

void tst_GridExport::workbookShowsWhatTheGridShows_data()
{
    QTest::addColumn<QStringList>("order");     // fields moved to the front, in this order
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<bool>("footers");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("sortField");
    // The three rows cover: columns as defined without footer; three columns moved to the front
    // and two hidden, with footer; and KaHao moved, BianHao hidden, rows filtered by "蛋糕" and
    // sorted by JinE descending.
    QTest::newRow("as defined") << QStringList() << QStringList() << false << QString() << QString();
    QTest::newRow("moved and hidden columns, footer")
        << QStringList{QStringLiteral("JinE"), QStringLiteral("CreateDt"), QStringLiteral("Name")}
        << QStringList{QStringLiteral("BeiZhu"), QStringLiteral("ShuLiang")} << true << QString() << QString();
    QTest::newRow("filtered and sorted rows, footer over them")
        << QStringList{QStringLiteral("KaHao")} << QStringList{QStringLiteral("BianHao")} << true << QStringLiteral("蛋糕")
        << QStringLiteral("JinE");
}

void tst_GridExport::workbookShowsWhatTheGridShows()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, hidden);
    QFETCH(bool, footers);
    QFETCH(QString, filter);
    QFETCH(QString, sortField);
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
    DataGrid *grid = makeGrid(footers);
    grid->setVisualOrder(order);
    for (const QString &field : std::as_const(hidden))
        grid->setColumnVisible(grid->columnOfField(field), false);
    if (!filter.isEmpty())
        grid->setTextFilter(filter);
    if (!sortField.isEmpty())
        grid->sortByField(sortField, Qt::DescendingOrder);

    // A successful export returns true, opens the target exactly once through the hook and shows
    // no message.
    QVERIFY(ExportGridToExcel(nullptr, grid, QStringLiteral("导出数据")));
    QCOMPARE(m_opened, QStringList{m_target});
    QVERIFY(m_shop->messages().texts().isEmpty());

    // What the grid shows: its shown columns, the texts of its cells and footer.
    QList<int> shown;
    for (const QString &field : grid->visualOrder()) {
        const int column = grid->columnOfField(field);
        if (grid->isColumnVisible(column))
            shown << column;
    }
    // shown lists the visible columns in visual order; its size must equal all columns minus the
    // hidden ones.
    QCOMPARE(shown.size(), grid->columns().size() - hidden.size());
    const ReadSheet sheet = readBack(m_target);
    // The expected row count is one caption row, one row per row left after the filter, and one
    // footer row when footers are on.
    QCOMPARE(sheet.size(), 1 + grid->rowCount() + (footers ? 1 : 0));
    for (int r = 0; r < sheet.size(); ++r) {
        const QList<ReadCell> &row = sheet.at(r);
        const bool footerRow = footers && r == sheet.size() - 1;
        QVERIFY2(row.size() <= shown.size(), qPrintable(QStringLiteral("row %1 is wider than the grid").arg(r + 1)));
        for (int c = 0; c < shown.size(); ++c) {
            const int column = shown.at(c);
            const DataGridColumn &defined = grid->columns().at(column);
            // Cells dropped as trailing empties in readFods count as empty text with no type.
            const ReadCell cell = c < row.size() ? row.at(c) : ReadCell();
            QString expected;
            QString type;
            if (r == 0) {
                expected = defined.caption;
                type = QStringLiteral("string");
            } else if (footerRow) {
                // A footer cell must show the grid's footer text and still carry a float, so that
                // a spreadsheet can compute with counts and sums.
                expected = grid->footerText(column);
                if (!expected.isEmpty())
                    type = QStringLiteral("float");   // counts and sums stay numbers
            } else {
                // The expected text is the model's display string. Numbers must show in the
                // formats set in init yet keep a float or date type, while codes such as "00801",
                // "1e5" or "=1+1" must stay strings.
                expected = grid->model()->data(grid->model()->index(r - 1, column)).toString();
                if (!expected.isEmpty())
                    type = typeOf(defined.format);
            }
            const QString where = QStringLiteral("row %1, column %2 (%3)").arg(r + 1).arg(c + 1).arg(defined.caption);
            QVERIFY2(cell.text == expected, qPrintable(where + QStringLiteral(": ") + cell.text + QStringLiteral(" != ") + expected));
            // The type is checked only when text is expected, since an empty cell carries no value
            // type.
            if (!expected.isEmpty())
                QVERIFY2(cell.type == type, qPrintable(where + QStringLiteral(": type ") + cell.type));
        }
    }
}

void tst_GridExport::existingFileAndUnwritableFolder_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("answer");            // to "该文件已存在是否覆盖？"
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("written");
    const QString ask = QStringLiteral("该文件已存在是否覆盖？");
    // Each row pairs the answer to the overwrite question with the expected messages and whether a
    // file is written. In the missing-folder and empty-list rows no question is asked, so the
    // answer is never set.
    QTest::newRow("existing file kept") << "existing" << 7 << QStringList{ask} << false;
    QTest::newRow("existing file replaced") << "existing" << 6 << QStringList{ask} << true;
    QTest::newRow("folder that does not exist") << "no folder" << 0 << QStringList{QStringLiteral("导出文件失败！")} << false;
    QTest::newRow("empty list") << "empty" << 0 << QStringList{QStringLiteral("列表没有数据！")} << false;
}

void tst_GridExport::existingFileAndUnwritableFolder()
{
    QFETCH(QString, situation);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, written);
    DataGrid *grid = makeGrid(false);
    const QByteArray before("not a workbook");
    if (situation == QLatin1String("existing")) {
        QFile old(m_target);
        // Known non-workbook content tells whether the file was replaced: an xlsx file is a zip
        // archive and starts with "PK".
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(before) == before.size());
        m_shop->messages().setNextAnswer(answer);
    } else if (situation == QLatin1String("no folder")) {
        // The subfolder "gone" does not exist, so writing fails with "导出文件失败！" and no file
        // appears.
        m_target = m_out.filePath(QStringLiteral("gone/导出数据.xlsx"));
    } else {
        // Reopening with "where 0" leaves the grid with no rows, so the export refuses with
        // "列表没有数据！" and writes nothing.
        grid->open(QStringLiteral("select * from ExportList where 0"));
    }

    QCOMPARE(ExportGridToExcel(nullptr, grid, QStringLiteral("导出数据")), written);

    QCOMPARE(m_shop->messages().texts(), messages);
    QCOMPARE(m_opened, written ? QStringList{m_target} : QStringList());
    QFile result(m_target);
    if (situation == QLatin1String("existing")) {
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QByteArray content = result.readAll();
        QCOMPARE(content == before, !written);
        QCOMPARE(content.startsWith("PK"), written);
    } else {
        QVERIFY(!result.exists());
    }
    // No temporary file stays beside the target.
    QCOMPARE(QDir(m_out.path()).entryList({QStringLiteral(".export-*")}, QDir::Files | QDir::Hidden), QStringList());
}

// A long list stopped part-way: the old file stays as it was and nothing else is left.
void tst_GridExport::stoppedExportLeavesNothing()
{
    // WriteGridXlsx takes the sheet description directly: one text column and 50000 rows, each
    // cell showing its row number.
    GridSheet sheet;
    sheet.columns = {GridSheetColumn{QStringLiteral("编号"), ValueFormat::Text, 10, QColor()}};
    sheet.rowCount = 50000;
    sheet.cell = [](int row, int) {
        ShownValue v;
        v.text = QString::number(row);
        return v;
    };
    int calls = 0;
    // The progress callback returns true on calls 1 and 2 and false on call 3, and WriteGridXlsx
    // reports that as Cancelled.
    const auto stopAfterFirst = [&calls](int) { return ++calls < 3; };
    QFile old(m_target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    QCOMPARE(WriteGridXlsx(sheet, m_target, stopAfterFirst), GridSheetResult::Cancelled);

    // calls stays at 3, so the writer never calls the callback again once it has returned false.
    QCOMPARE(calls, 3);
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The target still holds its three bytes "old", and no file matching ".export-*" remains
    // beside it.
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(QDir(m_out.path()).entryList({QStringLiteral(".export-*")}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(tst_GridExport)
#include "tst_gridexport.moc"
