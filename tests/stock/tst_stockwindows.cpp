/*
 * Drives the shop's stock windows through their widgets against a fresh TestShop per test, with
 * the clock fixed at 2026-06-15 10:00 so stock colours and default query ranges come out the same
 * every run. Each test seeds rows with AddCategory, AddGoods or Exec, opens a window, acts on it
 * through clicks, keys or slot calls, then checks both the widgets and the tables through
 * RowCount, ScalarValue and FirstRow. Answers to confirmation boxes are queued beforehand with
 * setNextAnswer, where 6 goes on and 7 stops, and the texts shown are read back afterwards. Modal
 * dialogs are driven by whenModal, which must be armed before the call that opens them because
 * that call blocks until the dialog closes. cleanup releases the catalogue, leftover stock dialogs
 * and TForm_Main's provided state before the shop itself.
 */
#include "AppEvents.h"
#include "AppGlobals.h"
#include "Builders.h"
#include "CategoryTreeView.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "MyDataModule.h"
#include "StockWindows.h"
#include "TestFixture.h"
#include "Unit_EditWuPinCount.h"
#include "Unit_Main.h"
#include "TimeRangeBox.h"
#include "Unit_ShangHuoCheHuoQuery.h"
#include "Unit_ShangPinManager.h"
#include "Unit_TeShuYaoQiuManager.h"
#include "Unit_WuPinEdit.h"
#include "Utils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

// The stock windows driven through their controls: the catalogue with its rights,
// colours, tree and dialogs, the stock dialog, the stock-move query, the
// special-requirement window and the main window's commands.
class tst_StockWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Data-driven: each row of catalogueRights_data gives a permission string, a chain-store flag
    // and the expected visibility of nine controls.
    void catalogueRights_data();
    void catalogueRights();
    void catalogueColoursAndFooter();
    void catalogueListsByCategoryAndKeyword();
    void addNeedsALeafCategory();
    void addThroughTheGoodsDialog();
    // Data-driven: each row gives the answers queued for the delete questions and the goods count
    // expected afterwards.
    void deleteAsksTwiceAndTakesTheCurrentRow_data();
    void deleteAsksTwiceAndTakesTheCurrentRow();
    void categoryNodesAreAddedAndRenamed();
    void goodsDialogMadeToOrderBox();
    void goodsDialogEditMode();
    void goodsDialogRefusalFocusesTheField();
    void numberBoxesTakeOnlyDigits();
    void stockDialogBooksMoves();
    void quickStockDialogIsSingle();
    void queryFiltersAndClears();
    void specialRequirementKeys();
    void mainWindowCommands();
    void labelsInSelectionOrder();

private:
    // Creates the catalogue window, keeps it in m_catalogue so cleanup can free it, and shows it
    // at a fixed 1000×600 size.
    TForm_ShangPinManager *openCatalogue();
    // Runs drive on the modal dialog of type T as soon as it shows.
    template <class T>
    void whenModal(std::function<void(T *)> drive);
    // Seeds two leaf categories under the top node and four goods covering in stock, out of stock,
    // made to order and on promotion until 2026-06-20.
    void addGoodsSet();

    // Created in init and reset last in cleanup, after every window that was opened against it.
    std::unique_ptr<TestShop> m_shop;
    // Held here rather than on the stack so cleanup frees it even when a failed check leaves the
    // test early.
    std::unique_ptr<TForm_ShangPinManager> m_catalogue;
};

void tst_StockWindows::init()
{
    m_shop = std::make_unique<TestShop>();
    // The promotion end, the query's default range and the stock-move dates below are all set
    // relative to this fixed time.
    Clock::set(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
}

void tst_StockWindows::cleanup()
{
    // The catalogue goes first, before the shop it was opened against.
    m_catalogue.reset();
    // Quick stock dialogs are top-level and outlive the test that opened them (mainWindowCommands
    // opens one without keeping a pointer), so each one still around is deleted here.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<TForm_EditWuPinCount *>(window))
            delete window;
    }
    // Called before m_shop.reset(), so it runs while the shop still exists.
    TForm_Main::ClearProvided();
    m_shop.reset();
}

template <class T>
void tst_StockWindows::whenModal(std::function<void(T *)> drive)
{
    // The attempt is held by a shared_ptr so the lambda can capture it and schedule itself again
    // after whenModal has returned.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [attempt, drive] {
        // activeModalWidget is null until the caller's exec has shown the dialog, or holds another
        // type; either way the check retries 10 ms later.
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            drive(dialog);
            // A failed check leaves the function early: never leave the dialog blocking.
            if (dialog->isVisible())
                dialog->close();
            return;
        }
        // Polls every 10 ms with no limit on the number of retries.
        QTimer::singleShot(10, *attempt);
    };
    // Zero delay: the first attempt runs on the next event loop turn, which is the modal dialog's
    // own loop once the caller has opened it.
    QTimer::singleShot(0, *attempt);
}

TForm_ShangPinManager *tst_StockWindows::openCatalogue()
{
    m_catalogue = std::make_unique<TForm_ShangPinManager>();
    m_catalogue->resize(1000, 600);
    m_catalogue->show();
    return m_catalogue.get();
}

