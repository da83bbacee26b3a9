/*
 * Drives the label-printing window "打印条码" through keys and button clicks, with a fresh test shop
 * for each test function. Each test checks the label table TiaoMaTab, the window's grid and
 * footers, and the messages the shop records. init builds the shop, copies the shipped report
 * templates into the report folder and adds two goods: "0001" with stock 2.5 at 12, and a 13-digit
 * code with stock 4 at 28.5. Tests open the window through open, reach edits and buttons by object
 * name, and read the queue through queueRows. Answers to questions are preset with setNextAnswer
 * before the action that asks.
 */
#include "AppGlobals.h"
#include "BarcodeLabels.h"
#include "Builders.h"
#include "DataGrid.h"
#include "Database.h"
#include "Report.h"
#include "TestFixture.h"
#include "Unit_DaYinTiaoMa.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The label window "打印条码" driven by keyboard and buttons.
class tst_DaYinTiaoMa : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lookUpSuggestsTheStock_data();
    void lookUpSuggestsTheStock();
    void unknownCode();
    void quantityKeys();
    void sameGoodsTwiceIsOneRow();
    void removeByCodeAndEmpty();
    void eachUserSeesTheirQueue();
    void printAsksToEmpty_data();
    void printAsksToEmpty();
    void catalogueNotice();

private:
    // Opens a label window, optionally with a preset code, and keeps it in m_window so cleanup
    // deletes it. A window that never gets exposed only logs a warning, so the test's own checks
    // report the failure.
    TForm_DaYinTiaoMa *open(const QString &preset = QString());
    // Both helpers find children by object name, so these names must match the window's widget
    // object names exactly.
    QLineEdit *edit(const char *name) { return m_window->findChild<QLineEdit *>(QLatin1String(name)); }
    void click(const char *name) { m_window->findChild<QPushButton *>(QLatin1String(name))->click(); }
    QStringList queueRows();

    std::unique_ptr<TestShop> m_shop;
    // A QPointer becomes null once the window is destroyed, so deleting it in cleanup does nothing
    // for a window that is already gone.
    QPointer<TForm_DaYinTiaoMa> m_window;
};

void tst_DaYinTiaoMa::init()
{
    m_shop = std::make_unique<TestShop>();
    // The shipped templates are copied on every init because each test gets a new shop, and the
    // printing tests preview a report from this folder.
    QDir().mkpath(ReportFolder());
    for (const QString &name : QDir(QStringLiteral(SHIPPED_TEMPLATES)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(SHIPPED_TEMPLATES "/") + name, ReportFolder() + name);
    // The fractional stock 2.5 of "0001" and the 13-digit code of the second goods are the cases
    // that lookUpSuggestsTheStock depends on.
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("0001"), .DanJia = 12, .ShuLiang = 2.5});
    AddGoods({.Name = QStringLiteral("提拉米苏"), .BianHao = QStringLiteral("6901234567892"), .DanJia = 28.5, .ShuLiang = 4});
}

void tst_DaYinTiaoMa::cleanup()
{
    delete m_window;
    m_shop.reset();
}

TForm_DaYinTiaoMa *tst_DaYinTiaoMa::open(const QString &preset)
{
    m_window = TForm_DaYinTiaoMa::Open(nullptr, preset);
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("label window not exposed");
    return m_window;
}

QStringList tst_DaYinTiaoMa::queueRows()
{
    QStringList rows;
    DataGrid *grid = m_window->grid();
    for (int i = 0; i < grid->rowCount(); ++i)
        rows << grid->value(i, QStringLiteral("BTop")).toString() + QLatin1Char('|')
                    + grid->value(i, QStringLiteral("BCode")).toString() + QLatin1Char('|')
                    + grid->value(i, QStringLiteral("shuliang")).toString();
    // Sorting makes every comparison independent of the order of the grid's rows.
    rows.sort();
    return rows;
}

void tst_DaYinTiaoMa::lookUpSuggestsTheStock_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("labels");
    // A suggested quantity of 2.5 queues 3 rows in TiaoMaTab, one per label. The grid shows a
    // single row for the goods, and its footer shows the label count, for example "3个".
    QTest::newRow("stock 2.5 queues 3") << "0001" << "2.5" << "12" << 3;
    QTest::newRow("EAN-13 goods") << "6901234567892" << "4" << "28.5" << 4;
}

