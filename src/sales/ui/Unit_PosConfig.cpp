/*
 * Builds and runs the cashier's counter settings dialog. It has three tabs of printer, customer
 * display and screen options, which FormCreate fills from PosSettings and MemberDiscount once
 * every widget exists, and which BitBtn_SaveClick writes back before closing with ResultOK. The
 * two test buttons work from the settings already stored, not from the fields being edited, and
 * the print test then stores the chosen printer name. A single event filter does two jobs: it
 * keeps non-numeric keys out of the two count boxes, and it lets a left-button drag on any page
 * background move the dialog. Database errors are logged under lcCounter and shown to the cashier,
 * and a failed save leaves the dialog open.
 */
#include "Unit_PosConfig.h"

#include "AppGlobals.h"
#include "CupsPrinters.h"
#include "CustomerDisplay.h"
#include "Database.h"
#include "Logging.h"
#include "MemberDiscount.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "PosSettings.h"
#include "Receipt.h"
#include "ReceiptPrinter.h"
#include "Users.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Sets only the object name and a minimum width; the caller adds the edit to a form row, which
// gives it its label.
QLineEdit *makeEdit(QWidget *parent, const QString &name, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(width);
    return edit;
}

QCheckBox *makeCheck(QWidget *parent, const QString &name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// Icons come from the parent's style, so they follow the platform theme. Auto-default is off so
// that a button taking focus does not become the dialog's default button and get pressed by Enter
// typed in a nearby edit box.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, QStyle::StandardPixmap icon)
{
    auto *button = new QPushButton(parent->style()->standardIcon(icon), caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMinimumSize(92, 30);
    return button;
}

// Installs a vertical box as the page's layout, nests the form in it and returns the form for the
// caller's rows. FieldsStayAtSizeHint keeps each field at its own width (the minimum widths given
// by makeEdit and the combo box) instead of stretching it to the page's edge.
QFormLayout *makeForm(QWidget *page)
{
    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->addLayout(form);
    return form;
}

// Used for notes under a field. The grey is set on the palette's WindowText role, which is the
// role a QLabel draws its text with.
QLabel *makeHint(QWidget *parent, const QString &text)
{
    auto *hint = new QLabel(text, parent);
    QPalette grey = hint->palette();
    grey.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    hint->setPalette(grey);
    return hint;
}

// Keys an amount or quantity box takes besides digits and '.'.
bool isEditingKey(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        // Any other key passes when it produces no text (a modifier or function key alone) or is
        // held with Ctrl or Alt, so shortcuts still reach the box. Only a plain printing key that
        // is neither a digit nor '.' is refused by the caller.
        return key->text().isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }
}

} // namespace

