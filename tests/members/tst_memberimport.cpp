#include "Builders.h"
#include "Database.h"
#include "MemberSpreadsheets.h"
#include "TestFixture.h"
#include "XlsSheetMarks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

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
    void importSavedByLibreOffice_data();
    void importSavedByLibreOffice();
    void badWorkbooks_data();
    void badWorkbooks();
    void badRows_data();
    void badRows();
    void xlsMarksOfDamagedFiles();
    void stopWhileReading_data();
    void stopWhileReading();
    void resultsNotWrittenKeepsTheImport();
    void staleTemporaryFilesGo();
};

namespace {

// The file saved by LibreOffice headless into outDir as target ("xlsx", "xls",
// "csv:…" with the filter's options), read with the given input filter options.
QString convertedBy(const QString &file, const QString &outDir, const QString &target, const QString &inFilter = {})
{
    QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("/profile"),
                          QStringLiteral("--headless")};
    if (!inFilter.isEmpty())
        arguments << QStringLiteral("--infilter=") + inFilter;
    arguments << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir << file;
    QProcess office;
    office.start(QStringLiteral("soffice"), arguments);
    if (!office.waitForFinished(180000))
        return QString();
    return outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('.') + target.section(QLatin1Char(':'), 0, 0);
}

// The first sheet as CSV (UTF-8) converted by LibreOffice headless.
QString asCsv(const QString &file, const QString &outDir)
{
    QFile csv(convertedBy(file, outDir, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76")));
    if (!csv.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(csv.readAll());
}

// A workbook (format "xlsx" or "xls") made by LibreOffice from CSV text: one
// sheet named after the file, columns 4, 7 and 8 read as text (so card numbers
// keep their zeros), the rest as LibreOffice recognises them (dates become dates).
QString workbookFromCsv(const QString &dir, const QString &sheetName, const QString &csv,
                        const QString &format = QStringLiteral("xlsx"))
{
    const QString source = dir + QLatin1Char('/') + sheetName + QStringLiteral(".csv");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(csv.toUtf8());
    file.close();
    const QString workbook = convertedBy(source, dir, format, QStringLiteral("CSV:44,34,76,1,4/2/7/2/8/2"));
    QFile::remove(source);
    return workbook;
}

// A part of a hand-made zip: head, then padding (filler repeated), then tail, deflated
// as it is produced so that a large part is never held or written whole (or
// stored as it is). claimedSize, when set, is the size the zip's directory and
// local header give instead of the real one.
struct ZipPart
{
    QByteArray name;
    QByteArray head;
    qint64 padding = 0;
    QByteArray tail;
    bool stored = false;
    qint64 claimedSize = -1;
    QByteArray filler = "x";
};

bool writeZip(const QString &path, const QList<ZipPart> &parts)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    QByteArray directory;
    for (const ZipPart &part : parts) {
        const qint64 offset = file.pos();
        file.write(QByteArray(30, '\0') + part.name);
        z_stream stream = {};
        if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        uLong crc = crc32(0, nullptr, 0);
        qint64 size = 0;
        QByteArray out(1 << 16, Qt::Uninitialized);
        const auto feed = [&](const QByteArray &in, int flush) {
            crc = crc32(crc, reinterpret_cast<const Bytef *>(in.constData()), uInt(in.size()));
            size += in.size();
            if (part.stored) {
                file.write(in);
                return;
            }
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
            stream.avail_in = uInt(in.size());
            do {
                stream.next_out = reinterpret_cast<Bytef *>(out.data());
                stream.avail_out = uInt(out.size());
                deflate(&stream, flush);
                file.write(out.constData(), out.size() - stream.avail_out);
            } while (stream.avail_out == 0);
        };
        feed(part.head, Z_NO_FLUSH);
        const QByteArray chunk = part.filler.repeated((1 << 20) / part.filler.size());
        for (qint64 left = part.padding; left > 0; left -= chunk.size())
            feed(left >= chunk.size() ? chunk : chunk.left(left), Z_NO_FLUSH);
        feed(part.tail, Z_FINISH);
        deflateEnd(&stream);
        const quint32 compressed = quint32(file.pos() - offset - 30 - part.name.size());
        const quint32 claimed = quint32(part.claimedSize >= 0 ? part.claimedSize : size);
        const QByteArray fields = le(20, 2) + le(0, 2) + le(part.stored ? 0 : 8, 2) + le(0, 4) + le(quint32(crc), 4)
                                  + le(compressed, 4) + le(claimed, 4)
                                  + le(quint32(part.name.size()), 2) + le(0, 2);
        const qint64 end = file.pos();
        file.seek(offset);
        file.write(le(0x04034b50, 4) + fields);
        file.seek(end);
        directory += le(0x02014b50, 4) + le(20, 2) + fields + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4)
                     + le(quint32(offset), 4) + part.name;
    }
    const qint64 start = file.pos();
    file.write(directory);
    file.write(le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(quint32(parts.size()), 2) + le(quint32(parts.size()), 2)
               + le(quint32(directory.size()), 4) + le(quint32(start), 4) + le(0, 2));
    return file.flush() && file.error() == QFileDevice::NoError;
}

// A minimal .xlsx workbook whose one sheet "会员信息" is the given part, with
// the shared texts given (none when empty).
bool writeMemberSheet(const QString &path, const ZipPart &sheet, const QByteArrayList &sharedTexts = {})
{
    ZipPart sheetPart = sheet;
    sheetPart.name = "xl/worksheets/sheet1.xml";
    QList<ZipPart> more{sheetPart};
    if (!sharedTexts.isEmpty()) {
        QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\""
                             "http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (const QByteArray &text : sharedTexts)
            strings += "<si><t>" + text + "</t></si>";
        more << ZipPart{.name = "xl/sharedStrings.xml", .head = strings + "</sst>"};
    }
    return writeZip(
        path,
        QList<ZipPart>{{"[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships"
          "+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
          "PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
          "spreadsheetml.worksheet+xml\"/></Types>"},
         {"_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
          "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
          "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
          "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
          "name=\"会员信息\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
          "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
          "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"}}
            + more);
}

// An inline text cell.
QByteArray cell(const QByteArray &reference, const QByteArray &text)
{
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Row r of a member sheet: category (CATEGORY stands for the test's one), name
// when given, card number, then further cells.
QByteArray row(int r, const QByteArray &name, const QByteArray &card, const QByteArray &more = {})
{
    const QByteArray n = QByteArray::number(r);
    return "<row r=\"" + n + "\">" + cell("A" + n, "CATEGORY") + (name.isEmpty() ? QByteArray() : cell("B" + n, name))
           + cell("D" + n, card) + more + "</row>";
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

    const QString workbook = ZipPartText(file, QStringLiteral("xl/workbook.xml"));
    QVERIFY(workbook.contains(QStringLiteral("name=\"会员信息\"")));
    QVERIFY(workbook.contains(QStringLiteral("name=\"分类\" sheetId=\"2\" state=\"hidden\"")));
    const QString sheet = ZipPartText(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains(QStringLiteral("<formula1>\"男,女\"</formula1>")));
    QVERIFY(sheet.contains(QStringLiteral("<formula1>\"阳历,农历\"</formula1>")));
    QVERIFY(sheet.contains(QStringLiteral("<formula1>分类!$A$1:$A$41</formula1>")));
    const QString lists = ZipPartText(file, QStringLiteral("xl/worksheets/sheet2.xml"));
    QVERIFY(lists.contains(QStringLiteral("[%1]金卡").arg(gold)));
    // The card column's style carries the text format "@" (built-in 49 or written out).
    const QString styles = ZipPartText(file, QStringLiteral("xl/styles.xml"));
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

// The same members typed into a template the program prepared, or into a CSV
// sheet, saved by LibreOffice as .xlsx or .xls: good rows become members (card
// numbers keep their leading zeros), bad rows leave nothing and say why, the
// first row without a name ends the list, and the results are in a new .xlsx
// workbook beside the one read, which stays as it was to the byte (with the
// member typed after the row without a name and a column beyond the template's).
void tst_MemberImport::importSavedByLibreOffice_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");
    QTest::newRow("csv as xlsx") << "csv" << "xlsx";
    QTest::newRow("csv as xls") << "csv" << "xls";
    QTest::newRow("template as xlsx") << "template" << "xlsx";
    QTest::newRow("template as xls") << "template" << "xls";
}

void tst_MemberImport::importSavedByLibreOffice()
{
    QFETCH(QString, source);
    QFETCH(QString, format);
    TestShop shop;
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("老会员"), .PID = gold});
    QTemporaryDir dir;
    const QString g = QStringLiteral("[%1]金卡").arg(gold);
    const QList<QStringList> typed{
        {g, QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("0012"), QStringLiteral("10"), QStringLiteral("50.5"),
         QStringLiteral("13800000000"), QStringLiteral("0571-1234"), QStringLiteral("阳历"), QStringLiteral("1990-05-06"),
         QStringLiteral("老顾客")},
        {g, QStringLiteral("李四"), QStringLiteral("女"), QStringLiteral("8001"), QStringLiteral("0"), QStringLiteral("0")},
        {QString(), QStringLiteral("王五"), QStringLiteral("男"), QStringLiteral("0013"), QStringLiteral("0"), QStringLiteral("0")},
        {g, QStringLiteral("赵六"), QStringLiteral("女"), QStringLiteral("0014"), QStringLiteral("abc"), QStringLiteral("0")},
        {g, QStringLiteral("孙七"), QStringLiteral("女"), QStringLiteral("0015"), QStringLiteral("0"), QStringLiteral("0"),
         QString(), QString(), QStringLiteral("农历"), QStringLiteral("某天")},
        {g, QStringLiteral("周八"), QStringLiteral("男"), QStringLiteral("0016")},
        {g, QString(), QStringLiteral("男"), QStringLiteral("0017")},
        {g, QStringLiteral("吴九"), QStringLiteral("男"), QStringLiteral("0018")},
    };
    QString file;
    if (source == QLatin1String("csv")) {
        QString csv = QStringLiteral("会员分类,姓名,性别,卡号,积分,储值,手机,电话,生日历法,生日,备注,导入结果,失败原因,介绍人\n");
        for (QStringList row : typed) {
            while (row.size() < 13)
                row << QString();
            csv += row.join(QLatin1Char(',')) + QStringLiteral(",老会员\n");
        }
        file = workbookFromCsv(dir.path(), QStringLiteral("会员信息"), csv, format);
    } else {
        const QString prepared = dir.path() + QStringLiteral("/prepared/会员信息.xlsx");
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("prepared")));
        QString failure;
        QCOMPARE(WriteMemberWorkbook(prepared, typed, &failure), 1);
        file = convertedBy(prepared, dir.path(), format);
    }
    QVERIFY2(QFileInfo::exists(file), "LibreOffice did not write the workbook");
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    // The results of an earlier import of the same workbook are replaced whole.
    const QString earlier = dir.path() + QStringLiteral("/会员信息_导入结果.xlsx");
    {
        QFile old(earlier);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("results of an earlier import");
    }
    QString message;
    QString resultFile;
    QCOMPARE(ImportMembers(file, &message, &resultFile), 5);   // four rows failed
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(resultFile, earlier);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QVERIFY(original.readAll() == before);   // the workbook read is left as it was
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tmp"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList());

    const QVariantMap zhang = FirstRow(QStringLiteral("select * from HuiYuan where CID = '0012'"));
    QCOMPARE(zhang.value(QStringLiteral("Name")).toString(), QStringLiteral("张三"));
    QCOMPARE(zhang.value(QStringLiteral("PID")).toLongLong(), gold);
    QCOMPARE(zhang.value(QStringLiteral("JiFen")).toDouble(), 10.0);
    QCOMPARE(zhang.value(QStringLiteral("ChuZhi")).toDouble(), 50.5);
    QCOMPARE(zhang.value(QStringLiteral("Mobile")).toString(), QStringLiteral("13800000000"));
    QCOMPARE(zhang.value(QStringLiteral("Phone")).toString(), QStringLiteral("0571-1234"));
    QCOMPARE(Db::parseDateTime(zhang.value(QStringLiteral("HBirthday"))).date(), QDate(1990, 5, 6));
    QCOMPARE(zhang.value(QStringLiteral("TiXing")).toString(), QStringLiteral("是"));
    const QVariantMap zhou = FirstRow(QStringLiteral("select * from HuiYuan where CID = '0016'"));
    QCOMPARE(zhou.value(QStringLiteral("RiLi")).toString(), QStringLiteral("农历"));
    QCOMPARE(zhou.value(QStringLiteral("ChuZhi")).toDouble(), 0.0);
    // Failed rows left nothing; the list ended at the row without a name.
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 3);
    QCOMPARE(RowCount(QStringLiteral("HuiYuan"), QStringLiteral("CID in ('0013', '0014', '0015', '0018')")), 0);

    const QStringList lines = asCsv(resultFile, dir.path() + QStringLiteral("/read")).split(QLatin1Char('\n'));
    QStringList results;
    for (int i = 1; i <= 6; ++i)
        results << lines.value(i).section(QLatin1Char(','), 11, 11);
    QCOMPARE(results, (QStringList{QStringLiteral("导入成功"), QStringLiteral("导入失败"), QStringLiteral("导入失败"),
                                   QStringLiteral("导入失败"), QStringLiteral("导入失败"), QStringLiteral("导入成功")}));
    QCOMPARE(lines.value(1).section(QLatin1Char(','), 3, 3), QStringLiteral("0012"));
    QCOMPARE(QDate::fromString(lines.value(1).section(QLatin1Char(','), 9, 9), QStringLiteral("yyyy-M-d")), QDate(1990, 5, 6));
    QCOMPARE(lines.value(5).section(QLatin1Char(','), 12, 12), QStringLiteral("生日不是日期（例如 1990-5-6）"));
}

