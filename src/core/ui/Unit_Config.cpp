/*
 * Edits the shop's settings in a five-page dialog: buildUi creates the widgets and pages,
 * loadValues fills them from SystemConfig::Load and keeps that snapshot in m_loaded, and
 * shownValues reads the widgets back. 保存 hands both the snapshot and the shown values to
 * SystemConfig::Save and, on failure, leads the user to the field it names. The static Hooks,
 * shared by every instance, supply printers, the template designer, the picture chooser and the
 * SMS balance query; the printer list and the SMS test's availability are read when a dialog is
 * built.
 */
#include "Unit_Config.h"

#include "AmountKeyFilter.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "SystemConfig.h"
#include "WinColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Function-local static, empty until SetProgramPath; BitBtn_OKClick then falls back to this
// executable's path.
QString &programPath()
{
    static QString path;
    return path;
}

// Selects the entry with exactly this text; none when no entry has it.
void selectText(QComboBox *box, const QString &text)
{
    // Exact, case-sensitive match: a stored "Office" does not pick an entry "office"; no match
    // leaves the box unselected, and currentText then reads as empty.
    box->setCurrentIndex(text.isEmpty() ? -1 : box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// A 16×12 icon filled with the colour, shown beside each colour name.
QIcon swatch(qint64 winColor)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(ColorFromWinColor(winColor));
    return QIcon(pixmap);
}

} // namespace

// One Hooks object for the whole program, set by the window layer above; an unset hook leaves its
// feature out (no printers, no SMS test, a plain file dialog, no designer).
TForm_Config::Hooks &TForm_Config::hooks()
{
    static Hooks hooks;
    return hooks;
}

void TForm_Config::SetProgramPath(const QString &path)
{
    programPath() = path;
}

// The order here is the order of the colour box. Each entry's item data is the number as decimal
// text, e.g. 0x0000FF is stored as "255", the form loadValues looks up with findData.
const QList<QPair<qint64, QString>> &TForm_Config::StandardColors()
{
    static const QList<QPair<qint64, QString>> colors = {
        {0x000000, QStringLiteral("黑色")},   {0x000080, QStringLiteral("栗色")},   {0x008000, QStringLiteral("绿色")},
        {0x008080, QStringLiteral("橄榄色")}, {0x800000, QStringLiteral("藏青色")}, {0x800080, QStringLiteral("紫色")},
        {0x808000, QStringLiteral("蓝绿色")}, {0x808080, QStringLiteral("灰色")},   {0xC0C0C0, QStringLiteral("银色")},
        {0x0000FF, QStringLiteral("红色")},   {0x00FF00, QStringLiteral("酸橙色")}, {0x00FFFF, QStringLiteral("黄色")},
        {0xFF0000, QStringLiteral("蓝色")},   {0xFF00FF, QStringLiteral("紫红色")}, {0xFFFF00, QStringLiteral("浅绿色")},
        {0xFFFFFF, QStringLiteral("白色")},
    };
    return colors;
}

TForm_Config::TForm_Config(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_Config"));
    setWindowTitle(QStringLiteral("系统配置"));
    // buildUi must come first: loadValues writes into the widgets it creates.
    buildUi();
    try {
        loadValues();
    } catch (const DbError &error) {
        qCWarning(lcUi).noquote() << "settings:" << error.text();
        ShowMsg(error.text());
    }
}

