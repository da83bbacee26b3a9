/*
 * Connects the label queue to printing and to editing the label templates. PrintBarcodeLabels
 * reads the user's queue, loads the chosen template file through Report, lays the labels out with
 * LabelSheet and hands them to PreviewPages. It empties the queue only once the preview has been
 * reached. LabelTemplateEditor keeps the template's HTML in a text editor and rebuilds a
 * LabelSheet preview from sampleLabels once typing pauses. It writes the file through QSaveFile.
 */
#include "LabelPrinting.h"

#include "AppGlobals.h"
#include "BarcodeLabels.h"
#include "Database.h"
#include "Installation.h"
#include "LabelSheet.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "Report.h"
#include "ReportPreview.h"
#include "UiStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

QString LabelTemplateName(bool numbered)
{
    return numbered ? QStringLiteral("BianHao.html") : QStringLiteral("TiaoMa.html");
}

bool NumberedLabelsChosen()
{
    return MyDataModule()->GetConfigInt(QStringLiteral("ComboBox_TiaoMaMuBanIndex"), 0, 1) != 0;
}

bool PrintBarcodeLabels(bool KeepRows, QWidget *owner)
{
    // Read once, so the same user's queue is both printed and emptied.
    const QString uid = App().CurrentUser.UserID;
    // Set only after the template loads and the sheet reports no error. Both of those failures
    // return early and leave the queue as it was.
    bool shown = false;
    try {
        const QList<QueuedLabel> labels = QueuedLabels(uid);
        Report report;
        // Report is used here only to load the file. LabelSheet renders each label separately from
        // the template text.
        if (!report.LoadFromFile(LabelTemplateName(NumberedLabelsChosen()))) {
            ShowMsgIcon(report.ErrorText(), 2);
            return false;
        }
        // The LabelSheet constructor renders a first label, so template errors appear here, before
        // the preview.
        LabelSheet sheet(report.TemplateText(), labels);
        if (!sheet.errorText().isEmpty()) {
            ShowMsgIcon(sheet.errorText(), 2);
            return false;
        }
        shown = true;
        PreviewPages(sheet, LabelPrinterKey, QStringLiteral("打印条码"), owner);
    } catch (const DbError &error) {
        qCWarning(lcReports).noquote() << "label printing:" << error.text();
        ShowMsgIcon(error.text(), 2);
    }
    // A DbError thrown after shown was set still lets the queue be emptied. KeepRows keeps the
    // rows for another print.
    if (shown && !KeepRows) {
        try {
            EmptyLabelQueue(uid);
        } catch (const DbError &error) {
            // A failed emptying is only logged, and the function still returns true.
            qCWarning(lcReports).noquote() << "emptying the label queue:" << error.text();
        }
    }
    return shown;
}

void EditBarcodeTemplate(bool Numbered, QWidget *owner)
{
    LabelTemplateEditor editor(LabelTemplateName(Numbered), owner);
    // Runs modally. Edits reach the file only through 保存.
    editor.exec();
}

namespace {

QList<QueuedLabel> sampleLabels()
{
    QList<QueuedLabel> labels;
    try {
        // Up to the first six queued labels, so the preview shows real data where there is some.
        labels = QueuedLabels(App().CurrentUser.UserID).mid(0, 6);
    } catch (const DbError &) {
        // The preview falls back to the samples below.
    }
    if (labels.isEmpty()) {
        // The two samples cover both layouts of LabelBottomLine. 6901234567892 is a valid EAN-13,
        // so an Auto barcode would draw it as EAN-13; "0012" would be drawn as Code 128.
        labels.append({QStringLiteral("珍珠奶茶（大杯）"), LabelBottomLine(QStringLiteral("6901234567892"), QStringLiteral("12")),
                       QStringLiteral("6901234567892")});
        labels.append({QStringLiteral("提拉米苏蛋糕"), LabelBottomLine(QStringLiteral("0012"), QStringLiteral("28.5")),
                       QStringLiteral("0012")});
    }
    return labels;
}

} // namespace