void tst_MemberImport::badWorkbooks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString notAWorkbook = QStringLiteral("该文件不是有效的Excel工作簿（.xlsx 或 .xls）！");
    const QString noSheet = QStringLiteral("工作簿中没有“会员信息”工作表！");
    QTest::newRow("not a zip") << "text" << notAWorkbook;
    QTest::newRow("zip without a workbook") << "zip" << notAWorkbook;
    QTest::newRow("xlsx without the member sheet") << "other sheet xlsx" << noSheet;
    QTest::newRow("xls without the member sheet") << "other sheet xls" << noSheet;
    QTest::newRow("cut-off xls") << "cut xls" << notAWorkbook;
    const QString tooLarge = QStringLiteral("工作表太大，无法导入！");
    const QString tooMuch = QStringLiteral("工作表内容太多，无法一次导入，请分成几个工作簿导入！");
    const QString tooManyRows = QStringLiteral("工作表的行号超出范围（最多 1048576 行），无法导入！");
    QTest::newRow("sheet above the size limit") << "huge sheet" << tooLarge;
    QTest::newRow("missing file") << "missing" << QStringLiteral("无法打开文件：");
    // Hostile workbooks: what counts is what they really hold, never what they claim.
    QTest::newRow("stored sheet above the size limit, its directory claiming little") << "huge stored sheet" << tooLarge;
    QTest::newRow("deflated sheet above the size limit, its directory claiming little") << "huge lying sheet" << tooLarge;
    QTest::newRow("row beyond the sheet's last") << "row 2147483647" << tooManyRows;
    QTest::newRow("row number beyond any integer") << "row 99999999999" << tooManyRows;
    QTest::newRow("cells of 30,000 characters row after row") << "long cells" << tooMuch;
    QTest::newRow("gap of empty rows beyond what remains") << "long cells and a gap" << tooMuch;
}