void TForm_Config::buildUi()
{
    const auto edit = [this](const char *name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(name));
        return line;
    };
    const auto combo = [this](const char *name) {
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    const auto check = [this](const char *name, const QString &text) {
        auto *box = new QCheckBox(text, this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    // Puts a unit label (% or 分/元) to the right of a field that takes the row's spare width.
    const auto suffixed = [this](QWidget *field, const QString &suffix) {
        auto *row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(new QLabel(suffix, this));
        return row;
    };

    CheckBox_AutoRun = check("CheckBox_AutoRun", QStringLiteral("开机自动运行"));
    CheckBox_SaveLastUID = check("CheckBox_SaveLastUID", QStringLiteral("保存上次登陆用户名"));
    CheckBox_AutoOpenShangPinManager = check("CheckBox_AutoOpenShangPinManager", QStringLiteral("自动打开商品管理界面"));
    LabeledEdit_Title = edit("LabeledEdit_Title");
    LabeledEdit_TiCheng = edit("LabeledEdit_TiCheng");
    LabeledEdit_JiFen = edit("LabeledEdit_JiFen");
    AmountKeyFilter::install(LabeledEdit_TiCheng);
    AmountKeyFilter::install(LabeledEdit_JiFen);
    LabeledEdit_PIC = edit("LabeledEdit_PIC");
    // The picture path is set only through BitBtn_PIC; the event filter adds double-click to clear
    // it.
    LabeledEdit_PIC->setReadOnly(true);
    LabeledEdit_PIC->installEventFilter(this);
    BitBtn_PIC = new QPushButton(QStringLiteral("..."), this);
    BitBtn_PIC->setObjectName(QStringLiteral("BitBtn_PIC"));
    BitBtn_PIC->setFixedWidth(32);
    ComboBox_Type = combo("ComboBox_Type");
    // Only one edition is offered; loadValues adds a stored edition that is not in the list.
    ComboBox_Type->addItem(QStringLiteral("单机版"));

    LabeledEdit_PiaoTitle = edit("LabeledEdit_PiaoTitle");
    LabeledEdit_PiaoWei = new QPlainTextEdit(this);
    LabeledEdit_PiaoWei->setObjectName(QStringLiteral("LabeledEdit_PiaoWei"));
    LabeledEdit_PiaoWei->setFixedHeight(90);

    ComboBox_TiaoMaMuBanIndex = combo("ComboBox_TiaoMaMuBanIndex");
    // Index 0 is barcode labels, 1 number labels; the index, not the text, is what gets saved.
    ComboBox_TiaoMaMuBanIndex->addItems({QStringLiteral("打印条码"), QStringLiteral("打印编号")});
    ComboBox_TiaoMaPrinterName = combo("ComboBox_TiaoMaPrinterName");
    BitBtn_DesignTemplate = new QPushButton(QStringLiteral("设计模版"), this);
    BitBtn_DesignTemplate->setObjectName(QStringLiteral("BitBtn_DesignTemplate"));

    ComboBox_BaoBiaoPrinterName = combo("ComboBox_BaoBiaoPrinterName");
    ColorBox_GridTitleFontColor = combo("ColorBox_GridTitleFontColor");
    for (const auto &[number, name] : StandardColors())
        ColorBox_GridTitleFontColor->addItem(swatch(number), name, QString::number(number));

    QStringList printers;
    // Without a printerNames hook both printer boxes stay empty.
    if (hooks().printerNames)
        printers = hooks().printerNames();
    ComboBox_TiaoMaPrinterName->addItems(printers);
    ComboBox_BaoBiaoPrinterName->addItems(printers);

    PageControl_Config = new QTabWidget(this);
    PageControl_Config->setObjectName(QStringLiteral("PageControl_Config"));
    // Each page is a tab whose objectName showSmsPage looks up later, so TabSheet_DuanXin must
    // keep its name.
    const auto page = [this](const char *name, const QString &title) {
        auto *sheet = new QWidget(PageControl_Config);
        sheet->setObjectName(QLatin1String(name));
        PageControl_Config->addTab(sheet, title);
        auto *form = new QFormLayout(sheet);
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->setVerticalSpacing(10);
        return form;
    };
    QFormLayout *basic = page("TabSheet_JiBen", QStringLiteral("基本设置"));
    basic->addRow(CheckBox_AutoRun);
    basic->addRow(CheckBox_SaveLastUID);
    basic->addRow(CheckBox_AutoOpenShangPinManager);
    basic->addRow(QStringLiteral("软件名称："), LabeledEdit_Title);
    basic->addRow(QStringLiteral("导购人员提成比例："), suffixed(LabeledEdit_TiCheng, QStringLiteral("%")));
    basic->addRow(QStringLiteral("会员积分设置："), suffixed(LabeledEdit_JiFen, QStringLiteral("分/元")));
    auto *pictureRow = new QHBoxLayout;
    pictureRow->addWidget(LabeledEdit_PIC, 1);
    pictureRow->addWidget(BitBtn_PIC);
    basic->addRow(QStringLiteral("主窗口背景图片："), pictureRow);
    basic->addRow(QStringLiteral("软件版本："), ComboBox_Type);

    QFormLayout *receipt = page("TabSheet_XiaoPiao", QStringLiteral("小票设置"));
    receipt->addRow(QStringLiteral("小票标题："), LabeledEdit_PiaoTitle);
    receipt->addRow(QStringLiteral("小票尾："), LabeledEdit_PiaoWei);

    QFormLayout *labels = page("TabSheet_TiaoMa", QStringLiteral("条码设置"));
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(ComboBox_TiaoMaMuBanIndex, 1);
    templateRow->addWidget(BitBtn_DesignTemplate);
    labels->addRow(QStringLiteral("条码模版："), templateRow);
    labels->addRow(QStringLiteral("请选择条码打印机："), ComboBox_TiaoMaPrinterName);
    auto *hint = new QLabel(QStringLiteral("此处一般不用设置，要设置请参考帮助文档条码打印一节"), this);
    hint->setWordWrap(true);
    labels->addRow(hint);

    QFormLayout *other = page("TabSheet_QiTa", QStringLiteral("其它设置"));
    other->addRow(QStringLiteral("请选择报表打印机："), ComboBox_BaoBiaoPrinterName);
    other->addRow(QStringLiteral("表格头部字体颜色："), ColorBox_GridTitleFontColor);

    // The SMS gateway: its address and the encoding of the message text; "测试"
    // asks it for the account's balance with an account and password typed here
    // (used for the test only, never stored).
    LabeledEdit_SmsGatewayUrl = edit("LabeledEdit_SmsGatewayUrl");
    LabeledEdit_SmsGatewayUrl->setPlaceholderText(QStringLiteral("http:// 或 https:// 开头"));
    ComboBox_SmsEncoding = combo("ComboBox_SmsEncoding");
    ComboBox_SmsEncoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("GBK")});
    LabeledEdit_SmsZhangHao = edit("LabeledEdit_SmsZhangHao");
    LabeledEdit_SmsPwd = edit("LabeledEdit_SmsPwd");
    LabeledEdit_SmsPwd->setEchoMode(QLineEdit::Password);
    BitBtn_SmsTest = new QPushButton(QStringLiteral("测试"), this);
    BitBtn_SmsTest->setObjectName(QStringLiteral("BitBtn_SmsTest"));
    // The test button works only when a balance-query hook is installed.
    BitBtn_SmsTest->setEnabled(bool(hooks().querySmsBalance));
    Label_SmsTestStatus = new QLabel(this);
    Label_SmsTestStatus->setObjectName(QStringLiteral("Label_SmsTestStatus"));
    // Plain text, so a status returned by the gateway is never read as markup.
    Label_SmsTestStatus->setTextFormat(Qt::PlainText);
    Label_SmsTestStatus->setWordWrap(true);
    QFormLayout *sms = page("TabSheet_DuanXin", QStringLiteral("短信设置"));
    sms->addRow(QStringLiteral("短信网关地址："), LabeledEdit_SmsGatewayUrl);
    sms->addRow(QStringLiteral("短信编码："), ComboBox_SmsEncoding);
    auto *testHint = new QLabel(QStringLiteral("测试：用短信账号查询帐户余额（账号和密码仅用于测试，不会保存）"), this);
    testHint->setWordWrap(true);
    sms->addRow(testHint);
    sms->addRow(QStringLiteral("账号："), LabeledEdit_SmsZhangHao);
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(LabeledEdit_SmsPwd, 1);
    testRow->addWidget(BitBtn_SmsTest);
    sms->addRow(QStringLiteral("密码："), testRow);
    sms->addRow(Label_SmsTestStatus);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("保存"), QStyle::SP_DialogSaveButton);
    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(PageControl_Config, 1);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Cancel}));
    resize(470, 420);
    // The dialog always opens on the first page.
    PageControl_Config->setCurrentIndex(0);

    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_Config::BitBtn_OKClick);
    connect(BitBtn_SmsTest, &QPushButton::clicked, this, &TForm_Config::BitBtn_SmsTestClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    connect(BitBtn_PIC, &QPushButton::clicked, this, [this] {
        // An empty result means the choice was cancelled and the field keeps its path; a chosen
        // file is stored as an absolute path.
        const QString file =
            hooks().choosePicture
                ? hooks().choosePicture(this)
                : QFileDialog::getOpenFileName(this, QString(), QString(),
                                               QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.gif)"));
        if (!file.isEmpty())
            LabeledEdit_PIC->setText(QFileInfo(file).absoluteFilePath());
    });
    connect(BitBtn_DesignTemplate, &QPushButton::clicked, this, [this] {
        if (hooks().editLabelTemplate)
            hooks().editLabelTemplate(qMax(0, ComboBox_TiaoMaMuBanIndex->currentIndex()), this);
    });
}

