/*
 * Renders labels from the shipped TiaoMa.html template and checks them from outside. Label pages
 * are saved as PNG and read back with zbarimg, printed PDFs are measured with pdfinfo, and the
 * sheet layout is compared in millimetres and pixels. init gives each test a fresh TestShop and
 * copies every shipped template into the report folder, so a test may delete or rewrite a template
 * without affecting the others. The printing tests call PrintBarcodeLabels, which opens a modal
 * preview. A zero-delay timer queued beforehand runs inside that dialog's event loop, inspects or
 * prints the preview and then rejects it so the call can return.
 */
#include "AppGlobals.h"
#include "Barcode.h"
#include "BarcodeLabels.h"
#include "Database.h"
#include "LabelPrinting.h"
#include "LabelSheet.h"
#include "MyDataModule.h"
#include "Report.h"
#include "TestFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Labels: barcodes read back by an independent decoder (zbarimg) from rendered
// label pages, the sheet geometry, and printing the queue.
class tst_Labels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ean13Check_data();
    void ean13Check();
    void barcodesDecode_data();
    void barcodesDecode();
    void sheetGeometry();
    void unencodableCodeStillPrintsTheLabel();
    void printQueue_data();
    void printQueue();
    void missingTemplateKeepsTheQueue();
    void templateEditor();
    void printToFileKeepsTheLabelPage();

private:
    // Reads a template straight from the shipped folder; the result is an empty string when the
    // file cannot be opened.
    QString shipped(const QString &name) const;
    // Runs zbarimg on the image and returns one TYPE:data line per barcode found.
    QStringList decode(const QImage &image);
    std::unique_ptr<TestShop> m_shop;
    // Holds the PNG and PDF files the tests write; it lives as long as the test object, so all
    // test functions share it.
    QTemporaryDir m_out;
};

void tst_Labels::init()
{
    m_shop = std::make_unique<TestShop>();
    // A fresh shop may have no report folder yet. QFile::copy does not overwrite, so a file
    // already there is kept.
    QDir().mkpath(ReportFolder());
    for (const QString &name : QDir(QStringLiteral(SHIPPED_TEMPLATES)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(SHIPPED_TEMPLATES "/") + name, ReportFolder() + name);
}

void tst_Labels::cleanup()
{
    // The shop is destroyed here, so the next init builds a new one.
    m_shop.reset();
}

// The preview's print button with "print to file" chosen: the printer arrives on the
// dialog's paper (Letter), the PDF must still have 40 x 30 mm pages.
void tst_Labels::printToFileKeepsTheLabelPage()
{
    // Two copies give two label pages.
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("12"), 2, QStringLiteral("6901234567892"));
    const QString pdf = m_out.filePath(QStringLiteral("labels.pdf"));
    // Runs once PrintBarcodeLabels has opened the modal preview, inside its event loop. The lambda
    // captures locals by reference; they stay alive because the call below does not return before
    // the dialog closes.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QPrinter *printer = dialog->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        // The paper is switched to Letter after the output file is chosen; the page checks below
        // expect the label size to win over it.
        printer->setPageSize(QPageSize(QPageSize::Letter));
        dialog->findChild<QPrintPreviewWidget *>()->print();
        // Rejecting closes the preview, so PrintBarcodeLabels can return.
        dialog->reject();
    });
    QVERIFY(PrintBarcodeLabels(true));
    QProcess info;
    // pdfinfo prints the page count and page size; its output goes into the failure messages to
    // show what was produced.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(60000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))), qPrintable(out));
    // 40 x 30 mm in points.
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Page size:\\s+113(\\.\\d+)? x 85(\\.\\d+)? pts"))),
             qPrintable(out));
}