// A file that is not a member workbook gives -1 with a clear message, imports
// nothing and writes nothing.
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
    } else if (kind == QLatin1String("zip")) {
        QVERIFY(writeZip(file, {{"readme.txt", "not a workbook"}}));
    } else if (kind.startsWith(QLatin1String("other sheet"))) {
        file = workbookFromCsv(dir.path(), QStringLiteral("Sheet1"), QStringLiteral("a,张三,男,0012\n"), kind.right(kind.size() - 12));
        QVERIFY(QFileInfo::exists(file));
    } else if (kind == QLatin1String("cut xls")) {
        const QString whole = workbookFromCsv(dir.path(), QStringLiteral("会员信息"), QStringLiteral("分类,姓名\n[1]A,张三\n"), QStringLiteral("xls"));
        QFile xls(whole);
        QVERIFY(xls.open(QIODevice::ReadOnly));
        file = dir.path() + QStringLiteral("/members.xls");
        QFile cut(file);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(xls.read(xls.size() / 2));
    } else if (kind == QLatin1String("huge sheet")) {
        // One padding cell makes the sheet one byte larger than the limit; only
        // its compressed form is written.
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\""
                                "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>张三</t></is></c>"
                                "<c r=\"K2\" t=\"inlineStr\"><is><t>";
        const QByteArray tail = "</t></is></c></row></sheetData></worksheet>";
        const qint64 limit = 100LL * 1024 * 1024;
        QVERIFY(writeMemberSheet(file, {.head = head, .padding = limit + 1 - head.size() - tail.size(), .tail = tail}));
    } else if (kind.startsWith(QLatin1String("huge "))) {
        // A sheet one byte larger than the limit, stored as it is or deflated,
        // while the zip's directory says it holds 1000 bytes. The stored one pads
        // with elements of 4 KB (no long text), so that only the bytes counted
        // stop it; the deflated one with one long text.
        const bool stored = kind == QLatin1String("huge stored sheet");
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\""
                                "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>张三</t></is></c>"
                                + QByteArray(stored ? "</row>" : "<c r=\"K2\" t=\"inlineStr\"><is><t>");
        const QByteArray tail = stored ? "</sheetData></worksheet>" : "</t></is></c></row></sheetData></worksheet>";
        const QByteArray filler = stored ? QByteArray("<a>" + QByteArray(4096 - 7, 'x') + "</a>") : QByteArray("x");
        const qint64 limit = 100LL * 1024 * 1024;
        const qint64 padding = (limit + 1 - head.size() - tail.size()) / filler.size() * filler.size() + filler.size();
        QVERIFY(writeMemberSheet(
            file, {.head = head, .padding = padding, .tail = tail, .stored = stored, .claimedSize = 1000, .filler = filler}));
    } else if (kind.startsWith(QLatin1String("row "))) {
        const QByteArray r = kind.mid(4).toLatin1();
        QVERIFY(writeMemberSheet(file, {.head = "<worksheet><sheetData>" + row(2, "张三", "0012") + "<row r=\"" + r
                                                   + "\">" + cell("B" + r, "李四") + "</row></sheetData></worksheet>"}));
    } else if (kind.startsWith(QLatin1String("long cells"))) {
        // One shared text of 30,000 characters in three cells of every row: a
        // small file whose rows hold far more than any member list.
        QByteArray rows;
        const int count = kind.endsWith(QLatin1String("gap")) ? 1100 : 2000;
        for (int r = 2; r < count + 2; ++r) {
            const QByteArray n = QByteArray::number(r);
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c><c r=\"B" + n
                    + "\" t=\"s\"><v>0</v></c><c r=\"C" + n + "\" t=\"s\"><v>0</v></c></row>";
        }
        if (kind.endsWith(QLatin1String("gap")))
            rows += "<row r=\"1048576\"><c r=\"B1048576\" t=\"inlineStr\"><is><t>李四</t></is></c></row>";
        QVERIFY(writeMemberSheet(file, {.head = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"},
                                 {QByteArray(30000, 'x')}));
    }
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QString said;
    QCOMPARE(ImportMembers(file, &said), -1);
    QVERIFY2(said.startsWith(message), qPrintable(said));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

// Rows that cannot become a member as they are fail with the reason, leave
// nothing, and do not stop the rows after them: a cell of 1 MB, a formula,
// merged cells; a date typed as text is read in the usual forms. The same
// sheets saved by LibreOffice as .xls give the same results (but for the 1 MB
// cell, which an .xls cell cannot hold).
void tst_MemberImport::badRows_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("rows");     // the cells of rows 2, 3 …
    QTest::addColumn<QByteArray>("merges");
    QTest::addColumn<QStringList>("results"); // "成功" or the reason of each row
    const QString tooLong = QStringLiteral("单元格内容过长");
    const QString formula = QStringLiteral("单元格含有公式，请只填写数值");
    const QString merged = QStringLiteral("含有合并的单元格，请取消合并后逐行填写");
    const QString notADate = QStringLiteral("生日不是日期（例如 1990-5-6）");
    const QString beyondABalance = QStringLiteral("积分或储值超出范围（最多 100000000000000）");
    const QString ok = QStringLiteral("成功");
    // A cell beyond the sheet's last column is not read (nor does its column
    // wrap round onto the name's).
    QTest::newRow("xlsx: name in a column beyond the last")
        << "xlsx" << row(2, "", "0012", cell("MWLQKWX2", "张三") + cell("ZZZZZZZZZZZZZZZ2", "张三")) << QByteArray()
        << QStringList{};
    QTest::newRow("xlsx: remark of 1 MB") << "xlsx" << row(2, "张三", "0012", cell("K2", QByteArray(1024 * 1024, 'x')))
                                          << QByteArray() << QStringList{tooLong};
    for (const char *format : {"xlsx", "xls"}) {
        const auto add = [format](const char *name) -> QTestData & { return QTest::addRow("%s: %s", format, name) << QString::fromLatin1(format); };
        add("formula for the points") << row(2, "张三", "0012", "<c r=\"E2\"><f>1+2</f><v>3</v></c>") << QByteArray()
                                      << QStringList{formula};
        add("formula giving the name") << row(2, "", "0012", "<c r=\"B2\" t=\"str\"><f>\"张\"&amp;\"三\"</f><v>张三</v></c>")
                                       + row(3, "李四", "0013")
                                       << QByteArray() << QStringList{formula, ok};
        add("name merged over two rows") << row(2, "张三", "0012") + row(3, "", "0013") + row(4, "李四", "0014")
                                         << QByteArray("<mergeCell ref=\"B2:B3\"/>") << QStringList{merged, merged, ok};
        add("category merged down to the last row") << row(2, "张三", "0012") + row(3, "李四", "0013")
                                                    << QByteArray("<mergeCell ref=\"A2:A65536\"/>")
                                                    << QStringList{merged, merged};
        add("date as text yyyy-M-d") << row(2, "张三", "0012", cell("J2", "1990-5-6")) << QByteArray() << QStringList{ok};
        add("date as text yyyy/MM/dd") << row(2, "张三", "0012", cell("J2", "1990/05/06")) << QByteArray() << QStringList{ok};
        add("date as text day first") << row(2, "张三", "0012", cell("J2", "06/05/1990")) << QByteArray()
                                      << QStringList{notADate};
        add("date as text that does not exist") << row(2, "张三", "0012", cell("J2", "1990-2-30")) << QByteArray()
                                                << QStringList{notADate};
        // Points and stored values beyond what a balance holds fail their row only.
        add("amounts beyond a balance")
            << row(2, "张三", "0012", cell("E2", "inf")) + row(3, "李四", "0013", cell("F3", "1E+20"))
                   + row(4, "王五", "0014", "<c r=\"F4\"><v>123456789012345678</v></c>")
                   + row(5, "赵六", "0015", "<c r=\"E5\"><v>1.5E-3</v></c>" + cell("F5", "12.5"))
            << QByteArray() << QStringList{beyondABalance, beyondABalance, beyondABalance, ok};
    }
}