void TForm_Config::loadValues()
{
    // The loaded values stay in m_loaded; Save receives them alongside the shown values, and
    // shownValues falls back to them for the colour.
    m_loaded = SystemConfig::Load();
    const ConfigValues &v = m_loaded;
    CheckBox_AutoRun->setChecked(v.AutoRun);
    CheckBox_SaveLastUID->setChecked(v.SaveLastUID);
    CheckBox_AutoOpenShangPinManager->setChecked(v.AutoOpenShangPinManager);
    LabeledEdit_Title->setText(v.Title);
    LabeledEdit_TiCheng->setText(v.TiCheng);
    LabeledEdit_JiFen->setText(v.JiFen);
    // A background picture whose file no longer exists shows as empty, and a save then stores no
    // picture.
    LabeledEdit_PIC->setText(QFileInfo::exists(v.BGPIC) ? v.BGPIC : QString());
    // An edition the list does not offer is shown as it is stored, so a save keeps it.
    if (!v.Edition.isEmpty() && ComboBox_Type->findText(v.Edition) < 0)
        ComboBox_Type->addItem(v.Edition);
    selectText(ComboBox_Type, v.Edition);
    LabeledEdit_PiaoTitle->setText(v.PiaoTitle);
    LabeledEdit_PiaoWei->setPlainText(v.PiaoWei);
    // An index outside the list's entries selects nothing, e.g. a stored 2 with two entries;
    // shownValues then returns -1.
    ComboBox_TiaoMaMuBanIndex->setCurrentIndex(
        v.TiaoMaMuBanIndex >= 0 && v.TiaoMaMuBanIndex < ComboBox_TiaoMaMuBanIndex->count() ? v.TiaoMaMuBanIndex : -1);
    // A printer name not installed here shows as no selection, and saving then writes an empty
    // name.
    selectText(ComboBox_TiaoMaPrinterName, v.TiaoMaPrinterName);
    selectText(ComboBox_BaoBiaoPrinterName, v.BaoBiaoPrinterName);
    bool isNumber = false;
    // Only decimal text parses: "255" finds the entry 红色 by its data "255", "12345" is added as
    // its own entry labelled with the number, and anything else (empty, "0xFF") leaves no
    // selection, so shownValues keeps the stored text unchanged.
    const qint64 color = v.GridTitleFontColor.trimmed().toLongLong(&isNumber);
    int colorIndex = isNumber ? ColorBox_GridTitleFontColor->findData(QString::number(color)) : -1;
    if (isNumber && colorIndex < 0) {   // a colour of its own: offered as it is
        ColorBox_GridTitleFontColor->addItem(swatch(color), QString::number(color), QString::number(color));
        colorIndex = ColorBox_GridTitleFontColor->count() - 1;
    }
    ColorBox_GridTitleFontColor->setCurrentIndex(colorIndex);
    LabeledEdit_SmsGatewayUrl->setText(v.SmsGatewayUrl);
    // The gateway reads anything but "GBK" as UTF-8.
    ComboBox_SmsEncoding->setCurrentIndex(v.SmsEncoding.trimmed().compare(QLatin1String("GBK"), Qt::CaseInsensitive) == 0
                                              ? 1
                                              : 0);
}

