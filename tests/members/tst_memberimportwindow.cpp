#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "MemberSpreadsheets.h"
#include "MemberSpreadsheetsMenu.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Unit_Main.h"
#include "WorkerProgress.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

// "导入会员信息" from the main window: the rows are written on a worker thread
// while the window shows the progress, and "取消" leaves the shop as it was.
class tst_MemberImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void importFromTheMenu_data();
    void importFromTheMenu();
};

void tst_MemberImportWindow::cleanup()
{
    TForm_Main::ClearProvided();
    workerProgressWatcher() = {};
    workerProgressReporter() = {};
}

namespace {

QByteArray contentOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void tst_MemberImportWindow::importFromTheMenu_data()
{
    QTest::addColumn<int>("stopAt");   // row after which "取消" is clicked; -1: never
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("members");  // members afterwards, the one already there included
    QTest::newRow("to the end") << -1 << QStringLiteral("导入会员信息成功！") << 6;
    QTest::newRow("cancelled after the first row") << 1 << QStringLiteral("已取消导入，没有导入任何会员信息。") << 1;
    QTest::newRow("cancelled after the last row") << 5 << QStringLiteral("已取消导入，没有导入任何会员信息。") << 1;
}

void tst_MemberImportWindow::importFromTheMenu()
{
    QFETCH(int, stopAt);
    QFETCH(QString, message);
    QFETCH(int, members);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(9, 30)));
    App().StoreNumber = QStringLiteral("S07");
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("老会员"), .PID = gold});
    const int logLines = RowCount(QStringLiteral("RiZhi"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("会员信息.xlsx"));
    const QString category = QStringLiteral("[%1]金卡").arg(gold);
    QList<QStringList> rows;
    for (int i = 1; i <= 5; ++i)
        rows << QStringList{category, QStringLiteral("会员%1").arg(i), QStringLiteral("女"), QStringLiteral("00%1").arg(i),
                            QStringLiteral("10"), QStringLiteral("20.5")};
    QCOMPARE(WriteMemberWorkbook(file, rows), 1);
    const QByteArray before = contentOf(file);

    // The worker waits at the row until the dialog's "取消" has been clicked.
    const Qt::HANDLE gui = QThread::currentThreadId();
    std::atomic<bool> offTheWindowThread{true};
    std::atomic<int> reports{0};
    workerProgressReporter() = [&](WorkerProgress &progress) {
        offTheWindowThread = offTheWindowThread && QThread::currentThreadId() != gui;
        ++reports;
        if (progress.done != stopAt)
            return;
        for (int i = 0; i < 6000 && !progress.stopRequested; ++i)
            QThread::msleep(10);
    };
    bool modal = true;
    QString shownAtStop;
    workerProgressWatcher() = [&](QProgressDialog *dialog, WorkerProgress &progress) {
        modal = modal && dialog->isVisible() && dialog->windowModality() == Qt::ApplicationModal;
        if (progress.done == stopAt && !dialog->wasCanceled()) {
            shownAtStop = dialog->findChild<QProgressBar *>()->text();
            dialog->findChild<QPushButton *>()->click();
        }
    };
    memberImportFileChooser() = [&file](QWidget *) { return file; };

    RegisterMemberSpreadsheetMenus();
    TForm_Main main;
    main.show();
    QVERIFY(main.run(QStringLiteral("MenuItem_ImportMembers")));

    const QString results = dir.filePath(QStringLiteral("会员信息_导入结果.xlsx"));
    if (stopAt < 0)
        message += QStringLiteral("\n导入结果已写入：") + QDir::toNativeSeparators(results);
    QCOMPARE(shop.messages().lastText(), message);
    QVERIFY(offTheWindowThread);
    QVERIFY(reports >= (stopAt < 0 ? 6 : stopAt + 1));
    QVERIFY(modal);
    if (stopAt >= 0)
        QCOMPARE(shownAtStop, QStringLiteral("%1 / 5").arg(stopAt));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), members);
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), logLines + members - 1);
    if (stopAt < 0) {
        // As on the window's thread: the program's store, operator and clock.
        const QVariantMap first = FirstRow(QStringLiteral("select * from HuiYuan where CID = '001'"));
        QCOMPARE(first.value(QStringLiteral("DianPuBianHao")).toString(), QStringLiteral("S07"));
        QCOMPARE(first.value(QStringLiteral("ChuZhi")).toDouble(), 20.5);
        QCOMPARE(first.value(QStringLiteral("CrteateDt")).toString(), QStringLiteral("2026-05-01 09:30:00"));
        QCOMPARE(FirstRow(QStringLiteral("select MiaoShu from RiZhi order by ID desc")).value(QStringLiteral("MiaoShu")).toString(),
                 QStringLiteral("添加会员，会员姓名：会员5 会员卡号：005 初始积分：10 操作人：") + App().CurrentUser.UserName);
        // Every row has its result in the results workbook beside the one read,
        // which stays as it was: the heading and five cells in the result column, all "导入成功".
        QVERIFY(contentOf(file) == before);
        const QString sheet = ZipPartText(results, QStringLiteral("xl/worksheets/sheet1.xml"));
        QCOMPARE(sheet.count(QStringLiteral("r=\"L")), 6);
        QCOMPARE(sheet.count(QStringLiteral("导入成功")), 5);
        QVERIFY(!sheet.contains(QStringLiteral("导入失败")));
    } else {
        // Nothing of the file stays: its workbook is untouched and no temporary file is left.
        QVERIFY(contentOf(file) == before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("会员信息.xlsx")});
    }
    // No write is left open: the window's own connection writes at once.
    QCOMPARE(WriteGuard::openDepth(Db::connection()), 0);
    {
        WriteGuard write;
        Exec(QStringLiteral("Update HuiYuan Set BeiZhu = 'x' Where CID = '8001'"));
        write.commit();
    }
    if (stopAt >= 0) {
        // The same workbook imports whole afterwards.
        workerProgressReporter() = {};
        workerProgressWatcher() = {};
        QVERIFY(main.run(QStringLiteral("MenuItem_ImportMembers")));
        QVERIFY(shop.messages().lastText().startsWith(QStringLiteral("导入会员信息成功！\n导入结果已写入：")));
        QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 6);
        QVERIFY(contentOf(file) == before);
    }
}

QTEST_MAIN(tst_MemberImportWindow)
#include "tst_memberimportwindow.moc"