void tst_MemberImport::badRows()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, rows);
    QFETCH(QByteArray, merges);
    QFETCH(QStringList, results);
    TestShop shop;
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    rows.replace("CATEGORY", QStringLiteral("[%1]金卡").arg(gold).toUtf8());
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/members.xlsx");
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\""
                       "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                       + rows + "</sheetData>";
    if (!merges.isEmpty())
        sheet += "<mergeCells>" + merges + "</mergeCells>";
    sheet += "</worksheet>";
    QVERIFY(writeMemberSheet(file, {.head = sheet}));
    if (format == QLatin1String("xls")) {
        file = convertedBy(file, dir.path() + QStringLiteral("/xls"), format);
        QVERIFY2(QFileInfo::exists(file), "LibreOffice did not write the workbook");
    }

    const int failed = int(results.size() - results.count(QStringLiteral("成功")));
    QString message;
    QString resultFile;
    QCOMPARE(ImportMembers(file, &message, &resultFile), failed + 1);
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), int(results.size()) - failed);
    const QStringList lines = asCsv(resultFile, dir.path() + QStringLiteral("/read")).split(QLatin1Char('\n'));
    QStringList read;
    for (int i = 1; i <= results.size(); ++i) {
        const QString result = lines.value(i).section(QLatin1Char(','), 11, 11);
        read << (result == QStringLiteral("导入成功") ? QStringLiteral("成功") : lines.value(i).section(QLatin1Char(','), 12, 12));
    }
    QVERIFY2(read == results, qPrintable(lines.mid(0, 5).join(QLatin1Char('\n')).left(2000)));
    if (rows.contains("F5"))
        QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan where CID = '0015'")).toDouble(), 12.5);
    if (results.contains(QStringLiteral("成功")) && rows.contains("1990"))
        QCOMPARE(Db::parseDateTime(ScalarValue(QStringLiteral("select HBirthday from HuiYuan"))).date(), QDate(1990, 5, 6));
}