void tst_StockWindows::addGoodsSet()
{
    // Both categories hang from PID 1, so the tree shows one root with tea as child 0 and cake as
    // child 1, as the later tests read it.
    const qint64 tea = AddCategory({.Name = QStringLiteral("奶茶"), .PID = 1});
    const qint64 cake = AddCategory({.Name = QStringLiteral("蛋糕"), .PID = 1});
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("0001"), .ShuLiang = 10, .CategoryID = tea});
    AddGoods({.Name = QStringLiteral("抹茶拿铁"), .BianHao = QStringLiteral("0002"), .ShuLiang = 0, .CategoryID = tea});
    AddGoods({.Name = QStringLiteral("生日蛋糕"), .BianHao = QStringLiteral("0003"), .ShuLiang = 0,
              .YuDing = QStringLiteral("是"), .CategoryID = cake});
    // Stock -1 and a promotion ending 2026-06-20 00:00, five days after the fixed clock; the
    // colour test moves the clock one second past that instant.
    AddGoods({.Name = QStringLiteral("芒果慕斯"), .BianHao = QStringLiteral("0004"),
              .EndCuXiaoDt = QDateTime(QDate(2026, 6, 20), QTime(0, 0)), .ShuLiang = -1, .CategoryID = cake});
}

void tst_StockWindows::catalogueRights_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("chain");
    // add, edit, delete, stock in, withdrawal, cost columns, move, promotion, tree editable
    QTest::addColumn<QList<bool>>("shown");
    // Every right granted, no chain store: all nine controls show.
    QTest::newRow("everything") << "_5_6_7_8_9_43_56_57_" << false
                                << QList<bool>{true, true, true, true, true, true, true, true, true};
    QTest::newRow("look only") << "_31_" << false
                               << QList<bool>{false, false, false, false, false, false, false, false, true};
    // A single code 10 must show no more than the look-only code 31 does, so this row repeats the
    // look-only list.
    QTest::newRow("10 is not 1 or 0") << "_10_" << false
                                      << QList<bool>{false, false, false, false, false, false, false, false, true};
    // Chain store with all rights: add, edit, delete and move are hidden and the tree turns
    // read-only, while stock in, withdrawal, cost columns and promotion stay.
    QTest::newRow("chain store") << "_5_6_7_8_9_43_56_57_" << true
                                 << QList<bool>{false, false, false, true, true, true, false, true, false};
}

void tst_StockWindows::catalogueRights()
{
    QFETCH(QString, permissions);
    QFETCH(bool, chain);
    QFETCH(QList<bool>, shown);
    addGoodsSet();
    // Set before openCatalogue, so the window is built with these rights.
    App().CurrentUser.Permissions = permissions;
    if (chain)
        m_shop->dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    TForm_ShangPinManager *window = openCatalogue();
    DataGrid *grid = window->DBGridEh_ShangPin;
    const QList<bool> actual = {
        window->ToolButton_Add->isVisible(),
        window->ToolButton_Edit->isVisible(),
        window->ToolButton_Delete->isVisible(),
        window->ToolButton_ShangHuo->isVisible(),
        window->ToolButton_CheHuo->isVisible(),
        grid->isColumnVisible(grid->columnOfField(QStringLiteral("ChengBenJia")))
            && grid->isColumnVisible(grid->columnOfField(QStringLiteral("ChengBenJiaZhi"))),
        window->MenuItem_Move->isVisible(),
        window->MenuItem_CuXiao->isVisible(),
        window->TreeView_FenLei->editTriggers() != QAbstractItemView::NoEditTriggers,
    };
    QCOMPARE(actual, shown);

    // Without the edit and delete rights (or in a chain store) the keys do nothing.
    if (!shown.at(2)) {
        // Focus and a current row let the Delete key reach the grid with a row to act on.
        grid->setFocus();
        grid->setCurrentRow(0);
        QTest::keyClick(grid, Qt::Key_Delete);
        // No confirmation was asked and all four goods remain.
        QVERIFY(m_shop->messages().texts().isEmpty());
        QCOMPARE(RowCount(QStringLiteral("ShangPin")), 4);
    }
}

void tst_StockWindows::catalogueColoursAndFooter()
{
    addGoodsSet();
    TForm_ShangPinManager *window = openCatalogue();
    DataGrid *grid = window->DBGridEh_ShangPin;
    QCOMPARE(grid->rowCount(), 4);
    // Reads the brush of column 0; an invalid brush maps to an invalid QColor, so rows without a
    // colour compare equal to QColor().
    auto background = [grid](int row) {
        const QVariant brush = grid->model()->data(grid->model()->index(row, 0), Qt::BackgroundRole);
        return brush.isValid() ? brush.value<QBrush>().color() : QColor();
    };
    QCOMPARE(background(0), QColor());                      // in stock
    QCOMPARE(background(1), QColor(255, 128, 64));          // out of stock
    QCOMPARE(background(2), QColor());                      // made to order, no stock
    QCOMPARE(background(3), QColor(0, 204, 153));           // promotion beats out of stock
    // One second after the promotion end, row 3 falls back to the out-of-stock colour because its
    // stock is -1.
    Clock::set(QDateTime(QDate(2026, 6, 20), QTime(0, 0, 1)));
    QCOMPARE(background(3), QColor(255, 128, 64));          // promotion over

    // The name column's footer counts the rows, here 4.
    QCOMPARE(grid->footerText(QStringLiteral("Name")), QStringLiteral("累计品种：4"));
    // JiaZhi = 10 × 10 + 10 × 0 + 10 × 0 + 10 × -1
    QCOMPARE(grid->footerText(QStringLiteral("JiaZhi")), FormatNumber(90, App().MoneyFormat));
    QCOMPARE(grid->footerText(QStringLiteral("ChengBenJiaZhi")), FormatNumber(36, App().MoneyFormat));
    // DanJia from the builder comes out as 10, shown in the money format; the JiaZhi sum above
    // uses that price.
    QCOMPARE(grid->model()->data(grid->model()->index(0, grid->columnOfField(QStringLiteral("DanJia")))).toString(),
             FormatNumber(10, App().MoneyFormat));
}