LabelTemplateEditor::LabelTemplateEditor(const QString &templateName, QWidget *owner)
    : QDialog(owner), m_templateName(templateName)
{
    setObjectName(QStringLiteral("Form_LabelTemplateEditor"));
    setWindowTitle(QStringLiteral("设计模版 - ") + templateName);
    setFont(ProgramFont());
    resize(1000, 620);
    // ReportFolder() is joined directly to the name, so it has to end with a separator.
    m_path = ReportFolder() + templateName;

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(this);
    m_editor = new QPlainTextEdit(splitter);
    m_editor->setObjectName(QStringLiteral("Memo_Template"));
    // A fixed-width font without wrapping keeps HTML lines as written.
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #8a8f96; }"));
    m_preview = new QLabel(scroll);
    m_preview->setObjectName(QStringLiteral("Image_Preview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: #8a8f96;"));
    scroll->setWidget(m_preview);
    splitter->addWidget(m_editor);
    splitter->addWidget(scroll);
    splitter->setSizes({560, 440});
    layout->addWidget(splitter, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Label_Status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("BitBtn_Save"));
    auto *restore = new QPushButton(QStringLiteral("恢复默认"), this);
    restore->setObjectName(QStringLiteral("BitBtn_Default"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BitBtn_Close"));
    buttons->addWidget(save);
    buttons->addWidget(restore);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // If the file cannot be read, the editor stays empty and the status shows the path; the
    // preview then renders an empty template.
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        m_editor->setPlainText(QString::fromUtf8(file.readAll()));
    else
        m_status->setText(QStringLiteral("找不到报表模板：") + m_path);

    // The timer is created after the text is loaded, so loading does not start it. The explicit
    // updatePreview at the end draws the first preview.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &LabelTemplateEditor::updatePreview);
    // Every edit restarts the 300 ms single-shot timer, so the preview renders only after a pause
    // in typing. qOverload<> selects start() without arguments.
    connect(m_editor, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    connect(save, &QPushButton::clicked, this, [this] {
        // this-> names the member save(), not the local button called save.
        if (this->save())
            m_status->setText(QStringLiteral("模版已保存：") + m_path);
    });
    connect(restore, &QPushButton::clicked, this, [this] {
        // Replaces only the editor text. The file on disk stays unchanged until 保存, and the
        // textChanged signal refreshes the preview.
        QFile shipped(ShippedFilesDir() + QStringLiteral("/report/") + m_templateName);
        if (shipped.open(QIODevice::ReadOnly))
            m_editor->setPlainText(QString::fromUtf8(shipped.readAll()));
        else
            m_status->setText(QStringLiteral("找不到默认模版：") + shipped.fileName());
    });
    // Closes without asking, even with unsaved edits.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    updatePreview();
}

void LabelTemplateEditor::updatePreview()
{
    // A fresh LabelSheet is built from the current text on each update.
    LabelSheet sheet(m_editor->toPlainText(), sampleLabels());
    m_previewError = sheet.errorText();
    // On error the status turns red and the previous pixmap stays shown.
    if (!m_previewError.isEmpty()) {
        m_status->setStyleSheet(QStringLiteral("color: #c00000;"));
        m_status->setText(m_previewError);
        return;
    }
    m_status->setStyleSheet(QString());
    m_status->setText(QStringLiteral("标签 %1 × %2 毫米，每行 %3 个").arg(sheet.labelWidth()).arg(sheet.labelHeight()).arg(sheet.columns()));
    // Only the first page is rendered, at 300 dpi.
    const QImage page = RenderPageImage(sheet, 0, 300);
    // After setWidget, the label's parent is the scroll area's viewport. A 40 px margin is left
    // around the page.
    const QSize room = m_preview->parentWidget() ? m_preview->parentWidget()->size() - QSize(40, 40) : QSize(400, 400);
    // Enlargement is capped at twice the page size. Example: room 900×560 and page 400×300 are
    // bounded to 800×560, and keeping the aspect ratio gives 746×560.
    QImage shownPage = page.scaled(room.boundedTo(page.size() * 2), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_preview->setPixmap(QPixmap::fromImage(shownPage));
}

bool LabelTemplateEditor::save()
{
    // Creates the report folder if it is missing.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // QSaveFile replaces the file only on commit, so a failed write leaves the old template in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_editor->toPlainText().toUtf8()) < 0 || !file.commit()) {
        ShowMsgIcon(QStringLiteral("无法写入文件：") + m_path, 2);
        return false;
    }
    return true;
}