// Builds the three tabs and the button row, wires the buttons and installs the event filters. Only
// then does it call FormCreate, so every field exists before it is filled.
TForm_PosConfig::TForm_PosConfig(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_PosConfig"));
    setWindowTitle(QStringLiteral("收银设置"));

    PageControl_PosConfig = new QTabWidget(this);
    PageControl_PosConfig->setObjectName(QStringLiteral("PageControl_PosConfig"));

    // "小票设置"
    auto *receiptPage = new QWidget;
    receiptPage->setObjectName(QStringLiteral("TabSheet_XiaoPiao"));
    ComboBox_XiaoPiaoPrinterName = new QComboBox(receiptPage);
    ComboBox_XiaoPiaoPrinterName->setObjectName(QStringLiteral("ComboBox_XiaoPiaoPrinterName"));
    ComboBox_XiaoPiaoPrinterName->setMinimumWidth(230);
    // The placeholder shows while the current index is -1, which FormCreate leaves when the stored
    // printer is neither installed nor the parallel entry.
    ComboBox_XiaoPiaoPrinterName->setPlaceholderText(QStringLiteral("（未选择）"));
    LabeledEdit_BingKouPort = makeEdit(receiptPage, QStringLiteral("LabeledEdit_BingKouPort"), 230);
    CheckBox_PrintOnSell = makeCheck(receiptPage, QStringLiteral("CheckBox_PrintOnSell"), QStringLiteral("售货时打印小票"));
    LabeledEdit_XiaoPiaoShuLiang = makeEdit(receiptPage, QStringLiteral("LabeledEdit_XiaoPiaoShuLiang"), 60);
    LabeledEdit_JinZhi = makeEdit(receiptPage, QStringLiteral("LabeledEdit_JinZhi"), 60);
    BitBtn_PrintTest = makeButton(receiptPage, QStringLiteral("BitBtn_PrintTest"), QStringLiteral("打印测试"),
                                  QStyle::SP_FileDialogDetailedView);
    QFormLayout *receiptForm = makeForm(receiptPage);
    receiptForm->addRow(QStringLiteral("请选择小票打印机："), ComboBox_XiaoPiaoPrinterName);
    receiptForm->addRow(QStringLiteral("并口打印机设备："), LabeledEdit_BingKouPort);
    receiptForm->addRow(QString(), CheckBox_PrintOnSell);
    receiptForm->addRow(QStringLiteral("小票打印数量："), LabeledEdit_XiaoPiaoShuLiang);
    receiptForm->addRow(QStringLiteral("小票进纸数量："), LabeledEdit_JinZhi);
    receiptForm->addRow(QString(), BitBtn_PrintTest);
    PageControl_PosConfig->addTab(receiptPage, QStringLiteral("小票设置"));

    // "客显设置"
    auto *displayPage = new QWidget;
    displayPage->setObjectName(QStringLiteral("TabSheet_KeXian"));
    LabeledEdit_KeXianPort = makeEdit(displayPage, QStringLiteral("LabeledEdit_KeXianPort"), 160);
    CheckBox_KeXian = makeCheck(displayPage, QStringLiteral("CheckBox_KeXian"), QStringLiteral("是否使用客显"));
    BitBtn_TestKeXian = makeButton(displayPage, QStringLiteral("BitBtn_TestKeXian"), QStringLiteral("测试客显"),
                                   QStyle::SP_ComputerIcon);
    QFormLayout *displayForm = makeForm(displayPage);
    displayForm->addRow(QStringLiteral("客显端口："), LabeledEdit_KeXianPort);
    displayForm->addRow(QString(), makeHint(displayPage, QStringLiteral("COM1、COM2…，或设备路径，如 /dev/ttyUSB0")));
    displayForm->addRow(QString(), CheckBox_KeXian);
    displayForm->addRow(QString(), BitBtn_TestKeXian);
    displayForm->addRow(QString(), makeHint(displayPage, QStringLiteral("测试使用已保存的端口。")));
    PageControl_PosConfig->addTab(displayPage, QStringLiteral("客显设置"));

    // "其它设置"
    auto *otherPage = new QWidget;
    otherPage->setObjectName(QStringLiteral("TabSheet_QiTa"));
    CheckBox_QueryOnChange = makeCheck(otherPage, QStringLiteral("CheckBox_QueryOnChange"),
                                       QStringLiteral("边输入边查询（条码/编号）处"));
    CheckBox_AnJianShengYin = makeCheck(otherPage, QStringLiteral("CheckBox_AnJianShengYin"), QStringLiteral("使用按键声音"));
    CheckBox_ChuMoPing = makeCheck(otherPage, QStringLiteral("CheckBox_ChuMoPing"),
                                   QStringLiteral("触摸屏收银（显示商品列表）"));
    CheckBox_QuanPing = makeCheck(otherPage, QStringLiteral("CheckBox_QuanPing"), QStringLiteral("全屏显示收银界面"));
    LabeledEdit_PosTopTxt = makeEdit(otherPage, QStringLiteral("LabeledEdit_PosTopTxt"), 230);
    // Left empty, the till shows the shop's title.
    LabeledEdit_PosTopTxt->setPlaceholderText(App().SystemTitle);
    // A shop-wide setting among the user's own: only those who may change the
    // system settings (code 2) change it here.
    CheckBox_HuiYuanZheKou = makeCheck(otherPage, QStringLiteral("CheckBox_HuiYuanZheKou"),
                                       QStringLiteral("选择会员后按会员分类折扣打折（全店）"));
    CheckBox_HuiYuanZheKou->setEnabled(HasPermission(2));
    QFormLayout *otherForm = makeForm(otherPage);
    otherForm->addRow(QString(), CheckBox_QueryOnChange);
    otherForm->addRow(QString(), CheckBox_AnJianShengYin);
    otherForm->addRow(QString(), CheckBox_ChuMoPing);
    otherForm->addRow(QString(), CheckBox_QuanPing);
    otherForm->addRow(QStringLiteral("顶部标题文字："), LabeledEdit_PosTopTxt);
    otherForm->addRow(QString(), CheckBox_HuiYuanZheKou);
    // The hint row is added only for users without the permission, matching the disabled state set
    // on the check box above.
    if (!CheckBox_HuiYuanZheKou->isEnabled())
        otherForm->addRow(QString(), makeHint(otherPage, QStringLiteral("需要“系统配置”权限才能更改此项。")));
    PageControl_PosConfig->addTab(otherPage, QStringLiteral("其它设置"));

    BitBtn_Save = makeButton(this, QStringLiteral("BitBtn_Save"), QStringLiteral("保存"), QStyle::SP_DialogSaveButton);
    BitBtn_Cancel = makeButton(this, QStringLiteral("BitBtn_Cancel"), QStringLiteral("取消"),
                               QStyle::SP_DialogCancelButton);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_Save);
    buttons->addSpacing(16);
    buttons->addWidget(BitBtn_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(PageControl_PosConfig);
    layout->addLayout(buttons);
    resize(460, 360);

    connect(BitBtn_Save, &QPushButton::clicked, this, &TForm_PosConfig::BitBtn_SaveClick);
    // Cancel closes with ResultCancel and writes nothing.
    connect(BitBtn_Cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    connect(BitBtn_PrintTest, &QPushButton::clicked, this, &TForm_PosConfig::BitBtn_PrintTestClick);
    connect(BitBtn_TestKeXian, &QPushButton::clicked, this, &TForm_PosConfig::BitBtn_TestKeXianClick);
    // Keeps the parallel-port field's enabled state in step with the printer choice while the user
    // edits.
    connect(ComboBox_XiaoPiaoPrinterName, &QComboBox::currentIndexChanged, this, [this] { updatePortField(); });

    // Only these two count boxes get the numeric key filter; the other edits take any text.
    for (QLineEdit *numeric : {LabeledEdit_XiaoPiaoShuLiang, LabeledEdit_JinZhi})
        numeric->installEventFilter(this);
    // Pressing on the background anywhere drags the dialog.
    m_backgrounds = {this, receiptPage, displayPage, otherPage};
    for (QObject *background : std::as_const(m_backgrounds))
        background->installEventFilter(this);

    FormCreate();
    PageControl_PosConfig->setCurrentIndex(0);
}

// When PosSettings::Load throws, the message is shown and the fields are filled from a
// default-constructed PosSettings, so the dialog still opens.
void TForm_PosConfig::FormCreate()
{
    PosSettings settings;
    try {
        settings = PosSettings::Load();
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "reading the counter settings:" << error.text();
        ShowMsg(error.text());
    }

    // The combo lists the installed CUPS printers followed by one entry for the parallel printer,
    // so that entry is always last. A stored parallel name selects the last row. Any other name is
    // looked up among the CUPS printers only, and a name no longer installed gives index -1, which
    // leaves the combo empty with its placeholder.
    const QStringList printers = CupsPrinters::InstalledPrinters();
    ComboBox_XiaoPiaoPrinterName->addItems(printers);
    ComboBox_XiaoPiaoPrinterName->addItem(ParallelPrinterName());
    if (settings.XiaoPiaoPrinterName == ParallelPrinterName())
        ComboBox_XiaoPiaoPrinterName->setCurrentIndex(ComboBox_XiaoPiaoPrinterName->count() - 1);
    else
        ComboBox_XiaoPiaoPrinterName->setCurrentIndex(printers.indexOf(settings.XiaoPiaoPrinterName));

    LabeledEdit_BingKouPort->setText(settings.BingKouPort);
    CheckBox_PrintOnSell->setChecked(settings.PrintOnSell);
    LabeledEdit_XiaoPiaoShuLiang->setText(settings.XiaoPiaoShuLiang);
    LabeledEdit_JinZhi->setText(settings.JinZhi);
    LabeledEdit_KeXianPort->setText(settings.KeXianPort);
    CheckBox_KeXian->setChecked(settings.KeXian);
    CheckBox_QueryOnChange->setChecked(settings.QueryOnChange);
    CheckBox_AnJianShengYin->setChecked(settings.AnJianShengYin);
    CheckBox_ChuMoPing->setChecked(settings.ChuMoPing);
    CheckBox_QuanPing->setChecked(settings.QuanPing);
    LabeledEdit_PosTopTxt->setText(settings.PosTopTxt);
    // A failure to read the shop-wide member discount flag is only logged; the box then keeps its
    // initial unchecked state.
    try {
        CheckBox_HuiYuanZheKou->setChecked(MemberDiscount::Enabled());
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "reading the member discount setting:" << error.text();
    }
    // Called once more here because the port field's state must follow the selection just set from
    // the stored settings.
    updatePortField();
}

// The device field is editable only while the parallel printer entry is chosen. Its text is kept
// and saved either way.
void TForm_PosConfig::updatePortField()
{
    LabeledEdit_BingKouPort->setEnabled(ComboBox_XiaoPiaoPrinterName->currentText() == ParallelPrinterName());
}

// Collects every field into a fresh PosSettings, with the counts saved as the text typed. The
// member discount flag is written only for users with permission 2, and only when the box differs
// from the stored value, so an unchanged flag causes no write. Any DbError shows its message and
// returns before done(), which keeps the dialog open for another try. A failure in the flag write
// comes after Save has already succeeded, so the counter settings stay saved.
void TForm_PosConfig::BitBtn_SaveClick()
{
    PosSettings settings;
    settings.XiaoPiaoPrinterName = ComboBox_XiaoPiaoPrinterName->currentText();
    settings.PrintOnSell = CheckBox_PrintOnSell->isChecked();
    settings.XiaoPiaoShuLiang = LabeledEdit_XiaoPiaoShuLiang->text();
    settings.JinZhi = LabeledEdit_JinZhi->text();
    settings.BingKouPort = LabeledEdit_BingKouPort->text();
    settings.KeXianPort = LabeledEdit_KeXianPort->text();
    settings.KeXian = CheckBox_KeXian->isChecked();
    settings.QueryOnChange = CheckBox_QueryOnChange->isChecked();
    settings.AnJianShengYin = CheckBox_AnJianShengYin->isChecked();
    settings.ChuMoPing = CheckBox_ChuMoPing->isChecked();
    settings.QuanPing = CheckBox_QuanPing->isChecked();
    settings.PosTopTxt = LabeledEdit_PosTopTxt->text();
    try {
        settings.Save();
        if (HasPermission(2) && CheckBox_HuiYuanZheKou->isChecked() != MemberDiscount::Enabled())
            MemberDiscount::SetEnabled(CheckBox_HuiYuanZheKou->isChecked());
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "saving the counter settings:" << error.text();
        ShowMsg(error.text());
        return;
    }
    done(ResultOK);
}

void TForm_PosConfig::BitBtn_PrintTestClick()
{
    // The page goes out with the settings as stored, not those being edited.
    DeviceResult printed;
    // Reads the receipt printer's current settings and puts in the stored feed-line count. A
    // DbError while reading or printing becomes a failed DeviceResult carrying the receipt print
    // error text, so both paths end at the same message box.
    try {
        ReceiptPrinterSettings stored = ReceiptPrinterSettings::Current();
        stored.feedLines = PosSettings::StoredFeedLines();
        printed = PrintReceipt(ReceiptTestPage(), stored);
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "printer test page:" << error.text();
        printed = DeviceResult::failure(ReceiptPrintErrorText(), error.text());
    }
    if (!printed.ok)
        ShowMsg(printed.message);
    // The chosen printer name is stored whatever the test's outcome and without pressing 保存, so
    // cancelling the dialog afterwards does not undo it.
    try {
        PosSettings::StorePrinterName(ComboBox_XiaoPiaoPrinterName->currentText());
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "storing the receipt printer:" << error.text();
        ShowMsg(error.text());
    }
}

// Returns silently when InitCustomerDisplay does not report 1. Otherwise a fixed figure is sent as
// the total, and a failed send shows the device's message.
void TForm_PosConfig::BitBtn_TestKeXianClick()
{
    if (MyDataModule()->InitCustomerDisplay() != 1)
        return;
    const DeviceResult shown = ShowOnCustomerDisplay(DisplayTotal, QStringLiteral("1688.8"));
    if (!shown.ok)
        ShowMsg(shown.message);
}

bool TForm_PosConfig::eventFilter(QObject *watched, QEvent *event)
{
    // A key press on a count box passes when its text is a single digit or '.', or when
    // isEditingKey accepts it. For example, 'a' gives the text "a", which is neither, so the
    // message shows and returning true drops the key before the box sees it.
    if ((watched == LabeledEdit_XiaoPiaoShuLiang || watched == LabeledEdit_JinZhi) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool number = text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('.'));
        if (!number && !isEditingKey(key)) {
            ShowMsg(QStringLiteral("请输入数字！"));
            return true;
        }
    }

    // For the dialog and the three page backgrounds, a left press records the cursor's offset from
    // the frame's top-left. Each move while dragging places the frame so that offset stays fixed:
    // with the frame at (100, 100), a press at (150, 120) gives an offset of (50, 20), and a move
    // to (300, 200) puts the dialog at (250, 180). All three drag events are consumed.
    if (m_backgrounds.contains(watched)) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                return true;
            }
        } else if (event->type() == QEvent::MouseMove && m_dragging) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
            m_dragging = false;
            return true;
        }
    }
    // Everything not consumed above goes to the template's own filter.
    return TForm_DialogTemplate::eventFilter(watched, event);
}

// The dialog lives on the stack and is destroyed as soon as exec returns its result.
int OpenPosConfig(QWidget *owner)
{
    TForm_PosConfig dialog(owner);
    return dialog.exec();
}