void tst_StockWindows::catalogueListsByCategoryAndKeyword()
{
    addGoodsSet();
    TForm_ShangPinManager *window = openCatalogue();
    QTreeWidget *tree = window->TreeView_FenLei;
    // Captions carry the goods count: 4 in total under the root, 2 under cake.
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("产品分类(4)"));
    QTreeWidgetItem *cake = tree->topLevelItem(0)->child(1);
    QCOMPARE(cake->text(0), QStringLiteral("蛋糕(2)"));
    // Choosing a category narrows the grid to its goods.
    tree->setCurrentItem(cake);
    QCOMPARE(window->DBGridEh_ShangPin->rowCount(), 2);

    // The keyword search is not held to the chosen cake category: it finds 抹茶拿铁, which belongs to
    // tea.
    QTest::keyClicks(window->Edit_KeyWord, QStringLiteral("mc"));   // pinyin initials of 抹茶拿铁
    QCOMPARE(window->DBGridEh_ShangPin->rowCount(), 1);
    QCOMPARE(window->DBGridEh_ShangPin->currentValue(QStringLiteral("Name")).toString(), QStringLiteral("抹茶拿铁"));
    // A percent sign matches nothing, so it is not taken as a wildcard.
    window->Edit_KeyWord->setText(QStringLiteral("%"));
    QCOMPARE(window->DBGridEh_ShangPin->rowCount(), 0);
    // Blanks count as no keyword and list all four goods again, not only cake's two.
    window->Edit_KeyWord->setText(QStringLiteral("  "));
    QCOMPARE(window->DBGridEh_ShangPin->rowCount(), 4);
}

void tst_StockWindows::addNeedsALeafCategory()
{
    addGoodsSet();
    TForm_ShangPinManager *window = openCatalogue();
    // With no category chosen the add is refused before any dialog opens.
    window->TreeView_FenLei->setCurrentItem(nullptr);
    window->ToolButton_AddClick();
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("请选择该产品的所属分类！"));
    // The root has children, so it is not a leaf and is refused as well.
    window->TreeView_FenLei->setCurrentItem(window->TreeView_FenLei->topLevelItem(0));
    window->ToolButton_AddClick();
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("该分类已经有下属分类，无法添加详细产品信息！"));
    // Neither refusal left a modal dialog open.
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_StockWindows::addThroughTheGoodsDialog()
{
    addGoodsSet();
    TForm_ShangPinManager *window = openCatalogue();
    // child(0) is tea, which starts with two goods.
    QTreeWidgetItem *tea = window->TreeView_FenLei->topLevelItem(0)->child(0);
    // The id is kept to check the PIDs path of the new rows afterwards.
    const QString teaId = tea->data(0, CategoryRole::ID).toString();
    window->TreeView_FenLei->setCurrentItem(tea);
    // Filled in by the dialog driver; -1 means the driver never reached its last step.
    int result = -1;
    // Armed before ToolButton_AddClick because that call runs the dialog modally and returns only
    // when it closes.
    whenModal<TForm_WuPinEdit>([&](TForm_WuPinEdit *dialog) {
        // The proposed code follows the highest existing one, 0004.
        QCOMPARE(dialog->LabeledEdit_BianHao->text(), QStringLiteral("0005"));
        // Add mode labels the stock field as original stock.
        QCOMPARE(dialog->Label_ShuLiang->text(), QStringLiteral("原始库存："));
        dialog->LabeledEdit_Name->setText(QStringLiteral("红豆奶茶"));
        dialog->LabeledEdit_DanJia->setText(QStringLiteral("13"));
        dialog->LabeledEdit_ShuLiang->setText(QStringLiteral("20"));
        dialog->LabeledEdit_BaoZhiQi->setText(QStringLiteral("1"));
        // Continue: the form is cleared for the next item, unit and cost stay usable.
        m_shop->messages().setNextAnswer(6);
        dialog->BitBtn_OKClick();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->LabeledEdit_Name->text(), QString());
        QCOMPARE(dialog->LabeledEdit_DanJia->text(), QString());
        QCOMPARE(dialog->LabeledEdit_ShuLiang->text(), QString());
        // Cost resets to 0 and unit to the default 个 rather than to empty.
        QCOMPARE(dialog->LabeledEdit_ChengBenJia->text(), QStringLiteral("0"));
        QCOMPARE(dialog->LabeledEdit_DanWei->text(), QStringLiteral("个"));
        // The proposed code moves on to 0006 since 0005 is now taken.
        QCOMPARE(dialog->LabeledEdit_BianHao->text(), QStringLiteral("0006"));
        QCOMPARE(dialog->focusWidget(), dialog->LabeledEdit_Name);
        // The same code again is refused.
        dialog->LabeledEdit_Name->setText(QStringLiteral("绿豆奶茶"));
        dialog->LabeledEdit_DanJia->setText(QStringLiteral("13"));
        dialog->LabeledEdit_ShuLiang->setText(QStringLiteral("5"));
        dialog->LabeledEdit_BaoZhiQi->setText(QStringLiteral("1"));
        // 0005 was saved by the first OK, so it is a duplicate now.
        dialog->LabeledEdit_BianHao->setText(QStringLiteral("0005"));
        dialog->BitBtn_OKClick();
        QCOMPARE(m_shop->messages().lastText(), QStringLiteral("商品编号重复，请修改编号！"));
        QCOMPARE(dialog->focusWidget(), dialog->LabeledEdit_BianHao);
        // The duplicate code is focused and fully selected so typing replaces it.
        QCOMPARE(dialog->LabeledEdit_BianHao->selectedText(), QStringLiteral("0005"));
        dialog->LabeledEdit_BianHao->setText(QStringLiteral("0006"));
        // Answer 7 to the continue question ends the dialog with OK.
        m_shop->messages().setNextAnswer(7);
        dialog->BitBtn_OKClick();
        // Read inside the driver, while the dialog object still exists.
        result = dialog->result();
    });
    window->ToolButton_AddClick();
    QCOMPARE(result, int(TForm_DialogTemplate::ResultOK));
    // Two saves, so the continue question was asked twice.
    QCOMPARE(m_shop->messages().texts().count(QStringLiteral("新商品添加成功，是否继续？")), 2);
    // Tea had two goods and gained two; the path string is the tea id then the root, each wrapped
    // in commas.
    QCOMPARE(RowCount(QStringLiteral("ShangPin"), QStringLiteral("PIDs = :P"),
                      {{QStringLiteral("P"), QStringLiteral(",%1,1,").arg(teaId)}}),
             4);
    QCOMPARE(window->DBGridEh_ShangPin->rowCount(), 4);
    // The tree was reloaded for its counts and keeps the category chosen.
    QCOMPARE(window->TreeView_FenLei->currentItem()->text(0), QStringLiteral("奶茶(4)"));
}

