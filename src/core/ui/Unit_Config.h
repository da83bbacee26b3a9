#pragma once

#include "SystemConfig.h"
#include "Unit_DialogTemplate.h"

#include <QPoint>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// "系统配置": the shop's general settings on four pages.
class TForm_Config : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_Config(QWidget *owner = nullptr);

    void BitBtn_OKClick();
    void BitBtn_SmsTestClick();

    // What the window layer above provides: the installed printers (the print
    // system's queue names), the label template designer (0 barcode, 1 number
    // labels), the picture chooser (tests replace it; empty: a file dialog) and
    // the SMS gateway's balance query behind "测试" (answers later through done,
    // with the status text to show; never after context is gone).
    struct SmsBalanceQuery
    {
        QString gatewayUrl;
        QString encoding;   // "UTF-8" or "GBK"
        QString account;
        QString password;   // typed for the test only: never stored
    };
    struct Hooks
    {
        std::function<QStringList()> printerNames;
        std::function<void(int templateIndex, QWidget *owner)> editLabelTemplate;
        std::function<QString(QWidget *owner)> choosePicture;
        std::function<void(const SmsBalanceQuery &query, QObject *context, std::function<void(const QString &status)> done)>
            querySmsBalance;
    };
    static Hooks &hooks();

    // The program written into the autostart entry (default: this executable).
    static void SetProgramPath(const QString &path);

    // The standard colours of the title colour box: Windows colour number and name.
    static const QList<QPair<qint64, QString>> &StandardColors();

    QTabWidget *PageControl_Config;
    QCheckBox *CheckBox_AutoRun;
    QCheckBox *CheckBox_SaveLastUID;
    QCheckBox *CheckBox_AutoOpenShangPinManager;
    QLineEdit *LabeledEdit_Title;
    QLineEdit *LabeledEdit_TiCheng;
    QLineEdit *LabeledEdit_JiFen;
    QLineEdit *LabeledEdit_PIC;
    QPushButton *BitBtn_PIC;
    QComboBox *ComboBox_Type;
    QLineEdit *LabeledEdit_PiaoTitle;
    QPlainTextEdit *LabeledEdit_PiaoWei;
    QComboBox *ComboBox_TiaoMaMuBanIndex;
    QComboBox *ComboBox_TiaoMaPrinterName;
    QPushButton *BitBtn_DesignTemplate;
    QComboBox *ComboBox_BaoBiaoPrinterName;
    QComboBox *ColorBox_GridTitleFontColor;
    QLineEdit *LabeledEdit_SmsGatewayUrl;
    QComboBox *ComboBox_SmsEncoding;
    QLineEdit *LabeledEdit_SmsZhangHao;
    QLineEdit *LabeledEdit_SmsPwd;
    QPushButton *BitBtn_SmsTest;
    QLabel *Label_SmsTestStatus;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void buildUi();
    void loadValues();
    ConfigValues shownValues() const;
    void showSmsPage(QWidget *field);

    ConfigValues m_loaded;
    QPoint m_dragOffset;
};
