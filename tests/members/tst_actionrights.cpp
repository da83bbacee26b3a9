/*
 * Checks that one permission code guards every route to a guarded action in the member list, the
 * card dialog and the main window. Each data row names a window, an action, a way of starting it
 * and the right it needs. The test runs each row twice, each time with a fresh TestShop: first
 * with every code from 0 to 80 except that one, then with all of them. The helpers drive the
 * window, swap its commands or hooks for recorders, and return an Outcome. That Outcome says
 * whether the action took place and whether its control was visible.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "DataGrid.h"
#include "Database.h"
#include "ScriptedMessages.h"
#include "TestFixture.h"
#include "Unit_FaXinKa.h"
#include "Unit_FenLei.h"
#include "Unit_HuiYuanManager.h"
#include "Unit_Main.h"
#include "Users.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

// Every way to an action — tool button, key, pop-up menu, double-click, hot key,
// navigation item — needs the right that hides the action's button: without it the
// action does not happen (the user is told so, except on a double-click), with it
// it does.
class tst_ActionRights : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void everyWayNeedsTheRight_data();
    void everyWayNeedsTheRight();
};

namespace {

// Every right the program knows of, or all of them but one.
QString rightsWithout(int missing)
{
    // Example: rightsWithout(68) gives "_0_1_…_67_69_…_80_"; -1 is never in the range, so it gives
    // every code.
    QString permissions = QStringLiteral("_");
    for (int code = 0; code <= 80; ++code) {
        if (code != missing)
            permissions += QString::number(code) + QLatin1Char('_');
    }
    return permissions;
}

// True when action opens a modal window of class T (which is closed at once).
template <class T>
bool opensModal(const std::function<void()> &action)
{
    bool opened = false;
    QTimer poll;
    // A modal window runs its own event loop inside action(), and this 10 ms timer still fires
    // there; rejecting the window lets action() return. If no modal window of type T appears,
    // opened stays false.
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            opened = true;
            window->reject();
        }
    });
    poll.start(10);
    action();
    return opened;
}

struct Outcome
{
    bool happened = false;
    bool shown = true;   // the way is visible (a button or menu item not hidden)
};

Outcome onMemberList(ScriptedMessages &messages, const QString &action, const QString &way)
{
    // One category under PID 1 holding member 8001 with 500 stored, so grid row 0 has a member to
    // act on.
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    AddMember({.CID = QStringLiteral("8001"), .PID = gold, .ChuZhi = 500});
    // Hooks are reset first, then top-up is swapped for a flag, so its run is seen without opening
    // its real window.
    TForm_HuiYuanManager::hooks() = {};
    bool toppedUp = false;
    TForm_HuiYuanManager::hooks().topUp = [&toppedUp](QWidget *, const QString &) { toppedUp = true; };
    TForm_HuiYuanManager list;
    list.resize(1000, 700);
    list.show();
    if (!QTest::qWaitForWindowExposed(&list))
        qFatal("the member list was not shown");
    DataGrid *grid = list.DBGridEh_HuiYuanKa;
    // The grid actions work on the current row.
    grid->setCurrentRow(0);
    const auto button = [&list](const char *name) { return NamedChild<QAction>(&list, name); };
    Outcome outcome;
    if (action == QLatin1String("delete")) {
        messages.setNextAnswer(6);   // to "确定要删除该会员？", should it be asked
        if (way == QLatin1String("button")) {
            outcome.shown = button("ToolButton_Delete")->isVisible();
            button("ToolButton_Delete")->trigger();
        } else {
            // The Delete key has no visible control, so shown keeps its default of true.
            QTest::keyClick(grid, Qt::Key_Delete);
        }
        // The delete counts as done only when no member rows remain.
        outcome.happened = RowCount(QStringLiteral("HuiYuan")) == 0;
    } else if (action == QLatin1String("edit")) {
        outcome.happened = opensModal<TForm_FaXinKa>([&] {
            if (way == QLatin1String("button")) {
                outcome.shown = button("ToolButton_Edit")->isVisible();
                button("ToolButton_Edit")->trigger();
            } else if (way == QLatin1String("key")) {
                QTest::keyClick(grid, Qt::Key_Return);
            } else {
                const QRect cell = grid->visualRect(grid->model()->index(0, 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            }
        });
    } else if (action == QLatin1String("issue")) {
        outcome.shown = button("ToolButton_FaXinKa")->isVisible();
        outcome.happened = opensModal<TForm_FaXinKa>([&] { button("ToolButton_FaXinKa")->trigger(); });
    } else if (action == QLatin1String("top-up")) {
        outcome.shown = button("ToolButton_ChongZhi")->isVisible();
        button("ToolButton_ChongZhi")->trigger();
        outcome.happened = toppedUp;
    } else if (action == QLatin1String("move to a category")) {
        outcome.shown = list.MenuItem_SelectFenLei->isVisible();
        outcome.happened = opensModal<TForm_FenLei>([&] { list.MenuItem_SelectFenLei->trigger(); });
    } else if (action == QLatin1String("delete a category")) {
        // MatchStartsWith also finds the item when its text carries more after the name.
        const QList<QTreeWidgetItem *> found =
            list.TreeView_FenLei->findItems(QStringLiteral("金卡"), Qt::MatchStartsWith | Qt::MatchRecursive);
        if (found.isEmpty())
            qFatal("no category 金卡");
        list.TreeView_FenLei->setCurrentItem(found.first());
        messages.setNextAnswer(6);
        outcome.shown = list.MenuItem_DeleteFenLei->isVisible();
        list.MenuItem_DeleteFenLei->trigger();
        // The category goes, and its member with 500 of stored value with it.
        outcome.happened = RowCount(QStringLiteral("HuiYuanFenLei")) == 1 && RowCount(QStringLiteral("HuiYuan")) == 0;
    } else {
        qFatal("unknown member list action");
    }
    return outcome;
}

// The card dialog while issuing: Enter on a known card number turns it into an
// edit of that member.
Outcome onCardDialog()
{
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("王五"), .ChuZhi = 500});
    TForm_FaXinKa form(-1, QString());
    form.show();
    auto *card = NamedChild<QLineEdit>(&form, "LabeledEdit_KaHao");
    card->setText(QStringLiteral("8001"));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    // Enter on the known card 8001 loads that member, so a name box reading "王五" means the edit
    // happened; shown is true because the only way is a key.
    return {NamedChild<QLineEdit>(&form, "LabeledEdit_Name")->text() == QStringLiteral("王五"), true};
}

Outcome onMainWindow(const QString &action, const QString &way)
{
    // The commands the main window runs, each counting its runs.
    QHash<QString, int> runs;
    const QStringList commands{QStringLiteral("MenuItem_ShangPinManager"), QStringLiteral("MenuItem_SellQuery"),
                               QStringLiteral("MenuItem_HuiYuanManager"), QStringLiteral("MenuItem_OpenCashDrawer"),
                               QStringLiteral("MenuItem_Config"),         QStringLiteral("MenuItem_FaXinKa"),
                               QStringLiteral("MenuItem_GreetingSms"),    QStringLiteral("Nav_QuickStockIn")};
    for (const QString &name : commands)
        TForm_Main::Provide(name, [&runs, name](TForm_Main *) { ++runs[name]; });
    bool tillAsked = false;
    // The till is judged by whether openShift is called; openTill is swapped for a no-op.
    TForm_Main::hooks().openShift = [&tillAsked](QWidget *) {
        tillAsked = true;
        return false;
    };
    TForm_Main::hooks().openTill = [](QWidget *) {};
    TForm_Main main;
    main.show();
    // Key presses reach the main window's shortcuts only while it is active, so it is activated
    // and awaited.
    QApplication::setActiveWindow(&main);
    if (!QTest::qWaitForWindowActive(&main))
        qFatal("the main window did not become active");
    Outcome outcome;
    const auto key = [&main](Qt::Key pressed, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(&main, pressed, modifiers);
    };
    const auto navigation = [&main, &outcome](const char *caption) {
        auto *item = main.findChild<QPushButton *>(QStringLiteral("Nav_") + QString::fromUtf8(caption));
        if (!item)
            qFatal("no navigation item %s", caption);
        // isHidden reports only an explicit hide, whatever the state of the parents.
        outcome.shown = !item->isHidden();
        item->click();
    };
    QString command;
    // The till is not a provided command, so it returns early with the hook's flag instead of a
    // run count.
    if (action == QLatin1String("till")) {
        if (way == QLatin1String("button")) {
            outcome.shown = main.action(QStringLiteral("ToolButton_POS"))->isVisible();
            main.action(QStringLiteral("ToolButton_POS"))->trigger();
        } else {
            key(Qt::Key_F5, Qt::AltModifier);
        }
        outcome.happened = tillAsked;
        return outcome;
    }
    if (action == QLatin1String("goods list")) {
        command = QStringLiteral("MenuItem_ShangPinManager");
        key(Qt::Key_F6, Qt::AltModifier);
    } else if (action == QLatin1String("sales query")) {
        command = QStringLiteral("MenuItem_SellQuery");
        key(Qt::Key_F7, Qt::AltModifier);
    } else if (action == QLatin1String("member list")) {
        command = QStringLiteral("MenuItem_HuiYuanManager");
        if (way == QLatin1String("hot key"))
            key(Qt::Key_F8, Qt::AltModifier);
        else
            navigation("会员管理");
    } else if (action == QLatin1String("cash drawer")) {
        command = QStringLiteral("MenuItem_OpenCashDrawer");
        key(Qt::Key_F5, Qt::NoModifier);
    } else if (action == QLatin1String("settings")) {
        command = QStringLiteral("MenuItem_Config");
        if (way == QLatin1String("menu")) {
            outcome.shown = main.action(command)->isVisible();
            main.action(command)->trigger();
        } else {
            navigation("系统设置");
        }
    } else if (action == QLatin1String("issue a card")) {
        command = QStringLiteral("MenuItem_FaXinKa");
        navigation("添加会员");
    } else if (action == QLatin1String("greetings")) {
        command = QStringLiteral("MenuItem_GreetingSms");
        navigation("祝福短信");
    } else if (action == QLatin1String("stock in")) {
        command = QStringLiteral("Nav_QuickStockIn");
        navigation("快速上货");
    } else {
        qFatal("unknown main window action");
    }
    // Exactly one run counts; two runs would also fail.
    outcome.happened = runs.value(command) == 1;
    return outcome;
}

} // namespace

void tst_ActionRights::cleanup()
{
    // Each loop round clears these itself, but a failed check returns before that, so they are
    // cleared here as well.
    TForm_Main::ClearProvided();
    TForm_Main::hooks() = {};
    TForm_HuiYuanManager::hooks() = {};
}

void tst_ActionRights::everyWayNeedsTheRight_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("told");   // a refusal says so (a double-click just does nothing)

    // told defaults to true; only the double-click row passes false.
    const auto row = [](const char *window, const char *action, const char *way, int right, bool told = true) {
        QTest::addRow("%s: %s by %s", window, action, way)
            << QString::fromUtf8(window) << QString::fromUtf8(action) << QString::fromUtf8(way) << right << told;
    };
    row("member list", "delete", "button", 68);
    row("member list", "delete", "key", 68);
    row("member list", "edit", "button", 67);
    row("member list", "edit", "key", 67);
    row("member list", "edit", "double-click", 67, false);
    row("member list", "issue", "button", 22);
    row("member list", "top-up", "button", 25);
    row("member list", "move to a category", "menu", 67);
    row("member list", "delete a category", "menu", 68);
    row("card dialog", "edit a known card", "key", 67);
    row("main window", "till", "button", 69);
    row("main window", "till", "hot key", 69);
    row("main window", "goods list", "hot key", 31);
    row("main window", "sales query", "hot key", 10);
    row("main window", "member list", "hot key", 72);
    row("main window", "member list", "navigation", 72);
    row("main window", "cash drawer", "key", 29);
    row("main window", "settings", "menu", 2);
    row("main window", "settings", "navigation", 2);
    row("main window", "issue a card", "navigation", 22);
    row("main window", "greetings", "navigation", 70);
    row("main window", "stock in", "navigation", 8);
}

void tst_ActionRights::everyWayNeedsTheRight()
{
    QFETCH(QString, window);
    QFETCH(QString, action);
    QFETCH(QString, way);
    QFETCH(int, right);
    QFETCH(bool, told);
    const QString noRight = QString::fromUtf8(NoRightText);
    // First without the row's right, where the action must not happen, then with every right,
    // where it must.
    for (const bool held : {false, true}) {
        // A fresh shop for each round, so messages and rows from the first round do not carry into
        // the second.
        TestShop shop;
        App().CurrentUser.Permissions = rightsWithout(held ? -1 : right);
        Outcome outcome;
        if (window == QLatin1String("member list"))
            outcome = onMemberList(shop.messages(), action, way);
        else if (window == QLatin1String("card dialog"))
            outcome = onCardDialog();
        else
            outcome = onMainWindow(action, way);
        const QByteArray state = held ? "with the right" : "without the right";
        QVERIFY2(outcome.happened == held, state.constData());
        // Key, hot key and double-click ways have no control of their own and skip the visibility
        // check; every other control must be visible exactly when the right is held.
        QVERIFY2(outcome.shown == held || way.contains(QLatin1String("key")) || way == QLatin1String("double-click"),
                 state.constData());
        // The refusal text appears only without the right, and only for ways that are told.
        QVERIFY2(shop.messages().contains(noRight) == (!held && told), state.constData());
        // Cleared inside the loop because the second round provides the same commands again.
        TForm_Main::ClearProvided();
        TForm_Main::hooks() = {};
    }
}

QTEST_MAIN(tst_ActionRights)
#include "tst_actionrights.moc"