void tst_StockWindows::deleteAsksTwiceAndTakesTheCurrentRow_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("left");
    // Answer 7 at the first question stops there, with one message shown.
    QTest::newRow("no") << QList<int>{7} << 4;
    QTest::newRow("yes, then no") << QList<int>{6, 7} << 4;
    // Two yes answers delete exactly one row.
    QTest::newRow("yes twice") << QList<int>{6, 6} << 3;
}

void tst_StockWindows::deleteAsksTwiceAndTakesTheCurrentRow()
{
    QFETCH(QList<int>, answers);
    QFETCH(int, left);
    addGoodsSet();
    TForm_ShangPinManager *window = openCatalogue();
    DataGrid *grid = window->DBGridEh_ShangPin;
    // All four rows are selected while the current row moves to row 2 without touching the
    // selection, so the test can tell the current row from the selection.
    grid->selectAll();
    grid->selectionModel()->setCurrentIndex(grid->model()->index(2, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(grid->selectedRows().size(), 4);
    // Answers are queued in the order the questions come.
    for (const int answer : answers)
        m_shop->messages().setNextAnswer(answer);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    // Only as many questions are expected as answers were queued: a no to the first question means
    // the second is never asked.
    QCOMPARE(m_shop->messages().texts().mid(0, 2),
             QStringList({QStringLiteral("确定要删除该商品？"), QStringLiteral("再次确认是否要删除该商品？")})
                 .mid(0, answers.size()));
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), left);
    QCOMPARE(grid->rowCount(), left);
    // The row deleted is row 2, the made-to-order cake, not the whole selection.
    if (left == 3)
        QCOMPARE(RowCount(QStringLiteral("ShangPin"), QStringLiteral("Name = '生日蛋糕'")), 0);
}

void tst_StockWindows::categoryNodesAreAddedAndRenamed()
{
    addGoodsSet();
    TForm_ShangPinManager *window = openCatalogue();
    QTreeWidget *tree = window->TreeView_FenLei;
    QTreeWidgetItem *cake = tree->topLevelItem(0)->child(1);
    tree->setCurrentItem(cake);
    // Adding a child writes a FenLei row with a default name under the cake id right away, before
    // any editing.
    window->MenuItem_AddChildClick();
    QCOMPARE(RowCount(QStringLiteral("FenLei"), QStringLiteral("Name = '新分类' and PID = :P"),
                      {{QStringLiteral("P"), cake->data(0, CategoryRole::ID)}}),
             1);
    QCOMPARE(cake->childCount(), 1);
    // An open QLineEdit inside the tree is its inline editor.
    auto *editor = tree->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("新分类"));   // the name, not the caption with its count
    editor->setText(QStringLiteral("慕斯"));
    QTest::keyClick(editor, Qt::Key_Return);   // the view commits on its next turn
    // The caption shows the new name with its count of 0 goods.
    QTRY_COMPARE(cake->child(0)->text(0), QStringLiteral("慕斯(0)"));
    QTRY_VERIFY(!tree->findChild<QLineEdit *>());
    // The new name is stored in FenLei.
    QCOMPARE(RowCount(QStringLiteral("FenLei"), QStringLiteral("Name = '慕斯'")), 1);

    // Renaming keeps the count; the top level cannot be renamed.
    tree->setCurrentItem(cake);
    window->MenuItem_RenameClick();
    editor = tree->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("蛋糕"));
    editor->setText(QStringLiteral("西点"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cake->text(0), QStringLiteral("西点(2)"));
    QTRY_VERIFY(!tree->findChild<QLineEdit *>());
    tree->setCurrentItem(tree->topLevelItem(0));
    // Renaming the root opens no editor.
    window->MenuItem_RenameClick();
    QVERIFY(!tree->findChild<QLineEdit *>());

    // A sibling of a top-level node goes below it.
    window->MenuItem_AddSiblingClick();
    // Still one root; the new node is its third child.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 3);
    // Escape cancels the edit, but the node itself stays: the child count drops from three to two
    // only after the delete below.
    QTest::keyClick(tree->findChild<QLineEdit *>(), Qt::Key_Escape);
    QTRY_VERIFY(!tree->findChild<QLineEdit *>());

    // Deleting a category asks, removes its subtree and keeps the goods.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    // Answer 6 confirms the deletion.
    m_shop->messages().setNextAnswer(6);
    window->MenuItem_DeleteCategoryClick();
    QCOMPARE(m_shop->messages().lastText(),
             QStringLiteral("此处仅仅删除商品分类，而并不会删除分类下的具体商品。确实要删除该分类？"));
    // Both the category and its child are gone.
    QCOMPARE(RowCount(QStringLiteral("FenLei"), QStringLiteral("Name in ('西点', '慕斯')")), 0);
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 4);
    // Three children less the deleted one leaves tea and the node added above.
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
}

