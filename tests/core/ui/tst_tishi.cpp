/*
 * Tests the prompt dialog TForm_TiShi through the blocking message functions AskMsg, MsgBox,
 * MsgBoxLines and ShowMsgIcon, and once by building it directly. A case arms a zero-delay timer
 * before the blocking call, so the timer fires inside the dialog's modal loop. The timer finds the
 * active modal widget, records its size and then clicks, closes or inspects it. init installs the
 * message sink before each case and cleanup removes it afterwards. The cases check return codes,
 * button captions, sizes, line layout, pictures loaded from the app's Files/Image folder, and that
 * a parent's style sheet does not reach the dialog.
 */
#include "AppGlobals.h"
#include "Messages.h"
#include "TestFixture.h"
#include "TiShiMessageSink.h"
#include "Unit_TiShi.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the real prompt dialog: each case shows it through the message
// functions and acts on it from a timer once it is on screen.
class tst_TiShi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void sizes_data();
    void sizes();
    void linesLayout();
    void pictureFromFiles();
    void callersStyleSheetIgnored();

private:
    // Runs action on the dialog as soon as it is shown; returns what the dialog returned.
    int showWith(const std::function<int()> &call, const std::function<void(TForm_TiShi *)> &action);
    TiShiMessageSink m_sink;
    // Dialog size recorded by showWith while the dialog is on screen, and read by the cases after
    // the blocking call has returned.
    QSize m_seenSize;
};

void tst_TiShi::init()
{
    SetMessageSink(&m_sink);
}

void tst_TiShi::cleanup()
{
    SetMessageSink(nullptr);
}

int tst_TiShi::showWith(const std::function<int()> &call, const std::function<void(TForm_TiShi *)> &action)
{
    // A zero-delay single shot only runs once an event loop turns, and call() below starts the
    // dialog's modal loop, so by then the dialog is the active modal widget.
    QTimer::singleShot(0, this, [this, action] {
        auto *dialog = qobject_cast<TForm_TiShi *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The size is taken before action runs, because action usually closes the dialog.
        m_seenSize = dialog->size();
        action(dialog);
    });
    // Blocks until action closes or answers the dialog, then yields the dialog's return code.
    return call();
}

void tst_TiShi::answers_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("act");       // button to click, "close" for the close box, "enter" for Return
    QTest::addColumn<int>("result");
    // Expected codes: with 0 buttons every way out gives 1. With 1, Yes gives 6, and No, the close
    // box and Return give 7. With 2, Cancel, the close box and Return give 2, and a count of 5
    // acts like 2.
    QTest::newRow("ok") << 0 << "Button_Yes" << 1;
    QTest::newRow("ok closed") << 0 << "close" << 1;
    QTest::newRow("ok by Enter") << 0 << "enter" << 1;
    QTest::newRow("yes") << 1 << "Button_Yes" << 6;
    QTest::newRow("no") << 1 << "BitBtn_No" << 7;
    QTest::newRow("yes/no closed") << 1 << "close" << 7;
    QTest::newRow("yes/no Enter answers No") << 1 << "enter" << 7;
    QTest::newRow("cancel") << 2 << "BitBtn_Cancel" << 2;
    QTest::newRow("three closed") << 2 << "close" << 2;
    QTest::newRow("three Enter answers Cancel") << 2 << "enter" << 2;
    QTest::newRow("above 2 counts as 2") << 5 << "close" << 2;
}

void tst_TiShi::answers()
{
    QFETCH(int, buttons);
    QFETCH(QString, act);
    QFETCH(int, result);
    const int answer = showWith([&] { return AskMsg(QStringLiteral("确定要删除该记录？"), buttons, 1); },
                                [act](TForm_TiShi *dialog) {
                                    if (act == QLatin1String("close"))
                                        dialog->close();
                                    else if (act == QLatin1String("enter"))
                                        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
                                    else
                                        dialog->findChild<QPushButton *>(act)->click();
                                });
    QCOMPARE(answer, result);
}

void tst_TiShi::sizes_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("minimumWidth");
    QTest::addColumn<QStringList>("captions");
    // The minimum width grows by 40 for each extra button (220, 260, 300), while a short text
    // keeps the height at 130.
    QTest::newRow("one button") << 0 << 220 << QStringList{QStringLiteral("确定")};
    QTest::newRow("yes/no") << 1 << 260 << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")};
    QTest::newRow("yes/no/cancel") << 2 << 300
                                   << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")};
}

void tst_TiShi::sizes()
{
    QFETCH(int, buttons);
    QFETCH(int, minimumWidth);
    QFETCH(QStringList, captions);
    QStringList shown;
    QString title;
    showWith([&] { return MsgBox(QStringLiteral("标题"), QStringLiteral("短"), buttons, 0); },
             [&](TForm_TiShi *dialog) {
                 title = dialog->windowTitle();
                 for (const char *name : {"Button_Yes", "BitBtn_No", "BitBtn_Cancel"}) {
                     auto *button = dialog->findChild<QPushButton *>(QLatin1String(name));
                     // Only buttons enabled by the count are visible, so shown lists their
                     // captions in Yes, No, Cancel order.
                     if (button->isVisible())
                         shown << button->text();
                 }
                 dialog->close();
             });
    QCOMPARE(title, QStringLiteral("标题"));
    QCOMPARE(shown, captions);
    QCOMPARE(m_seenSize.width(), minimumWidth);
    QCOMPARE(m_seenSize.height(), 130);

    // A long text makes the dialog wider than the minimum, and never narrower than its text.
    const QString longText(40, QChar(0x6570));
    showWith([&] { return AskMsg(longText, buttons, 0); }, [](TForm_TiShi *dialog) { dialog->close(); });
    QVERIFY(m_seenSize.width() > minimumWidth);
}