void tst_DaYinTiaoMa::lookUpSuggestsTheStock()
{
    QFETCH(QString, code);
    QFETCH(QString, stock);
    QFETCH(QString, price);
    QFETCH(int, labels);
    open();
    // The code edit has focus on open. After Return, focus moves to the quantity edit with the
    // stock selected, so typing replaces it. A second Return queues the labels and sends focus
    // back to the code edit.
    QCOMPARE(QApplication::focusWidget(), edit("LabeledEdit_BianHao"));
    QTest::keyClicks(edit("LabeledEdit_BianHao"), code);
    QTest::keyClick(edit("LabeledEdit_BianHao"), Qt::Key_Return);
    QCOMPARE(edit("LabeledEdit_ShuLiang")->text(), stock);
    QCOMPARE(edit("LabeledEdit_DanJia")->text(), price);
    QCOMPARE(m_window->RememberedCode(), code);
    QCOMPARE(QApplication::focusWidget(), edit("LabeledEdit_ShuLiang"));
    QCOMPARE(edit("LabeledEdit_ShuLiang")->selectedText(), stock);
    QTest::keyClick(edit("LabeledEdit_ShuLiang"), Qt::Key_Return);   // Enter queues
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), labels);
    QCOMPARE(m_window->grid()->rowCount(), 1);
    QCOMPARE(m_window->grid()->footerText(QStringLiteral("shuliang")), QStringLiteral("%1个").arg(labels));
    QCOMPARE(m_window->grid()->footerText(QStringLiteral("BTop")), QStringLiteral("累计:1笔"));
    QCOMPARE(QApplication::focusWidget(), edit("LabeledEdit_BianHao"));
    QVERIFY(m_shop->messages().texts().isEmpty());
}

void tst_DaYinTiaoMa::unknownCode()
{
    open();
    QTest::keyClicks(edit("LabeledEdit_BianHao"), QStringLiteral("9999"));
    QTest::keyClick(edit("LabeledEdit_BianHao"), Qt::Key_Return);
    // After a failed lookup the quantity resets to "0" and the remembered code is cleared. "添加"
    // therefore finds its required fields empty.
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("没有找到该编号的物品！"));
    QCOMPARE(edit("LabeledEdit_ShuLiang")->text(), QStringLiteral("0"));
    QCOMPARE(m_window->RememberedCode(), QString());
    // Nothing looked up: "添加" refuses.
    click("BitBtn_Add");
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("物品名称、单价、数量、编码以及所放格子为必填项！"));
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 0);
}

void tst_DaYinTiaoMa::quantityKeys()
{
    open(QStringLiteral("0001"));
    QLineEdit *quantity = edit("LabeledEdit_ShuLiang");
    quantity->clear();
    // Typing "1a.5" drops the 'a' and shows exactly one "输入错误" message, leaving "1.5".
    QTest::keyClicks(quantity, QStringLiteral("1a.5"));
    QCOMPARE(quantity->text(), QStringLiteral("1.5"));
    QCOMPARE(m_shop->messages().shown().size(), 1);
    QCOMPARE(m_shop->messages().shown().constFirst().title, QStringLiteral("输入错误"));
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("请输入数字"));
    // "1..5" gets through the keys but is no number: refused, nothing queued.
    quantity->setText(QStringLiteral("1..5"));
    click("BitBtn_Add");
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("请输入数字"));
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 0);
}

void tst_DaYinTiaoMa::sameGoodsTwiceIsOneRow()
{
    open(QStringLiteral("0001"));
    edit("LabeledEdit_ShuLiang")->setText(QStringLiteral("2"));
    click("BitBtn_Add");
    // Looking up the same code again and adding 3 more merges into the existing row: 2 + 3 gives
    // one row with 5.
    edit("LabeledEdit_BianHao")->setText(QStringLiteral("0001"));
    QTest::keyClick(edit("LabeledEdit_BianHao"), Qt::Key_Return);
    edit("LabeledEdit_ShuLiang")->setText(QStringLiteral("3"));
    click("BitBtn_Add");
    QCOMPARE(queueRows(), QStringList{QStringLiteral("珍珠奶茶|0001|5")});
}

void tst_DaYinTiaoMa::removeByCodeAndEmpty()
{
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("12"), 2, QStringLiteral("0001"));
    // TiaoMaTab now holds 4 label rows (2 + 1 + 1). The grid shows 3 rows, because the two prices
    // of "0001" appear as separate rows.
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("10"), 1, QStringLiteral("0001"));   // old price
    AddBarcodeLabels(QStringLiteral("提拉米苏"), QStringLiteral("28.5"), 1, QStringLiteral("6901234567892"));
    open();
    QCOMPARE(m_window->grid()->rowCount(), 3);
    // After sorting by code, row 0 is a "0001" row. Deleting it removes every "0001" row, whatever
    // its price, and asks nothing.
    m_window->grid()->sortByField(QStringLiteral("BCode"), Qt::AscendingOrder);
    m_window->grid()->setCurrentRow(0);
    click("BitBtn_Delete");   // both rows of 0001 go, no question
    QCOMPARE(queueRows(), QStringList{QStringLiteral("提拉米苏|6901234567892|1")});
    QVERIFY(m_shop->messages().texts().isEmpty());
    click("BitBtn_Clear");
    QCOMPARE(m_window->grid()->rowCount(), 0);
    // Delete on an empty grid shows no message and changes nothing.
    click("BitBtn_Delete");   // empty queue: nothing happens
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 0);
}