void tst_StockWindows::goodsDialogMadeToOrderBox()
{
    // A dialog on the stack, shown without exec, so the test can act on it directly.
    TForm_WuPinEdit dialog;
    // -1 with a path sets the dialog up for new goods under ',1,'.
    dialog.setGoods(-1, QStringLiteral(",1,"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLineEdit *stock = dialog.LabeledEdit_ShuLiang;
    // Checking the box forces stock to 0 and locks the field.
    dialog.CheckBox_YuDing->setChecked(true);
    QCOMPARE(stock->text(), QStringLiteral("0"));
    QVERIFY(stock->isReadOnly());
    dialog.CheckBox_YuDing->setChecked(false);
    QVERIFY(!stock->isReadOnly());

    // Leaving the stock field with a non-zero value clears the box; leaving it with 0 sets the box
    // and locks the field again.
    stock->setFocus();
    stock->setText(QStringLiteral("5"));
    dialog.LabeledEdit_BianHao->setFocus();
    QVERIFY(!dialog.CheckBox_YuDing->isChecked());
    stock->setFocus();
    stock->setText(QStringLiteral("0"));
    dialog.LabeledEdit_BianHao->setFocus();
    QVERIFY(dialog.CheckBox_YuDing->isChecked());
    QVERIFY(stock->isReadOnly());

    // Enter moves on, from the box as well.
    dialog.CheckBox_YuDing->setFocus();
    QTest::keyClick(dialog.CheckBox_YuDing, Qt::Key_Return);
    QVERIFY(dialog.LabeledEdit_Name->hasFocus());
    QTest::keyClick(dialog.LabeledEdit_Name, Qt::Key_Return);
    QVERIFY(dialog.LabeledEdit_DanJia->hasFocus());
}

void tst_StockWindows::goodsDialogEditMode()
{
    // Made to order with stock 12, so edit mode must keep that stock when the box is cleared.
    const qint64 id = AddGoods({.Name = QStringLiteral("芒果慕斯"), .BianHao = QStringLiteral("0004"), .DanJia = 22.5,
                                .ShuLiang = 12, .YuDing = QStringLiteral("是")});
    Exec(QStringLiteral("update ShangPin set BaoZhiQi = '2'"));
    TForm_WuPinEdit dialog;
    // An id alone opens the dialog on that existing item.
    dialog.setGoods(id);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Edit mode labels the field as current stock.
    QCOMPARE(dialog.Label_ShuLiang->text(), QStringLiteral("当前库存："));
    QCOMPARE(dialog.LabeledEdit_Name->text(), QStringLiteral("芒果慕斯"));
    QCOMPARE(dialog.LabeledEdit_DanJia->text(), QStringLiteral("22.5"));
    QCOMPARE(dialog.LabeledEdit_ShuLiang->text(), QStringLiteral("12"));
    QVERIFY(dialog.CheckBox_YuDing->isChecked());
    QVERIFY(dialog.LabeledEdit_ShuLiang->isReadOnly());
    // Stock and code are both locked for an existing item.
    QVERIFY(dialog.LabeledEdit_BianHao->isReadOnly());
    // The box does not touch an existing item's stock.
    dialog.CheckBox_YuDing->setChecked(false);
    QCOMPARE(dialog.LabeledEdit_ShuLiang->text(), QStringLiteral("12"));
    dialog.LabeledEdit_DanJia->setText(QStringLiteral("25"));
    // OK saves the edit, reports success and sets the OK result.
    dialog.BitBtn_OKClick();
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("商品信息修改成功！"));
    QCOMPARE(dialog.result(), int(TForm_DialogTemplate::ResultOK));
    const QVariantMap row = FirstRow(QStringLiteral("select * from ShangPin"));
    QCOMPARE(row.value(QStringLiteral("DanJia")).toDouble(), 25.0);
    // The cleared box is stored as 否 while stock stays at 12.
    QCOMPARE(row.value(QStringLiteral("YuDing")).toString(), QStringLiteral("否"));
    QCOMPARE(row.value(QStringLiteral("ShuLiang")).toDouble(), 12.0);
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), -1);
}

void tst_StockWindows::goodsDialogRefusalFocusesTheField()
{
    TForm_WuPinEdit dialog;
    dialog.setGoods(-1, QStringLiteral(",1,"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Name set, price only blanks: blanks count as empty.
    dialog.LabeledEdit_Name->setText(QStringLiteral("奶茶"));
    dialog.LabeledEdit_DanJia->setText(QStringLiteral("  "));
    dialog.BitBtn_OKClick();
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("单价不能为空！"));
    QVERIFY(dialog.LabeledEdit_DanJia->hasFocus());
    QVERIFY(dialog.isVisible());

    // A price that is not a number fails without a message and keeps the dialog open.
    m_shop->messages().clear();
    // Stock and BaoZhiQi are filled too, leaving the price as the field that fails.
    dialog.LabeledEdit_DanJia->setText(QStringLiteral("1.2.3"));
    dialog.LabeledEdit_ShuLiang->setText(QStringLiteral("1"));
    dialog.LabeledEdit_BaoZhiQi->setText(QStringLiteral("1"));
    dialog.BitBtn_OKClick();
    QVERIFY(m_shop->messages().texts().isEmpty());
    QVERIFY(dialog.isVisible());
    // Neither attempt saved a row.
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 0);
}

