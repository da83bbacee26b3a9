/*
 * Checks that an exception thrown inside a widget's event handling is turned into one shown
 * message and that the program keeps handling later events. The data-driven case throws either a
 * DbError or a std::runtime_error from a button slot and compares the exact message text. The
 * second case drops the sales-lines table under an open counter window and checks that the failure
 * is reported and typing still works. Messages are read from the TestShop fixture's recorder, so
 * each case builds its own TestShop before anything that could fail.
 */
#include "Builders.h"
#include "Database.h"
#include "GuardedTestMain.h"
#include "TestFixture.h"
#include "Unit_POS.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <stdexcept>

// An error that escapes a window's handler is shown and the program goes on.
class tst_EventGuard : public QObject
{
    Q_OBJECT

private slots:
    void throwingSlotIsShown_data();
    void throwingSlotIsShown();
    void counterOnABrokenDatabaseGoesOn();
};

void tst_EventGuard::throwingSlotIsShown_data()
{
    QTest::addColumn<bool>("databaseError");
    QTest::newRow("database error") << true;
    QTest::newRow("other exception") << false;
}

void tst_EventGuard::throwingSlotIsShown()
{
    QFETCH(bool, databaseError);
    TestShop shop;
    QPushButton button(QStringLiteral("试"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&] {
        // Only the first click throws; the second must still reach the slot, which is how the test
        // shows that event handling survived the exception.
        if (++clicks == 1) {
            if (databaseError)
                throw DbError(QStringLiteral("database disk image is malformed"));
            // Any exception type other than DbError; the expected message puts its what() text
            // after the general error lead sentence, not the database one.
            throw std::runtime_error("std::bad_alloc");
        }
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The driver's text follows a Chinese lead sentence.
    QCOMPARE(shop.messages().texts(), QStringList{databaseError ? QStringLiteral("数据库操作失败：database disk image is malformed")
                                                                : QStringLiteral("系统错误：std::bad_alloc")});
    QTest::mouseClick(&button, Qt::LeftButton);
    // Two clicks counted but still one message: the second, non-throwing click added nothing to
    // the recorder.
    QCOMPARE(clicks, 2);
    QCOMPARE(shop.messages().texts().size(), 1);
}

void tst_EventGuard::counterOnABrokenDatabaseGoesOn()
{
    TestShop shop;
    const qint64 tea = AddCategory({QStringLiteral("奶茶"), 1});
    AddGoods({.Name = QStringLiteral("柠檬茶"), .BianHao = QStringLiteral("2001"), .DanJia = 10, .CategoryID = tea});
    TForm_POS pos;
    pos.resize(1280, 800);
    pos.show();
    QApplication::setActiveWindow(&pos);
    QVERIFY(QTest::qWaitForWindowActive(&pos));
    auto *entry = pos.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Num"));
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("2001"));
    QTest::keyClick(entry, Qt::Key_Return);
    // One line added by code 2001 shows the counter worked before its table is dropped.
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 1);

    // The lines' table disappears under the open counter: Enter on the empty entry
    // counts the lines for the checkout and fails.
    Exec(QStringLiteral("Drop Table SellRecord"));
    // Cleared so the checks below see only what the next Enter produced, not anything recorded
    // while adding the line.
    shop.messages().clear();
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY2(!shop.messages().texts().isEmpty(), "the failure was not shown");
    // The shown text must carry the database's own reason, which names the missing table.
    QVERIFY(shop.messages().lastText().contains(QStringLiteral("SellRecord")));

    // The counter still takes input.
    QVERIFY(pos.isVisible());
    QTest::keyClicks(entry, QStringLiteral("20"));
    QCOMPARE(entry->text(), QStringLiteral("20"));
}

CORVANE_GUARDED_TEST_MAIN(tst_EventGuard)
#include "tst_eventguard.moc"