QString tst_Labels::shipped(const QString &name) const
{
    QFile file(QStringLiteral(SHIPPED_TEMPLATES "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "EAN-13:6901234567892" lines of zbarimg.
QStringList tst_Labels::decode(const QImage &image)
{
    const QString file = m_out.filePath(QStringLiteral("label.png"));
    // Each call overwrites the same file, so only the latest image is on disk.
    image.save(file);
    QProcess zbar;
    // -q drops zbarimg's summary and leaves only the TYPE:data lines.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), file});
    // A decoder that hangs for a minute yields no codes, which fails the callers' comparisons.
    if (!zbar.waitForFinished(60000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void tst_Labels::ean13Check_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    // EAN-13 check digit: the first 12 digits are weighted 1, 3, 1 and so on. 6+0+2+4+6+8 = 26
    // plus 3 × (9+1+3+5+7+9) = 102 gives 128, and 10 − 8 = 2.
    QTest::newRow("valid") << "6901234567892" << true;
    QTest::newRow("wrong check digit") << "6901234567893" << false;
    // Here the weighted sum is 20 + 3 × 20 = 80, a multiple of 10, so the check digit is 0.
    QTest::newRow("check digit 0") << "4006381333900" << true;
    QTest::newRow("check digit 0 expected") << "4006381333901" << false;
    QTest::newRow("check digit 1") << "4006381333931" << true;
    QTest::newRow("12 digits") << "690123456789" << false;
    QTest::newRow("letter") << "69012345678A2" << false;
}

void tst_Labels::ean13Check()
{
    QFETCH(QString, code);
    QFETCH(bool, valid);
    QCOMPARE(IsValidEan13(code), valid);
    // A code that is not a valid EAN-13 is still encoded, as Code 128.
    QCOMPARE(EncodeBarcode(code).type, valid ? BarcodeType::Ean13 : BarcodeType::Code128);
}

void tst_Labels::barcodesDecode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("expected");
    QTest::newRow("EAN-13 at 300 dpi") << "6901234567892" << 300 << "EAN-13:6901234567892";
    // At 203 dpi each bar module covers fewer pixels than at 300, so this row checks that the bars
    // stay readable at the lower resolution.
    QTest::newRow("EAN-13 at 203 dpi (label printer)") << "6901234567892" << 203 << "EAN-13:6901234567892";
    QTest::newRow("short code with zeros") << "0001" << 203 << "CODE-128:0001";
    // A 13-digit code with a wrong check digit must not come out as EAN-13.
    QTest::newRow("wrong check digit: Code 128") << "6901234567893" << 300 << "CODE-128:6901234567893";
    QTest::newRow("letters and signs") << "AB-12/x" << 300 << "CODE-128:AB-12/x";
    QTest::newRow("long code") << "20260308153005" << 300 << "CODE-128:20260308153005";
}

void tst_Labels::barcodesDecode()
{
    QFETCH(QString, code);
    QFETCH(int, dpi);
    QFETCH(QString, expected);
    // One label built directly, with the bottom line the queue would store for it.
    LabelSheet sheet(shipped(QStringLiteral("TiaoMa.html")),
                     {{QStringLiteral("珍珠奶茶"), LabelBottomLine(code, QStringLiteral("12")), code}});
    QCOMPARE(sheet.errorText(), QString());
    const QImage page = RenderPageImage(sheet, 0, dpi);
    // 40 mm is 472.4 pixels at 300 dpi and 319.7 at 203 dpi; because the page is kept in whole
    // points, the width may be up to 2 pixels off.
    QVERIFY(qAbs(page.width() - 40 / 25.4 * dpi) <= 2);   // the page size is kept in whole points
    QCOMPARE(decode(page), QStringList{expected});
}

void tst_Labels::sheetGeometry()
{
    QString text = shipped(QStringLiteral("TiaoMa.html"));
    QList<QueuedLabel> labels;
    for (int i = 0; i < 25; ++i)
        labels.append({QStringLiteral("奶茶%1").arg(i), QStringLiteral("x"), QStringLiteral("1000%1").arg(i, 2, 10, QLatin1Char('0'))});

    // A roll: one label per page, the page as large as the label.
    LabelSheet roll(text, labels);
    // On a roll the page is the label itself, 40 × 30 mm.
    QCOMPARE(roll.pageLayout().fullRect(QPageLayout::Millimeter).size().toSize(), QSize(40, 30));
    // At 96 dpi, 40 mm is 151.2 pixels and 30 mm is 113.4.
    QCOMPARE(RenderPageImage(roll, 0, 96).size(), QSize(151, 113));
    const QRect paint = roll.pageLayout().paintRectPixels(96);
    // With one label per page there are as many pages as labels.
    QCOMPARE(roll.pageCount(paint.size()), 25);

    // A4 sheets with three labels across: 3 × 8 labels of 40 × 30 mm on 194 × 281 mm.
    text.replace(QStringLiteral("content=\"label\""), QStringLiteral("content=\"A4\""));
    text.replace(QStringLiteral("name=\"label-columns\" content=\"1\""), QStringLiteral("name=\"label-columns\" content=\"3\""));
    LabelSheet a4(text, labels);
    const QSizeF area = a4.pageLayout().paintRectPixels(96).size();
    QCOMPARE(a4.pageCount(area), 1 + (25 > 4 * 8 ? 1 : 0));
    // All 25 labels are on the page and readable.
    QImage page = RenderPageImage(a4, 0, 300);
    // 210 × 297 mm at 300 dpi is 2480.3 × 3507.9 pixels.
    QVERIFY(qAbs(page.width() - 2480) <= 1 && qAbs(page.height() - 3508) <= 1);   // A4 at 300 dpi
    const QStringList codes = decode(page);
    QCOMPARE(codes.size(), 25);
    // The last label, index 24, is among the decoded codes.
    QVERIFY(codes.contains(QStringLiteral("CODE-128:100024")));
}

// A code Code 128 cannot carry (Chinese) gives a label without bars, not a failure.
void tst_Labels::unencodableCodeStillPrintsTheLabel()
{
    // Chinese characters are outside what Code 128 can encode, so the encoding is invalid.
    QVERIFY(!EncodeBarcode(QStringLiteral("奶茶")).isValid());
    LabelSheet sheet(shipped(QStringLiteral("TiaoMa.html")), {{QStringLiteral("自制奶茶"), QStringLiteral("奶茶 ￥5"), QStringLiteral("奶茶")}});
    QCOMPARE(sheet.errorText(), QString());
    const QImage page = RenderPageImage(sheet, 0, 203);
    QVERIFY(decode(page).isEmpty());
    // Counts pixels darker than mid-grey; more than 200 shows that text was drawn even though no
    // bars decode.
    int dark = 0;   // the name and bottom line are still printed
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    QVERIFY(dark > 200);
}

void tst_Labels::printQueue_data()
{
    QTest::addColumn<bool>("keepRows");
    QTest::addColumn<int>("templateIndex");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("catalogue: printed and emptied") << false << 0 << 0;
    QTest::newRow("label window: kept") << true << 0 << 3;
    QTest::newRow("numbered template") << false << 1 << 0;
}

void tst_Labels::printQueue()
{
    QFETCH(bool, keepRows);
    QFETCH(int, templateIndex);
    QFETCH(int, rowsAfter);
    // Stores the template index in the setting that PrintBarcodeLabels reads; index 1 is the
    // numbered template.
    MyDataModule()->SetConfigInt(QStringLiteral("ComboBox_TiaoMaMuBanIndex"), templateIndex, 1);
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("12"), 2, QStringLiteral("6901234567892"));
    AddBarcodeLabels(QStringLiteral("蛋糕"), QStringLiteral("28"), 1, QStringLiteral("0042"));
    // Stays -1 if the timer never reaches the dialog.
    int pages = -1;
    QImage first;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *view = dialog->findChild<QPrintPreviewWidget *>();
        // The preview is laid out on demand; updatePreview makes pageCount reflect the 2 + 1 = 3
        // queued labels.
        view->updatePreview();
        pages = view->pageCount();
        first = view->grab().toImage();
        dialog->reject();
    });
    // keepRows decides whether the printed rows are deleted afterwards: the catalogue empties the
    // queue, while the label window keeps it.
    QVERIFY(PrintBarcodeLabels(keepRows));
    QCOMPARE(pages, 3);
    QVERIFY(!first.isNull());
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), rowsAfter);
}

