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
    void importFilledByLibreOffice();
    void badWorkbooks_data();
    void badWorkbooks();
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

// A workbook made by LibreOffice from CSV text: one sheet named after the file,
// columns 4, 7 and 8 read as text (so card numbers keep their zeros), the rest
// as LibreOffice recognises them (dates become day numbers).
QString workbookFromCsv(const QString &dir, const QString &sheetName, const QString &csv)
{
    const QString source = dir + QLatin1Char('/') + sheetName + QStringLiteral(".csv");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(csv.toUtf8());
    file.close();
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                  QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76,1,4/2/7/2/8/2"),
                  QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), dir, source});
    if (!office.waitForFinished(180000))
        return QString();
    QFile::remove(source);
    return dir + QLatin1Char('/') + sheetName + QStringLiteral(".xlsx");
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

// A sheet filled in and saved by LibreOffice: good rows become members, bad
// rows leave nothing and say why, the first row without a name ends the list,
// and the results are in the file when LibreOffice reads it back.
void tst_MemberImport::importFilledByLibreOffice()
{
    TestShop shop;
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("老会员"), .PID = gold});
    QTemporaryDir dir;
    const QString g = QStringLiteral("[%1]金卡").arg(gold);
    const QString csv = QStringLiteral("会员分类,姓名,性别,卡号,积分,储值,手机,电话,生日历法,生日,备注,导入结果\n")
                        + g + QStringLiteral(",张三,男,0012,10,50.5,13800000000,0571-1234,阳历,1990-05-06,老顾客\n")
                        + g + QStringLiteral(",李四,女,8001,0,0,,,,,\n")
                        + QStringLiteral(",王五,男,0013,0,0,,,,,\n")
                        + g + QStringLiteral(",赵六,女,0014,abc,0,,,,,\n")
                        + g + QStringLiteral(",孙七,女,0015,0,0,,,农历,某天,\n")
                        + g + QStringLiteral(",周八,男,0016,,,,,,,\n")
                        + g + QStringLiteral(",,男,0017,,,,,,,\n")
                        + g + QStringLiteral(",吴九,男,0018,,,,,,,\n");
    const QString file = workbookFromCsv(dir.path(), QStringLiteral("会员信息"), csv);
    QVERIFY2(QFileInfo::exists(file), "LibreOffice did not write the workbook");
    QString message;
    QCOMPARE(ImportMembers(file, &message), 5);   // four rows failed
    QVERIFY2(message.isEmpty(), qPrintable(message));

    const QVariantMap zhang = FirstRow(QStringLiteral("select * from HuiYuan where CID = '0012'"));
    QCOMPARE(zhang.value(QStringLiteral("Name")).toString(), QStringLiteral("张三"));
    QCOMPARE(zhang.value(QStringLiteral("PID")).toLongLong(), gold);
    QCOMPARE(zhang.value(QStringLiteral("JiFen")).toDouble(), 10.0);
    QCOMPARE(zhang.value(QStringLiteral("ChuZhi")).toDouble(), 50.5);
    QCOMPARE(zhang.value(QStringLiteral("Phone")).toString(), QStringLiteral("0571-1234"));
    QCOMPARE(Db::parseDateTime(zhang.value(QStringLiteral("HBirthday"))).date(), QDate(1990, 5, 6));
    QCOMPARE(zhang.value(QStringLiteral("TiXing")).toString(), QStringLiteral("是"));
    const QVariantMap zhou = FirstRow(QStringLiteral("select * from HuiYuan where CID = '0016'"));
    QCOMPARE(zhou.value(QStringLiteral("RiLi")).toString(), QStringLiteral("农历"));
    QCOMPARE(zhou.value(QStringLiteral("ChuZhi")).toDouble(), 0.0);
    // Failed rows left nothing; the list ended at the row without a name.
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 3);
    QCOMPARE(RowCount(QStringLiteral("HuiYuan"), QStringLiteral("CID in ('0013', '0014', '0015', '0018')")), 0);

    const QStringList lines = asCsv(file, dir.path()).split(QLatin1Char('\n'));
    QStringList results;
    for (int i = 1; i <= 6; ++i)
        results << lines.value(i).section(QLatin1Char(','), 11, 11);
    QCOMPARE(results, (QStringList{QStringLiteral("导入成功"), QStringLiteral("导入失败"), QStringLiteral("导入失败"),
                                   QStringLiteral("导入失败"), QStringLiteral("导入失败"), QStringLiteral("导入成功")}));
    QCOMPARE(lines.value(1).section(QLatin1Char(','), 3, 3), QStringLiteral("0012"));
    QCOMPARE(lines.value(5).section(QLatin1Char(','), 12, 12), QStringLiteral("生日不是日期（例如 1990-5-6）"));
}

void tst_MemberImport::badWorkbooks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << "text" << "该文件不是有效的Excel工作簿（.xlsx）！";
    QTest::newRow("no member sheet") << "other sheet" << "工作簿中没有“会员信息”工作表！";
    QTest::newRow("missing file") << "missing" << "该文件不是有效的Excel工作簿（.xlsx）！";
}

// A file that is not a member workbook gives -1 with a clear message and imports nothing.
void tst_MemberImport::badWorkbooks()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestShop shop;
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/members.xlsx");
    if (kind == QLatin1String("text")) {
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("姓名,卡号\n张三,0012\n");
    } else if (kind == QLatin1String("other sheet")) {
        file = workbookFromCsv(dir.path(), QStringLiteral("Sheet1"), QStringLiteral("a,张三,男,0012\n"));
        QVERIFY(QFileInfo::exists(file));
    }
    QString said;
    QCOMPARE(ImportMembers(file, &said), -1);
    QCOMPARE(said, message);
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
}

QTEST_GUILESS_MAIN(tst_MemberImport)
#include "tst_memberimport.moc"