// The formula and merge marks read from an .xls file's records; a cut or
// damaged file gives no marks or some, never a read outside the data.
void tst_MemberImport::xlsMarksOfDamagedFiles()
{
    QTemporaryDir dir;
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\""
                             "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             + row(2, "张三", "0012", "<c r=\"E2\"><f>1+2</f><v>3</v></c>") + row(3, "", "0013")
                             + "</sheetData><mergeCells><mergeCell ref=\"B2:B3\"/></mergeCells></worksheet>";
    QVERIFY(writeMemberSheet(dir.path() + QStringLiteral("/members.xlsx"), {.head = sheet}));
    QFile xls(convertedBy(dir.path() + QStringLiteral("/members.xlsx"), dir.path() + QStringLiteral("/xls"),
                          QStringLiteral("xls")));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    const QByteArray data = xls.readAll();

    const std::optional<XlsSheetMarks> marks = ReadXlsSheetMarks(data, QStringLiteral("会员信息"));
    QVERIFY(marks);
    QCOMPARE(marks->formulas.size(), 1);
    QCOMPARE(marks->formulas.at(0).row, 1u);
    QCOMPARE(marks->formulas.at(0).column, quint16(4));
    QCOMPARE(marks->merged.size(), 1);
    QCOMPARE(marks->merged.at(0).firstRow, 1u);
    QCOMPARE(marks->merged.at(0).lastRow, 2u);
    QCOMPARE(marks->merged.at(0).firstColumn, quint16(1));
    QVERIFY(!ReadXlsSheetMarks(data, QStringLiteral("Sheet1")));

    for (qsizetype cut = 0; cut < data.size(); cut += 128) {
        const std::optional<XlsSheetMarks> cutMarks = ReadXlsSheetMarks(data.left(cut), QStringLiteral("会员信息"));
        if (cut < 1024)   // the header and at most one sector: nothing to read
            QVERIFY(!cutMarks);
    }
    for (qsizetype at = 0; at + 4 <= qMin<qsizetype>(data.size(), 8192); at += 4) {
        for (const quint32 value : {0xFFFFFFF0u, 0x00FFFFFFu, 0x00000001u}) {
            QByteArray damaged = data;
            for (int i = 0; i < 4; ++i)
                damaged[at + i] = char((value >> (8 * i)) & 0xFF);
            ReadXlsSheetMarks(damaged, QStringLiteral("会员信息"));
        }
    }
}