void tst_StockWindows::numberBoxesTakeOnlyDigits()
{
    TForm_WuPinEdit dialog;
    dialog.setGoods(-1, QStringLiteral(",1,"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.LabeledEdit_DanJia->setFocus();
    // Keys a, - and space are each refused with a message; digits and one dot go through, giving
    // 12.5 and three messages.
    QTest::keyClicks(dialog.LabeledEdit_DanJia, QStringLiteral("1a2.-5 "));
    QCOMPARE(dialog.LabeledEdit_DanJia->text(), QStringLiteral("12.5"));
    QCOMPARE(m_shop->messages().texts(), QStringList(3, QStringLiteral("请输入数字！")));
    // Backspace still works in a number field.
    QTest::keyClick(dialog.LabeledEdit_DanJia, Qt::Key_Backspace);
    QCOMPARE(dialog.LabeledEdit_DanJia->text(), QStringLiteral("12."));
    // The name field takes letters and digits freely.
    QTest::keyClicks(dialog.LabeledEdit_Name, QStringLiteral("a1"));
    QCOMPARE(dialog.LabeledEdit_Name->text(), QStringLiteral("a1"));
}

void tst_StockWindows::stockDialogBooksMoves()
{
    const qint64 id = AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("0001"),
                                .DanWei = QStringLiteral("杯"), .ShuLiang = 10});
    AddGoods({.Name = QStringLiteral("抹茶拿铁"), .BianHao = QStringLiteral("0002"), .ShuLiang = 3});
    // Counts how many times the dialog signals a change to the goods.
    QSignalSpy refreshed(AppEvents::instance(), &AppEvents::refreshShangPin);
    // Stock-in direction; the title and labels checked below follow from it.
    TForm_EditWuPinCount dialog(StockDirection::StockIn);
    dialog.setGoods(id, QStringLiteral("珍珠奶茶"), 10, QStringLiteral("杯"), QStringLiteral("0001"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("上货"));
    QCOMPARE(dialog.Label_ShuLiang->text(), QStringLiteral("输入要添加的物品数量："));
    QCOMPARE(dialog.LabeledEdit_Name->text(), QStringLiteral("珍珠奶茶"));
    QCOMPARE(dialog.Label_DanWei->text(), QStringLiteral("杯"));
    QCOMPARE(dialog.LabeledEdit_XinShuLiang->text(), QStringLiteral("10"));
    // The quantity field has focus once the dialog opens.
    QVERIFY(dialog.LabeledEdit_ShuLiang->hasFocus());

    // 5 added to 10 gives 15, shown both as the new original and the new quantity.
    QTest::keyClicks(dialog.LabeledEdit_ShuLiang, QStringLiteral("5"));
    dialog.BitBtn_OK->click();
    // One booking, one refresh signal.
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(dialog.LabeledEdit_YuanShuLiang->text(), QStringLiteral("15"));
    QCOMPARE(dialog.LabeledEdit_XinShuLiang->text(), QStringLiteral("15"));
    QCOMPARE(dialog.ListView_List->topLevelItemCount(), 1);
    const QTreeWidgetItem *line = dialog.ListView_List->topLevelItem(0);
    // A list line holds name, code, quantity moved and resulting stock.
    QCOMPARE((QStringList{line->text(0), line->text(1), line->text(2), line->text(3)}),
             (QStringList{QStringLiteral("珍珠奶茶"), QStringLiteral("0001"), QStringLiteral("5"), QStringLiteral("15")}));
    // After a booking the quantity is cleared and the code is focused and selected for the next
    // item.
    QCOMPARE(dialog.LabeledEdit_ShuLiang->text(), QString());
    QVERIFY(dialog.LabeledEdit_BianHao->hasFocus());
    QCOMPARE(dialog.LabeledEdit_BianHao->selectedText(), QStringLiteral("0001"));

    // A new code without Enter is refused; with Enter it is looked up and the focus moves on.
    QTest::keyClicks(dialog.LabeledEdit_BianHao, QStringLiteral("0002"));
    dialog.LabeledEdit_ShuLiang->setText(QStringLiteral("1"));
    dialog.BitBtn_OK->click();
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("请输入编号后回车！"));
    // Return looks 0002 up, shows its name and moves focus to the quantity, which still holds 1.
    QTest::keyClick(dialog.LabeledEdit_BianHao, Qt::Key_Return);
    QCOMPARE(dialog.LabeledEdit_Name->text(), QStringLiteral("抹茶拿铁"));
    QVERIFY(dialog.LabeledEdit_ShuLiang->hasFocus());
    dialog.BitBtn_OK->click();
    QCOMPARE(dialog.ListView_List->topLevelItemCount(), 2);
    // 3 in stock plus 1 gives 4.
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = '0002'")).toDouble(), 4.0);

    // An unknown code keeps the goods looked up before.
    dialog.LabeledEdit_BianHao->setText(QStringLiteral("9"));
    QTest::keyClick(dialog.LabeledEdit_BianHao, Qt::Key_Return);
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("没有找到该编号的物品，不能上货撤货！"));
    QCOMPARE(dialog.LabeledEdit_Name->text(), QStringLiteral("抹茶拿铁"));

    // "清空列表" empties the list only.
    dialog.ListView_List->findChild<QAction *>(QStringLiteral("MenuItem_ClearList"))->trigger();
    QCOMPARE(dialog.ListView_List->topLevelItemCount(), 0);
    // The two bookings stay in the table.
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo")), 2);
}