ConfigValues TForm_Config::shownValues() const
{
    ConfigValues v;
    v.AutoRun = CheckBox_AutoRun->isChecked();
    v.SaveLastUID = CheckBox_SaveLastUID->isChecked();
    v.AutoOpenShangPinManager = CheckBox_AutoOpenShangPinManager->isChecked();
    // The texts go out as typed, without trimming; SystemConfig::Save receives them unchanged.
    v.Title = LabeledEdit_Title->text();
    v.TiCheng = LabeledEdit_TiCheng->text();
    v.JiFen = LabeledEdit_JiFen->text();
    v.BGPIC = LabeledEdit_PIC->text();
    v.Edition = ComboBox_Type->currentText();
    v.PiaoTitle = LabeledEdit_PiaoTitle->text();
    v.PiaoWei = LabeledEdit_PiaoWei->toPlainText();
    v.TiaoMaMuBanIndex = ComboBox_TiaoMaMuBanIndex->currentIndex();
    v.TiaoMaPrinterName = ComboBox_TiaoMaPrinterName->currentText();
    v.BaoBiaoPrinterName = ComboBox_BaoBiaoPrinterName->currentText();
    v.GridTitleFontColor = ColorBox_GridTitleFontColor->currentIndex() >= 0
                               ? ColorBox_GridTitleFontColor->currentData().toString()
                               : m_loaded.GridTitleFontColor;
    // Only the gateway address is trimmed; the account and password of the SMS test are not part
    // of the saved values.
    v.SmsGatewayUrl = LabeledEdit_SmsGatewayUrl->text().trimmed();
    v.SmsEncoding = ComboBox_SmsEncoding->currentText();
    return v;
}

