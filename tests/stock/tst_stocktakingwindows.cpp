/*
 * Drives the stock-taking window TForm_PanDian and the records window TForm_PanDianQuery the way a
 * user would. Choosing a category in TreeView_FenLei fills the grid, and counts are typed through
 * the grid's cell editor. The JiSuan button must be pressed before the XiuGai button corrects, and
 * the batch number shows in LabeledEdit_PiHao. init copies the shipped report templates into
 * ReportFolder and fixes the clock. Output is redirected to files in a temporary folder through
 * SetReportPrintFile and SetExportFileChooser, and cleanup resets these hooks. Message boxes are
 * read back through m_shop->messages().
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CategoryTreeView.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "Report.h"
#include "ReportPreview.h"
#include "StockTaking.h"
#include "TestFixture.h"
#include "Unit_PanDian.h"
#include "Unit_PanDianQuery.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// The stock-taking window and the records window, down to the printed result.
class tst_StockTakingWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countAndCorrect();
    void twoWindowsInOneSecond();
    void unfinishedListComesBack();
    void outputNeedsTheComputation_data();
    void outputNeedsTheComputation();
    void printedResult();
    void recordsWindow();

private:
    // Walks every item at every level of the tree and returns the first whose CategoryRole::ID
    // data equals id, or nullptr if there is none.
    static QTreeWidgetItem *categoryItem(QTreeWidget *tree, qint64 id);
    static void typeCount(DataGrid *grid, int row, const QString &text);
    static QString pdfText(const QString &file);

    std::unique_ptr<TestShop> m_shop;
    // Holds the printed PDFs and the exported file, and is removed together with the test object.
    QTemporaryDir m_out;
    qint64 m_cakes = 0;
    qint64 m_drinks = 0;
    qint64 m_cake = 0;
};

void tst_StockTakingWindows::init()
{
    m_shop = std::make_unique<TestShop>();
    // The report templates come from SHIPPED_TEMPLATES, a folder given at build time, so that
    // printing in the tests uses the shipped layouts.
    QDir().mkpath(ReportFolder());
    for (const QString &name : QDir(QStringLiteral(SHIPPED_TEMPLATES)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(SHIPPED_TEMPLATES "/") + name, ReportFolder() + name);
    Clock::set(QDateTime(QDate(2026, 10, 5), QTime(9, 30, 7)));
    m_cakes = AddCategory({.Name = QStringLiteral("蛋糕"), .PID = 1});
    m_drinks = AddCategory({.Name = QStringLiteral("饮品"), .PID = 1});
    m_cake = AddGoods({.Name = QStringLiteral("黑森林"), .BianHao = QStringLiteral("C01"), .DanJia = 20, .ShuLiang = 10,
                       .CategoryID = m_cakes});
    AddGoods({.Name = QStringLiteral("芒果慕斯"), .BianHao = QStringLiteral("C02"), .DanJia = 25, .ShuLiang = 4,
              .CategoryID = m_cakes});
    AddGoods({.Name = QStringLiteral("奶茶"), .BianHao = QStringLiteral("D01"), .ShuLiang = 50, .CategoryID = m_drinks});
}

void tst_StockTakingWindows::cleanup()
{
    // These hooks are global, so resetting them stops one test's file redirection from reaching
    // the next test.
    SetReportPrintFile(QString());
    SetExportFileChooser({});
    SetExportedFileOpener({});
    m_shop.reset();
    Clock::reset();
}

QTreeWidgetItem *tst_StockTakingWindows::categoryItem(QTreeWidget *tree, qint64 id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, CategoryRole::ID).toLongLong() == id)
            return *it;
    }
    return nullptr;
}

// Types a count into the grid's "盘点数量" cell of the row and leaves the cell with Enter.
void tst_StockTakingWindows::typeCount(DataGrid *grid, int row, const QString &text)
{
    // The column is found by field name rather than by position.
    const QModelIndex cell = grid->model()->index(row, grid->columnOfField(QStringLiteral("PanDianShuLiang")));
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // The test requires the open editor to be reachable through indexWidget and to carry this
    // object name.
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    QVERIFY(editor);
    QCOMPARE(editor->objectName(), QStringLiteral("Editor_PanDianShuLiang"));
    // selectAll makes the typed text replace the preset count instead of being appended to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the typed count from the event queue.
    QCoreApplication::processEvents();
}

QString tst_StockTakingWindows::pdfText(const QString &file)
{
    // Runs pdftotext with -layout and writes its output to stdout. If it does not finish within 30
    // seconds, the function returns an empty string and the text checks fail.
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!reader.waitForFinished(30000))
        return {};
    // The PDF's CJK glyphs may come back as their compatibility forms (Kangxi radicals).
    return QString::fromUtf8(reader.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

void tst_StockTakingWindows::countAndCorrect()
{
    TForm_PanDian window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("库存盘点"));
    // The batch takes its number when it is first written.
    QCOMPARE(window.LabeledEdit_PiHao->text(), QString());
    // The grid stays empty until a category is chosen.
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 0);

    QTreeWidgetItem *cakes = categoryItem(window.TreeView_FenLei, m_cakes);
    QVERIFY(cakes);
    window.TreeView_FenLei->setCurrentItem(cakes);
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 2);
    // The footer sums the counts with a unit suffix: 10 + 4 gives 14件.
    QCOMPARE(window.DBGridEh_WuPin->footerText(QStringLiteral("PanDianShuLiang")), QStringLiteral("14件"));

    typeCount(window.DBGridEh_WuPin, 0, QStringLiteral("7"));
    // A typed count is written to PanDianTemp as soon as the cell is left, before any button is
    // pressed.
    QCOMPARE(ScalarValue(QStringLiteral("select PanDianShuLiang from PanDianTemp where ID = :ID"),
                         {{QStringLiteral("ID"), m_cake}})
                 .toDouble(),
             7.0);
    // 7 + 4 gives 11件.
    QCOMPARE(window.DBGridEh_WuPin->footerText(QStringLiteral("PanDianShuLiang")), QStringLiteral("11件"));
    typeCount(window.DBGridEh_WuPin, 1, QStringLiteral("5"));

    // Correcting needs the computation first.
    window.BitBtn_XiuGai->click();
    // Before JiSuan has run, XiuGai is refused with ComputeFirstText, focus moves to JiSuan, and
    // no stock changes.
    QCOMPARE(m_shop->messages().lastText(), QString::fromUtf8(ComputeFirstText));
    QCOMPARE(QApplication::focusWidget(), window.BitBtn_JiSuan);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where ID = :ID"), {{QStringLiteral("ID"), m_cake}})
                 .toDouble(),
             10.0);

    window.BitBtn_JiSuan->click();
    QCOMPARE(window.DBGridEh_WuPin->value(0, QStringLiteral("YingKui")).toDouble(), -3.0);
    // Counts of 7 and 5 against stocks of 10 and 4 give -3 and +1, so the footer shows -2件.
    QCOMPARE(window.DBGridEh_WuPin->footerText(QStringLiteral("YingKui")), QStringLiteral("-2件"));
    const QAbstractItemModel *model = window.DBGridEh_WuPin->model();
    const QPalette palette = QApplication::palette();
    // The test expects the row with a loss (row 0) in the Window colour and the row with a gain
    // (row 1) in the ToolTipBase colour.
    QCOMPARE(model->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), palette.color(QPalette::Window));
    QCOMPARE(model->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), palette.color(QPalette::ToolTipBase));

    window.BitBtn_XiuGai->click();
    QCOMPARE(m_shop->messages().lastText(), QString::fromUtf8(StockTakingDoneText));
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 0);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where ID = :ID"), {{QStringLiteral("ID"), m_cake}})
                 .toDouble(),
             7.0);
    // Both cake rows changed, so both are recorded under the number taken at the first write,
    // which then shows in LabeledEdit_PiHao.
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord"), QStringLiteral("PiHao = '20261005093007'")), 2);
    QCOMPARE(window.LabeledEdit_PiHao->text(), QStringLiteral("20261005093007"));

    // A later correction of the same opening goes under the same number.
    Clock::advance(60);
    window.TreeView_FenLei->setCurrentItem(categoryItem(window.TreeView_FenLei, m_drinks));
    typeCount(window.DBGridEh_WuPin, 0, QStringLiteral("49"));
    window.BitBtn_JiSuan->click();
    window.BitBtn_XiuGai->click();
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord"), QStringLiteral("PiHao = '20261005093007'")), 3);
    QCOMPARE(window.LabeledEdit_PiHao->text(), QStringLiteral("20261005093007"));
}

// Two windows opened in the same second (two users) keep their batches apart.
void tst_StockTakingWindows::twoWindowsInOneSecond()
{
    // mine is opened under the current user and theirs under user 2. The ID is then set back, and
    // the UID checks show that each window keeps the user it was opened with.
    TForm_PanDian mine;
    App().CurrentUser.UserID = QStringLiteral("2");
    TForm_PanDian theirs;
    App().CurrentUser.UserID = QStringLiteral("1");
    // Both windows open in the same second and start out showing the same batch text.
    QCOMPARE(mine.LabeledEdit_PiHao->text(), theirs.LabeledEdit_PiHao->text());
    mine.TreeView_FenLei->setCurrentItem(categoryItem(mine.TreeView_FenLei, m_cakes));
    typeCount(mine.DBGridEh_WuPin, 0, QStringLiteral("9"));
    theirs.TreeView_FenLei->setCurrentItem(categoryItem(theirs.TreeView_FenLei, m_drinks));
    typeCount(theirs.DBGridEh_WuPin, 0, QStringLiteral("40"));
    // theirs corrects first and so takes the first number; mine gets the next one.
    for (TForm_PanDian *window : {&theirs, &mine}) {
        window->BitBtn_JiSuan->click();
        window->BitBtn_XiuGai->click();
        QCOMPARE(m_shop->messages().lastText(), QString::fromUtf8(StockTakingDoneText));
    }
    QCOMPARE(theirs.LabeledEdit_PiHao->text(), QStringLiteral("20261005093007"));
    QCOMPARE(mine.LabeledEdit_PiHao->text(), QStringLiteral("20261005093008"));
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord"), QStringLiteral("PiHao = '20261005093007' and UID = '2'")), 1);
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord"), QStringLiteral("PiHao = '20261005093008' and UID = '1'")), 1);
    QCOMPARE(StockTaking::Batches().size(), 2);
}

void tst_StockTakingWindows::unfinishedListComesBack()
{
    {
        TForm_PanDian window;
        window.TreeView_FenLei->setCurrentItem(categoryItem(window.TreeView_FenLei, m_cakes));
        // The window is destroyed with its counts unfinished; the typed 8 stays in the user's
        // list.
        typeCount(window.DBGridEh_WuPin, 0, QStringLiteral("8"));
    }
    Clock::advance(60);
    TForm_PanDian again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    // Reaching the tree by keyboard chooses nothing.
    again.TreeView_FenLei->setFocus(Qt::TabFocusReason);
    QCOMPARE(again.DBGridEh_WuPin->rowCount(), 2);
    QCOMPARE(again.DBGridEh_WuPin->value(0, QStringLiteral("PanDianShuLiang")).toDouble(), 8.0);
    // The list comes back without a batch number, because nothing has been written yet.
    QCOMPARE(again.LabeledEdit_PiHao->text(), QString());

    // Another user has a list of their own.
    App().CurrentUser.UserID = QStringLiteral("2");
    TForm_PanDian theirs;
    // User 2 has no list, so their window starts empty.
    QCOMPARE(theirs.DBGridEh_WuPin->rowCount(), 0);
}

void tst_StockTakingWindows::outputNeedsTheComputation_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("print") << "ToolButton_Print";
    QTest::newRow("Excel") << "ToolButton_Excel";
    QTest::newRow("web") << "ToolButton_Web";
}

void tst_StockTakingWindows::outputNeedsTheComputation()
{
    QFETCH(QString, button);
    int chooserCalls = 0;
    // Counts the calls to the file chooser, to show that a refused export never reaches it.
    SetExportFileChooser([&chooserCalls](const QString &, ExportFormat) {
        ++chooserCalls;
        return QString();
    });
    const QString printed = m_out.filePath(QStringLiteral("refused.pdf"));
    SetReportPrintFile(printed);
    TForm_PanDian window;
    window.TreeView_FenLei->setCurrentItem(categoryItem(window.TreeView_FenLei, m_cakes));
    // The actions are found by object name. None of them may run before JiSuan: the message is
    // ComputeFirstText, the chooser is not called and no PDF is written.
    window.findChild<QAction *>(button)->trigger();
    QCOMPARE(m_shop->messages().lastText(), QString::fromUtf8(ComputeFirstText));
    QCOMPARE(chooserCalls, 0);
    QVERIFY(!QFile::exists(printed));
}

void tst_StockTakingWindows::printedResult()
{
    const QString printed = m_out.filePath(QStringLiteral("result.pdf"));
    SetReportPrintFile(printed);
    TForm_PanDian window;
    window.TreeView_FenLei->setCurrentItem(categoryItem(window.TreeView_FenLei, m_cakes));
    // A count of 6 against a stock of 10 gives -4. The mousse cake stays at 4 with a gain of 0, so
    // the printed total is -4件.
    typeCount(window.DBGridEh_WuPin, 0, QStringLiteral("6"));
    window.BitBtn_JiSuan->click();
    window.findChild<QAction *>(QStringLiteral("ToolButton_Print"))->trigger();
    QVERIFY(QFile::exists(printed));
    const QString text = pdfText(printed);
    // The expected strings are normalized the same way as the extracted text, so both sides
    // compare in the same Unicode form.
    const auto printedText = [&text](const QString &expected) {
        return text.contains(expected.normalized(QString::NormalizationForm_KC));
    };
    // QVERIFY2 prints all the extracted text if the line naming who did the count is missing.
    QVERIFY2(printedText(QStringLiteral("盘点人：") + App().CurrentUser.UserName), qPrintable(text));
    // The printed date does not pad the day with a zero.
    QVERIFY(printedText(QStringLiteral("时间：2026-10-5")));
    QVERIFY(printedText(QStringLiteral("黑森林")));
    QVERIFY(printedText(QStringLiteral("芒果慕斯")));
    QVERIFY(printedText(QStringLiteral("-4件")));
}

void tst_StockTakingWindows::recordsWindow()
{
    // Builds two batches at different times: the drinks counted at 48 give one record of -2, and
    // each cake counted one above its stock gives two records.
    Clock::set(QDateTime(QDate(2026, 9, 30), QTime(18, 0)));
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_drinks));
    Exec(QStringLiteral("update PanDianTemp set PanDianShuLiang = 48"));
    QVERIFY(StockTaking::CorrectStock(QStringLiteral("1"), StockTaking::NewBatchNumber()).ok);
    Clock::set(QDateTime(QDate(2026, 10, 5), QTime(9, 0)));
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    Exec(QStringLiteral("update PanDianTemp set PanDianShuLiang = PanDianShuLiang + 1"));
    QVERIFY(StockTaking::CorrectStock(QStringLiteral("1"), StockTaking::NewBatchNumber()).ok);

    TForm_PanDianQuery window;
    QCOMPARE(window.windowTitle(), QStringLiteral("盘点记录查询"));
    // The tree has a single top item, with one child per batch, newest first.
    QTreeWidgetItem *top = window.TreeView_PiHao->topLevelItem(0);
    QCOMPARE(top->text(0), QStringLiteral("盘点批号"));
    QCOMPARE(top->childCount(), 2);
    QCOMPARE(top->child(0)->text(0), QStringLiteral("20261005090000"));
    QCOMPARE(top->child(1)->text(0), QStringLiteral("20260930180000"));
    // The grid stays empty until a node is chosen.
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 0);

    window.TreeView_PiHao->setCurrentItem(top->child(1));
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 1);
    // Here the footer shows -2 with no unit suffix, unlike the stock-taking window.
    QCOMPARE(window.DBGridEh_WuPin->footerText(QStringLiteral("YingKui")), QStringLiteral("-2"));
    window.TreeView_PiHao->setCurrentItem(top);
    // Choosing the top item shows the records of every batch.
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 3);

    // Typing filters as the text changes: "C0" is contained in the codes of both cake records.
    QTest::keyClicks(window.Edit_KeyWord, QStringLiteral("C0"));
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 2);
    window.Edit_KeyWord->setText(QStringLiteral("C02"));
    // BitBtn_Exact switches to whole-code matching, so only C02 is left.
    window.BitBtn_Exact->click();
    QCOMPARE(window.DBGridEh_WuPin->rowCount(), 1);

    // The web export of what is shown.
    const QString file = m_out.filePath(QStringLiteral("records.htm"));
    // The chooser returns the file only for the expected default name and the HTML format; any
    // other request gets an empty name.
    SetExportFileChooser([file](const QString &name, ExportFormat format) {
        return name == QStringLiteral("盘点记录导出") && format == ExportFormat::Html ? file : QString();
    });
    // The export handler is called directly with the HTML format. The file must name who printed
    // it and hold only the rows shown, so the filtered-out cake is absent.
    window.ToolButton_ExportClick(ExportFormat::Html);
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("导出完成！"));
    QFile exported(file);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(exported.readAll());
    QVERIFY(html.contains(QStringLiteral("打印人：") + App().CurrentUser.UserName));
    QVERIFY(html.contains(QStringLiteral("芒果慕斯")));
    QVERIFY(html.contains(QStringLiteral(">C02<")));
    QVERIFY(!html.contains(QStringLiteral("黑森林")));
}

// The windows need a full QApplication, so QTEST_MAIN is used here rather than the GUI-less main
// of the other tests.
QTEST_MAIN(tst_StockTakingWindows)
#include "tst_stocktakingwindows.moc"