void tst_MemberImport::stopWhileReading_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
    QTest::newRow("xls") << QStringLiteral("xls");
}

// While the workbook is read the import asks whether to go on (without a total);
// stopped then, it imports nothing and leaves the workbook as it was.
void tst_MemberImport::stopWhileReading()
{
    QFETCH(QString, format);
    TestShop shop;
    QTemporaryDir dir;
    const QString file = workbookFromCsv(dir.path(), QStringLiteral("会员信息"),
                                         QStringLiteral("分类,姓名,性别,卡号\n[1]A,张三,男,0012\n[1]A,李四,女,0013\n"), format);
    QVERIFY(QFileInfo::exists(file));
    QFile workbook(file);
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    const QByteArray before = workbook.readAll();
    workbook.close();

    QList<QPair<int, int>> told;
    MemberImportSettings settings = MemberImportSettings::current();
    settings.progress = [&told](int done, int total) {
        told << qMakePair(done, total);
        return total != 0;
    };
    QString message;
    QCOMPARE(ImportMembers(Db::connection(), file, settings, &message), 0);
    QCOMPARE(told, (QList<QPair<int, int>>{{0, 0}}));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    QVERIFY(workbook.readAll() == before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
}

// The members of a file stay imported when their results cannot be written (a
// folder stands where the results workbook of an .xls file goes): the import says
// so instead of reporting a failure that would have them imported again.
void tst_MemberImport::resultsNotWrittenKeepsTheImport()
{
    TestShop shop;
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    QTemporaryDir dir;
    const QString csv = QStringLiteral("会员分类,姓名,性别,卡号\n[%1]金卡,张三,男,0012\n[%1]金卡,李四,女,0013\n").arg(gold);
    const QString file = workbookFromCsv(dir.path(), QStringLiteral("会员信息"), csv, QStringLiteral("xls"));
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(QDir(dir.path()).mkdir(QFileInfo(file).completeBaseName() + QStringLiteral("_导入结果.xlsx")));

    QString message;
    QString resultFile = QStringLiteral("unchanged");
    QCOMPARE(ImportMembers(file, &message, &resultFile), 1);
    QVERIFY2(message.startsWith(QString::fromUtf8(ResultsNotWrittenText)), qPrintable(message));
    QCOMPARE(resultFile, QStringLiteral("unchanged"));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 2);
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
}