void tst_Labels::missingTemplateKeepsTheQueue()
{
    // Removing the copy in the report folder makes the template missing for this test only; init
    // copies it again for the next test.
    QFile::remove(ReportFolder() + QStringLiteral("TiaoMa.html"));
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("12"), 2, QStringLiteral("0001"));
    // Printing fails with a message, and the 2 queued rows are not deleted.
    QVERIFY(!PrintBarcodeLabels(false));
    QVERIFY(m_shop->messages().lastText().startsWith(QStringLiteral("找不到报表模板：")));
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 2);
}

void tst_Labels::templateEditor()
{
    // Opens the template file named by LabelTemplateName(false) for editing; the shipped text
    // places the code through the barcode: prefix.
    LabelTemplateEditor editor(LabelTemplateName(false));
    QVERIFY(editor.editor()->toPlainText().contains(QStringLiteral("barcode:{{BCode}}")));
    QCOMPARE(editor.previewError(), QString());
    // A section opened without its closing tag makes the preview report a template error.
    editor.editor()->setPlainText(QStringLiteral("<p>{{#BTop}}</p>"));
    editor.updatePreview();
    QVERIFY(editor.previewError().startsWith(QStringLiteral("报表模板有错误：")));
    // A valid template clears the error again, and save writes exactly the edited text into the
    // report folder.
    editor.editor()->setPlainText(QStringLiteral("<meta name=\"label-width\" content=\"50\"><p>{{BTop}}</p>"));
    editor.updatePreview();
    QCOMPARE(editor.previewError(), QString());
    QVERIFY(editor.save());
    QFile saved(ReportFolder() + QStringLiteral("TiaoMa.html"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("<meta name=\"label-width\" content=\"50\"><p>{{BTop}}</p>"));
}

QTEST_MAIN(tst_Labels)
#include "tst_labels.moc"