void tst_StockWindows::quickStockDialogIsSingle()
{
    // Opened without a parent and not modal, so it stays open after the call returns.
    TForm_EditWuPinCount *first = OpenQuickStockDialog(StockDirection::StockIn, nullptr);
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QVERIFY(first->LabeledEdit_BianHao->text().isEmpty());
    // A second stock-in dialog is refused with nullptr while the first is open.
    QVERIFY(!OpenQuickStockDialog(StockDirection::StockIn, nullptr));
    // The withdrawal direction gets its own single dialog.
    TForm_EditWuPinCount *other = OpenQuickStockDialog(StockDirection::Withdrawal, nullptr);
    QVERIFY(other);
    QCOMPARE(other->windowTitle(), QStringLiteral("撤货"));
    QCOMPARE(other->GroupBox_List->title(), QStringLiteral("本次已完成撤货物品列表"));
    // The QPointer turns null once the dialog is deleted.
    QPointer<TForm_EditWuPinCount> closed = first;
    first->BitBtn_Close->click();
    QTRY_VERIFY(!closed);   // freed when closed
    // With the first freed, a stock-in dialog opens again.
    QVERIFY(OpenQuickStockDialog(StockDirection::StockIn, nullptr));
}

void tst_StockWindows::queryFiltersAndClears()
{
    // Inserts one move of 2 items at 5, worth 10, and returns its new ID.
    auto addMove = [](const QString &operation, const QDateTime &at) {
        return Exec(QStringLiteral("insert into ShangHuoCheHuo(Name, ShuLiang, UID, Operate, DanWei, BianHao, Flag, "
                                   "DanJia, ShangPinID, CreateDt) values('奶茶', 2, '管理员', :Operate, '杯', '1', 0, "
                                   "5, 1, :At)"),
                    {{QStringLiteral("Operate"), operation}, {QStringLiteral("At"), Db::dateTimeText(at)}})
            .lastInsertId()
            .toLongLong();
    };
    const QDateTime inMonth(QDate(2026, 6, 3), QTime(8, 0));
    addMove(QStringLiteral("上货"), inMonth);
    const qint64 out1 = addMove(QStringLiteral("撤货"), inMonth);
    const qint64 out2 = addMove(QStringLiteral("撤货"), inMonth.addDays(1));
    const qint64 lastMonth = addMove(QStringLiteral("撤货"), QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    addMove(QStringLiteral("撤货"), QDateTime(QDate(2026, 6, 15), QTime(23, 30)));   // after today 23:00

    TForm_ShangHuoCheHuoQuery window;
    window.show();
    // The default range runs from the first of the fixed month to today at 23:00.
    QCOMPARE(window.GroupBox_Time->DateTimePicker_Start->dateTime(), QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    QCOMPARE(window.GroupBox_Time->DateTimePicker_End->dateTime(), QDateTime(QDate(2026, 6, 15), QTime(23, 0)));
    DataGrid *grid = window.DBGridEh_ShangHuoCheHuo;
    // Three moves fall in that range: the stock-in, out1 and out2; the 5-30 move is before it and
    // the 23:30 one after.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->footerText(QStringLiteral("Name")), QStringLiteral("累计：3笔"));
    // Three moves of 2 at 5 sum to 30.
    QCOMPARE(grid->footerText(QStringLiteral("JiaZhi")), FormatNumber(30, App().MoneyFormat));
    QVERIFY(window.ToolButton_Clear->isVisible());

    // Filters to withdrawals, leaving out1 and out2.
    window.MenuItem_CheHuo->trigger();
    QVERIFY(window.MenuItem_CheHuo->isChecked());
    QCOMPARE(grid->rowCount(), 2);
    m_shop->messages().setNextAnswer(6);
    // Clearing with answer 6 removes the rows shown.
    window.ToolButton_ClearClick();
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("确定要清空记录？"));
    // The removed IDs are logged in DeleteRecord, out2 first, each followed by a comma.
    QCOMPARE(ScalarValue(QStringLiteral("select IDs from DeleteRecord")).toString(),
             QStringLiteral("%1,%2,").arg(out2).arg(out1));
    // Five moves less two leaves three, the lastMonth one among them.
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo")), 3);
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), lastMonth}}),
             1);
    QCOMPARE(grid->rowCount(), 0);

    // Querying again removes the operation filter.
    window.GroupBox_Time->RadioButton_Before->setChecked(true);
    // With the Before option only the lastMonth move is listed, and the operation filter is back
    // to all.
    window.BitBtn_QueryClick();
    QVERIFY(window.MenuItem_All->isChecked());
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->value(0, QStringLiteral("ID")).toLongLong(), lastMonth);

    // With only code 11, a window built afterwards hides the clear button.
    App().CurrentUser.Permissions = QStringLiteral("_11_");
    TForm_ShangHuoCheHuoQuery limited;
    QVERIFY(!limited.ToolButton_Clear->isVisible());
}