void TForm_Config::BitBtn_OKClick()
{
    // The program path goes to Save for the autostart entry; without SetProgramPath it is this
    // executable.
    const QString program = programPath().isEmpty() ? QCoreApplication::applicationFilePath() : programPath();
    const SystemConfig::SaveResult result = SystemConfig::Save(m_loaded, shownValues(), program);
    if (!result.ok()) {
        ShowMsg(result.message);
        // Save names the field the message is about by key; only these three keys move focus, any
        // other key leaves just the message, and the dialog stays open either way.
        if (result.focus == QStringLiteral("TiCheng"))
            LabeledEdit_TiCheng->setFocus();
        else if (result.focus == QStringLiteral("JiFen"))
            LabeledEdit_JiFen->setFocus();
        else if (result.focus == QStringLiteral("SmsGatewayUrl"))
            showSmsPage(LabeledEdit_SmsGatewayUrl);
        return;
    }
    done(ResultOK);
}

void TForm_Config::showSmsPage(QWidget *field)
{
    // The SMS page is made current first, so the field is on screen when it takes focus.
    PageControl_Config->setCurrentWidget(PageControl_Config->findChild<QWidget *>(QStringLiteral("TabSheet_DuanXin")));
    field->setFocus();
}

void TForm_Config::BitBtn_SmsTestClick()
{
    // The button is disabled while a query runs, so a direct call during one returns here too.
    if (!hooks().querySmsBalance || !BitBtn_SmsTest->isEnabled())
        return;
    const QString url = LabeledEdit_SmsGatewayUrl->text().trimmed();
    // Checks run in order: address present, address accepted by SmsGatewayUrlProblem, then
    // account, then password; the first failure is shown and its field focused.
    const QString problem =
        url.isEmpty() ? QStringLiteral("请填写短信网关地址！") : SystemConfig::SmsGatewayUrlProblem(url);
    if (!problem.isEmpty()) {
        ShowMsg(problem);
        showSmsPage(LabeledEdit_SmsGatewayUrl);
        return;
    }
    if (LabeledEdit_SmsZhangHao->text().trimmed().isEmpty() || LabeledEdit_SmsPwd->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请填写用户名和密码！"));
        showSmsPage(LabeledEdit_SmsZhangHao->text().trimmed().isEmpty() ? LabeledEdit_SmsZhangHao : LabeledEdit_SmsPwd);
        return;
    }
    // The button stays disabled until the hook calls done, which shows the status and re-enables
    // it; by the hook's contract done is not called once this dialog is gone.
    BitBtn_SmsTest->setEnabled(false);
    Label_SmsTestStatus->setText(QStringLiteral("正在查询……"));
    hooks().querySmsBalance({url, ComboBox_SmsEncoding->currentText(), LabeledEdit_SmsZhangHao->text(),
                             LabeledEdit_SmsPwd->text()},
                            this, [this](const QString &status) {
                                Label_SmsTestStatus->setText(status);
                                BitBtn_SmsTest->setEnabled(true);
                            });
}

bool TForm_Config::eventFilter(QObject *watched, QEvent *event)
{
    // Double-clicking the read-only picture field clears it; returning true keeps the double-click
    // from reaching the field.
    if (watched == LabeledEdit_PIC && event->type() == QEvent::MouseButtonDblClick) {
        LabeledEdit_PIC->clear();   // no background picture
        return true;
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}

void TForm_Config::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the dialog itself start a drag: the offset is the cursor's distance from
    // the frame's top-left, e.g. cursor (500,300) and frame (400,200) give (100,100).
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    TForm_DialogTemplate::mousePressEvent(event);
}

void TForm_Config::mouseMoveEvent(QMouseEvent *event)
{
    // While the left button is held, the frame follows the cursor at that offset: cursor at
    // (600,350) moves the frame to (500,250).
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    TForm_DialogTemplate::mouseMoveEvent(event);
}