void tst_TiShi::linesLayout()
{
    const QStringList lines{QStringLiteral("第一行"), QStringLiteral("第二行比较长一些"), QStringLiteral("三"),
                            QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七")};
    QString text;
    QString title = QStringLiteral("unset");
    int lineHeight = 0;
    showWith([&] { return MsgBoxLines(lines, 0, 0); },
             [&](TForm_TiShi *dialog) {
                 text = dialog->findChild<QLabel *>(QStringLiteral("Label_Info"))->text();
                 title = dialog->windowTitle();
                 // The line height is taken from the dialog's own font, so the expected height
                 // follows whatever font the platform supplies. For example, 17 px gives 19 * 7 +
                 // 35 + 12 + 30 = 210.
                 lineHeight = QFontMetrics(dialog->font()).height();
                 dialog->close();
             });
    QCOMPARE(text, lines.join(QLatin1Char('\n')));
    // MsgBoxLines leaves the title empty, replacing the "unset" placeholder.
    QVERIFY(title.isEmpty());
    // (line height + 2) per line, plus the bottom panel (35), the top panel (12) and 30.
    QCOMPARE(m_seenSize.height(), (lineHeight + 2) * 7 + 35 + 12 + 30);
}

void tst_TiShi::pictureFromFiles()
{
    TestShop shop;
    SetMessageSink(&m_sink);
    QDir().mkpath(shop.appDir() + QStringLiteral("Files/Image"));
    // A 40x30 picture is saved as 2.png, so its size shows that ShowMsgIcon with index 2 read this
    // file and not the built-in image.
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(shop.appDir() + QStringLiteral("Files/Image/2.png")));
    QSize shownSize;
    showWith([&] { return ShowMsgIcon(QStringLiteral("保存参数失败~"), 2); },
             [&](TForm_TiShi *dialog) {
                 shownSize = dialog->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().size();
                 dialog->close();
             });
    QCOMPARE(shownSize, QSize(40, 30));
    // A picture that does not exist keeps the built-in one.
    showWith([&] { return ShowMsgIcon(QStringLiteral("x"), 9); },
             [&](TForm_TiShi *dialog) {
                 shownSize = dialog->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().size();
                 dialog->close();
             });
    QVERIFY(shownSize != QSize(40, 30));
    QVERIFY(!shownSize.isEmpty());
}

// A window with large fonts and tall buttons in its style sheet (as the checkout
// window has) must not change the prompt: its buttons fit their panel and a text
// that fits on one line stays on one line.
void tst_TiShi::callersStyleSheetIgnored()
{
    QWidget owner;
    // The counter's sheet also paints its own panel named Panel_Top.
    owner.setStyleSheet(QStringLiteral("QLabel { font-size: 16px; } "
                                       "QPushButton { font-size: 15px; min-height: 36px; border: 1px solid #9db3cf; }"
                                       "#Panel_Top { background: #1d4f8f; }"));
    owner.resize(800, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    for (const QString &text : {QStringLiteral("还未销售完成确定要退出系统？"), QStringLiteral("确定要退出系统？")}) {
        // The dialog is a child of owner, so owner's sheet would cascade to it under Qt's style
        // sheet rules.
        TForm_TiShi dialog(&owner);
        dialog.setText(text);
        dialog.setButtons(1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("Label_Info"));
        // The label keeps 13 px despite the sheet's 16 px for QLabel.
        QCOMPARE(label->font().pixelSize(), 13);
        // A height for the label's width below two line spacings means the text wraps to one line.
        // Both the longer and the shorter text are checked.
        QVERIFY2(label->heightForWidth(label->contentsRect().width()) < 2 * label->fontMetrics().lineSpacing(),
                 qPrintable(text));
        auto *bottom = dialog.findChild<QWidget *>(QStringLiteral("Panel_Bottom"));
        for (const char *name : {"Button_Yes", "BitBtn_No"}) {
            auto *button = dialog.findChild<QPushButton *>(QLatin1String(name));
            // Buttons must reach their own minimum height and stay inside the bottom panel, even
            // with the sheet's 36 px minimum height.
            QVERIFY(button->height() >= button->minimumSizeHint().height());
            QVERIFY(bottom->rect().contains(button->geometry()));
        }
        auto *top = dialog.findChild<QWidget *>(QStringLiteral("Panel_Top"));
        QVERIFY(top->width() > 0 && top->height() > 0);
        const QPoint inTop = top->mapTo(&dialog, top->rect().center());
        // The centre of Panel_Top renders white rather than the owner's background for that name.
        QCOMPARE(dialog.grab().toImage().pixelColor(inTop), QColor(Qt::white));
        dialog.close();
    }
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(tst_TiShi)
#include "tst_tishi.moc"