void tst_StockWindows::specialRequirementKeys()
{
    TForm_TeShuYaoQiuManager dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Focus starts on the group name.
    QVERIFY(dialog.Edit_GroupName->hasFocus());
    // Filled edits are not enough: saving with nothing added is refused.
    dialog.Edit_Name->setText(QStringLiteral("x"));
    dialog.Edit_GroupName->setText(QStringLiteral("x"));
    dialog.BitBtn_SaveClick();
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("没有需要保存的记录，请先添加！"));
    dialog.Edit_Name->clear();
    dialog.Edit_GroupName->clear();

    // insert places the text at the cursor, as typing would.
    dialog.Edit_GroupName->insert(QStringLiteral("裱花"));
    // Return in the group name moves to the name.
    QTest::keyClick(dialog.Edit_GroupName, Qt::Key_Return);
    QVERIFY(dialog.Edit_Name->hasFocus());
    dialog.Edit_Name->insert(QStringLiteral("生日快乐"));
    // Return in the name adds the row, keeps the group and selects the name for the next entry.
    QTest::keyClick(dialog.Edit_Name, Qt::Key_Return);
    QCOMPARE(RowCount(QStringLiteral("TeShuYaoQiu")), 1);
    QCOMPARE(dialog.Edit_Name->selectedText(), QStringLiteral("生日快乐"));
    QCOMPARE(dialog.Edit_GroupName->text(), QStringLiteral("裱花"));
    dialog.Edit_Name->insert(QStringLiteral("一帆风顺"));   // typed over the selected text
    // Key_Enter adds a row just as Key_Return does.
    QTest::keyClick(dialog.Edit_Name, Qt::Key_Enter);
    QCOMPARE(dialog.DBGridEh_TeShuYaoQiu->rowCount(), 2);
    QCOMPARE(dialog.DBGridEh_TeShuYaoQiu->footerText(QStringLiteral("Name")), QStringLiteral("总计：2笔"));
    // Return again with the same name is refused as a duplicate.
    QTest::keyClick(dialog.Edit_Name, Qt::Key_Return);
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("已有重名要求不能继续添加！"));

    // A click copies the row into the edits; delete asks nothing and takes that row.
    DataGrid *grid = dialog.DBGridEh_TeShuYaoQiu;
    // Clicks the centre of row 1's first cell, the second requirement.
    const QRect cell = grid->visualRect(grid->model()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(dialog.Edit_Name->text(), QStringLiteral("一帆风顺"));
    m_shop->messages().clear();
    // Removes the clicked row at once, without a question.
    dialog.BitBtn_DeleteClick();
    QVERIFY(m_shop->messages().texts().isEmpty());
    QCOMPARE(ScalarValue(QStringLiteral("select group_concat(Name) from TeShuYaoQiu")).toString(),
             QStringLiteral("生日快乐"));

    // Escape in the name field closes the dialog.
    QTest::keyClick(dialog.Edit_Name, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void tst_StockWindows::mainWindowCommands()
{
    // Registers the stock windows' commands before the main window is built.
    RegisterStockWindows();
    // Codes 9 and 31, without 11.
    App().CurrentUser.Permissions = QStringLiteral("_9_31_");
    TForm_Main main;
    main.show();
    // The catalogue and special-requirement items show; the query item stays hidden.
    QVERIFY(main.action(QStringLiteral("MenuItem_ShangPinManager"))->isVisible());
    QVERIFY(main.action(QStringLiteral("MenuItem_TeShuYaoQiu"))->isVisible());
    QVERIFY(!main.action(QStringLiteral("MenuItem_ShangHuoCheHuoQuery"))->isVisible());

    // Running the catalogue twice still leaves one sub-window.
    QVERIFY(main.run(QStringLiteral("MenuItem_ShangPinManager")));
    QVERIFY(main.run(QStringLiteral("MenuItem_ShangPinManager")));
    // Without code 11 the query does not open, however it is asked for.
    QVERIFY(main.run(QStringLiteral("MenuItem_ShangHuoCheHuoQuery")));
    // One sub-window, the catalogue.
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    QVERIFY(qobject_cast<TForm_ShangPinManager *>(main.mdiArea()->subWindowList().first()->widget()));

    // Quick stock-out run twice shows one visible stock dialog.
    QVERIFY(main.run(QStringLiteral("Nav_QuickStockOut")));
    QVERIFY(main.run(QStringLiteral("Nav_QuickStockOut")));
    int stockDialogs = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        stockDialogs += qobject_cast<TForm_EditWuPinCount *>(window) && window->isVisible() ? 1 : 0;
    QCOMPARE(stockDialogs, 1);

    // Set by the driver to prove the command opened the dialog modally.
    bool shown = false;
    // Armed first because running the command blocks in the modal dialog.
    whenModal<TForm_TeShuYaoQiuManager>([&](TForm_TeShuYaoQiuManager *dialog) {
        shown = true;
        dialog->close();
    });
    QVERIFY(main.run(QStringLiteral("MenuItem_TeShuYaoQiu")));
    QVERIFY(shown);
    // Sub-windows are closed here, before cleanup releases the shop.
    main.mdiArea()->closeAllSubWindows();
}

// "打印条码" of the catalogue queues the selected goods in the order they were picked.
void tst_StockWindows::labelsInSelectionOrder()
{
    addGoodsSet();
    Exec(QStringLiteral("update ShangPin set ShuLiang = 1"));
    TForm_ShangPinManager *window = openCatalogue();
    DataGrid *grid = window->DBGridEh_ShangPin;
    QCOMPARE(grid->rowCount(), 4);
    // Codes are read from rows 2 and 0 in that order, the order they will be picked.
    const QStringList expected{grid->value(2, QStringLiteral("BianHao")).toString(),
                               grid->value(0, QStringLiteral("BianHao")).toString()};
    // Clears the selection so only the two picks count.
    grid->selectionModel()->clearSelection();
    // Row 2 is picked before row 0, the reverse of grid order.
    for (int row : {2, 0})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // This shop has no label template, so printing stops and the queue stays to be read.
    window->ToolButton_TiaoMaClick();
    // Reads the queue in insert order by ID.
    QStringList queued;
    SqlQuery query = Exec(QStringLiteral("select BCode from TiaoMaTab order by ID"));
    while (query.next())
        queued << query.value(0).toString();
    // The queue follows the picking order, not the rows' order.
    QCOMPARE(queued, expected);
}

QTEST_MAIN(tst_StockWindows)
#include "tst_stockwindows.moc"