void tst_DaYinTiaoMa::eachUserSeesTheirQueue()
{
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("12"), 2, QStringLiteral("0001"));
    // Labels added after loginAs belong to the cashier. The window lists only the current user's
    // labels, and "清空" removes only those, leaving the first user's 2 rows.
    const qint64 cashier = AddUser({});
    m_shop->loginAs(cashier);
    AddBarcodeLabels(QStringLiteral("提拉米苏"), QStringLiteral("28.5"), 1, QStringLiteral("6901234567892"));
    open();
    QCOMPARE(queueRows(), QStringList{QStringLiteral("提拉米苏|6901234567892|1")});
    click("BitBtn_Clear");
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 2);   // the other user's labels stay
}

void tst_DaYinTiaoMa::printAsksToEmpty_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("rowsAfter");
    // The row named "yes empties" passes 6 and expects both label rows to be gone. The row named
    // "no keeps" passes 7 and expects them to stay.
    QTest::newRow("yes empties") << 6 << 0;
    QTest::newRow("no keeps") << 7 << 2;
}

void tst_DaYinTiaoMa::printAsksToEmpty()
{
    QFETCH(int, answer);
    QFETCH(int, rowsAfter);
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("12"), 2, QStringLiteral("0001"));
    open();
    m_shop->messages().setNextAnswer(answer);
    bool previewed = false;
    // A zero-delay timer runs inside the modal preview's event loop. It finds the preview as the
    // active modal widget and rejects it, so click returns. previewed records that a preview
    // appeared.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        previewed = dialog != nullptr;
        if (dialog)
            dialog->reject();
    });
    click("BitBtn_Print");
    QVERIFY(previewed);
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("是否要清空条码打印列表？"));
    QCOMPARE(m_shop->messages().shown().constLast().buttons, 1);
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), rowsAfter);
    // Two label rows of one goods at one price appear as a single grid row.
    QCOMPARE(m_window->grid()->rowCount(), rowsAfter > 0 ? 1 : 0);
}

// The catalogue's "该物品打印条码": an open window looks the goods up; without one a
// new window opens with the code preset.
void tst_DaYinTiaoMa::catalogueNotice()
{
    // With no label window open, ShowForGoods opens one with the code preset, and Existing returns
    // that window.
    const qint64 id = ScalarValue(QStringLiteral("select ID from ShangPin where BianHao = '6901234567892'")).toLongLong();
    TForm_DaYinTiaoMa::ShowForGoods(id, QStringLiteral("6901234567892"), nullptr);
    m_window = TForm_DaYinTiaoMa::Existing();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(edit("LabeledEdit_DanJia")->text(), QStringLiteral("28.5"));

    // The code edit is cleared first, so the next check proves that ShowForGoods wrote the code
    // again into the window that is already open.
    edit("LabeledEdit_BianHao")->clear();
    const qint64 other = ScalarValue(QStringLiteral("select ID from ShangPin where BianHao = '0001'")).toLongLong();
    TForm_DaYinTiaoMa::ShowForGoods(other, QStringLiteral("0001"), nullptr);
    QCOMPARE(TForm_DaYinTiaoMa::Existing(), m_window.data());
    QCOMPARE(edit("LabeledEdit_BianHao")->text(), QStringLiteral("0001"));
    QCOMPARE(edit("LabeledEdit_Name")->text(), QStringLiteral("珍珠奶茶"));

    // An unknown ID with an empty code leaves every field as it was.
    TForm_DaYinTiaoMa::ShowForGoods(999, QString(), nullptr);   // no such goods: nothing changes
    QCOMPARE(edit("LabeledEdit_Name")->text(), QStringLiteral("珍珠奶茶"));

    // With a second label window open, only the one found is told.
    QPointer<TForm_DaYinTiaoMa> second = TForm_DaYinTiaoMa::Open(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    // Existing keeps returning the first window even after a second one opens, and that first
    // window is the one ShowForGoods updates.
    QCOMPARE(TForm_DaYinTiaoMa::Existing(), m_window.data());
    TForm_DaYinTiaoMa::ShowForGoods(id, QStringLiteral("6901234567892"), nullptr);
    QCOMPARE(edit("LabeledEdit_BianHao")->text(), QStringLiteral("6901234567892"));
    QVERIFY(second->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_BianHao"))->text().isEmpty());
    // The second window is deleted here because cleanup deletes only m_window.
    delete second;
}

QTEST_MAIN(tst_DaYinTiaoMa)
#include "tst_dayintiaoma.moc"
