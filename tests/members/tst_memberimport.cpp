#include "Builders.h"
#include "Database.h"
#include "MemberSpreadsheets.h"
#include "TestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The member workbook: category cells, the category list, and the template as
// LibreOffice reads it back.
class tst_MemberImport : public QObject
{
    Q_OBJECT

private slots:
    void categoryIdFromCell_data();
    void categoryIdFromCell();
    void categoryList();
    void templateReadBack();
    void templateOnAMissingFolder();
};

namespace {

// A part of the workbook's zip as text, read by the unzip program.
QString zipPart(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    if (!unzip.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The first sheet as CSV (UTF-8) converted by LibreOffice headless.
QString asCsv(const QString &file, const QString &outDir)
{
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("/profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), outDir, file});
    if (!office.waitForFinished(180000))
        return QString();
    QFile csv(outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".csv"));
    if (!csv.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(csv.readAll());
}

} // namespace

void tst_MemberImport::categoryIdFromCell_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("id");
    QTest::newRow("id and name") << "[12]Gold" << "12";
    QTest::newRow("blanks around") << "  [3]VIP " << "3";
    QTest::newRow("empty") << "  " << "-1";
    QTest::newRow("no bracket") << "VIP" << "";
    QTest::newRow("empty id") << "[]VIP" << "";
}

void tst_MemberImport::categoryIdFromCell()
{
    QFETCH(QString, cell);
    QFETCH(QString, id);
    QCOMPARE(CategoryIdFromCell(cell), id);
}

// Every category but the root, "[ID]Name", comma-separated.
void tst_MemberImport::categoryList()
{
    TestShop shop;
    QCOMPARE(MemberCategoryList(), QString());
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    const qint64 vip = AddMemberCategory({.Name = QStringLiteral("VIP"), .PID = gold});
    QCOMPARE(MemberCategoryList(), QStringLiteral("[%1]金卡,[%2]VIP").arg(gold).arg(vip));
}

// The prepared template opens in LibreOffice on "会员信息" with its headings; its
// lists and the text format of the card column are in the file.
void tst_MemberImport::templateReadBack()
{
    TestShop shop;
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    for (int i = 0; i < 40; ++i)   // a list far longer than a validation's inline limit
        AddMemberCategory({.Name = QStringLiteral("分类名称很长的会员等级%1").arg(i), .PID = 1});
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/会员信息导入模板.xlsx");
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    QString failure;
    QCOMPARE(PrepareMemberTemplate(file, &failure), 1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});

    const QString csv = asCsv(file, dir.path());
    QVERIFY2(!csv.isEmpty(), "LibreOffice did not convert the template");
    QCOMPARE(csv.section(QLatin1Char('\n'), 0, 0).trimmed(),
             QStringLiteral("会员分类,姓名,性别,卡号,积分,储值,手机,电话,生日历法,生日,备注,导入结果,失败原因"));

    const QString workbook = zipPart(file, QStringLiteral("xl/workbook.xml"));
    QVERIFY(workbook.contains(QStringLiteral("name=\"会员信息\"")));
    QVERIFY(workbook.contains(QStringLiteral("name=\"分类\" sheetId=\"2\" state=\"hidden\"")));
    const QString sheet = zipPart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains(QStringLiteral("<formula1>\"男,女\"</formula1>")));
    QVERIFY(sheet.contains(QStringLiteral("<formula1>\"阳历,农历\"</formula1>")));
    QVERIFY(sheet.contains(QStringLiteral("<formula1>分类!$A$1:$A$41</formula1>")));
    const QString lists = zipPart(file, QStringLiteral("xl/sharedStrings.xml"));
    QVERIFY(lists.contains(QStringLiteral("[%1]金卡").arg(gold)));
    // The card column's style carries the text format "@" (built-in 49 or written out).
    const QString styles = zipPart(file, QStringLiteral("xl/styles.xml"));
    QVERIFY(styles.contains(QStringLiteral("numFmtId=\"49\"")) || styles.contains(QStringLiteral("formatCode=\"@\"")));
    QVERIFY(sheet.contains(QStringLiteral("<col min=\"4\" max=\"4\"")));
}

// A folder that does not exist gives -1 and the reason; nothing is left behind.
void tst_MemberImport::templateOnAMissingFolder()
{
    TestShop shop;
    QTemporaryDir dir;
    QString failure;
    QCOMPARE(PrepareMemberTemplate(dir.path() + QStringLiteral("/missing/模板.xlsx"), &failure), -1);
    QVERIFY(!failure.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(tst_MemberImport)
#include "tst_memberimport.moc"