// The temporary workbooks that a killed import left beside a workbook go at the
// next import there; one that may still be written (an hour old or less) stays.
void tst_MemberImport::staleTemporaryFilesGo()
{
    TestShop shop;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("会员信息.xlsx"));
    QCOMPARE(WriteMemberWorkbook(file, {{QStringLiteral("[1]A"), QStringLiteral("张三")}}), 1);
    const QString killed = dir.filePath(QStringLiteral(".member-template-Ab12Cd.tmp"));
    const QString running = dir.filePath(QStringLiteral(".member-template-Ef34Gh.tmp"));
    const QString other = dir.filePath(QStringLiteral(".member-template-notes.txt"));
    for (const QString &name : {killed, running, other}) {
        QFile temp(name);
        QVERIFY(temp.open(QIODevice::WriteOnly));
        QVERIFY(temp.write("PK") == 2 && temp.flush());
        if (name != running)
            QVERIFY(temp.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600), QFileDevice::FileModificationTime));
    }
    QString message;
    QString resultFile;
    QCOMPARE(ImportMembers(file, &message, &resultFile), 2);   // its category does not exist
    QVERIFY(QFileInfo::exists(resultFile));
    QVERIFY(!QFileInfo::exists(killed));
    QVERIFY(QFileInfo::exists(running));
    QVERIFY(QFileInfo::exists(other));
}

QTEST_GUILESS_MAIN(tst_MemberImport)
#include "tst_memberimport.moc"
