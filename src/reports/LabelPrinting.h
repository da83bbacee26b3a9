#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QTimer;

// Printing the label queue and editing the label templates.

// "BianHao.html" (numbered: the code printed large as text) or "TiaoMa.html"
// (plain: with a barcode), in the report folder.
QString LabelTemplateName(bool numbered);
// The shop-wide choice ComboBox_TiaoMaMuBanIndex: non-zero means numbered labels.
bool NumberedLabelsChosen();

// Shows the current user's queued labels in the print preview on the label
// printer (ComboBox_TiaoMaPrinterName) and then, unless KeepRows, empties the
// user's queue. A missing or broken template shows its message and keeps the
// queue. Returns false when nothing was shown.
bool PrintBarcodeLabels(bool KeepRows, QWidget *owner = nullptr);

// Opens the label template editor for the numbered or the plain template (modal).
void EditBarcodeTemplate(bool Numbered, QWidget *owner = nullptr);

// The label template editor: the template's HTML on the left, a live preview of
// a label sheet on the right ("保存" writes the file, "恢复默认" reloads the
// shipped template, "关闭" closes without saving).
class LabelTemplateEditor : public QDialog
{
    Q_OBJECT

public:
    LabelTemplateEditor(const QString &templateName, QWidget *owner = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    // Renders the preview now (otherwise it follows typing after a short pause).
    void updatePreview();
    QString previewError() const { return m_previewError; }
    bool save();

private:
    QString m_path;
    QString m_templateName;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_timer = nullptr;
    QString m_previewError;
};
