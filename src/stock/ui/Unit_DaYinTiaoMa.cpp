/*
 * A non-modal, stay-on-top window that queues barcode labels for the current user and prints them.
 * Entering a goods code and pressing Enter runs LookUp, which fills the name, price and stock from
 * ShangPin and moves focus to the quantity. Add then queues that many copies through
 * AddBarcodeLabels. The grid shows the user's queue from LabelQueueSummarySql, and each queue
 * action ends by refreshing it. Every window enters a static list, so ShowForGoods can reuse the
 * oldest visible one instead of opening another. The grid's column layout is restored in the
 * constructor and saved in the destructor under one settings section.
 */
#include "Unit_DaYinTiaoMa.h"

#include "AppGlobals.h"
#include "BarcodeLabels.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridLayout.h"
#include "LabelPrinting.h"
#include "Logging.h"
#include "Messages.h"
#include "UiStyle.h"
#include "Unit_Main.h"
#include "Utils.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QString gridSection()
{
    // One section name for both RestoreGridLayout and SaveGridLayout, so a saved layout is found
    // again.
    return QStringLiteral("Form_DaYinTiaoMa_DBGridEh_TiaoMa");
}

// Label windows in the order they were created.
QList<QPointer<TForm_DaYinTiaoMa>> &openWindows()
{
    // A function-local static list. Its QPointer entries turn null when their window is deleted.
    static QList<QPointer<TForm_DaYinTiaoMa>> windows;
    return windows;
}

QString uid()
{
    // The queue is per user: the grid binding and each queue call pass this UserID.
    return App().CurrentUser.UserID;
}

} // namespace

TForm_DaYinTiaoMa::TForm_DaYinTiaoMa(QWidget *owner, const QString &presetCode)
    : QDialog(owner), m_preset(presetCode.trimmed())
{
    setObjectName(QStringLiteral("Form_DaYinTiaoMa"));
    // Null entries left by deleted windows are pruned before the append, so the list does not keep
    // growing.
    openWindows().removeAll(nullptr);
    openWindows().append(this);
    setWindowTitle(QStringLiteral("打印条码"));
    // Closing deletes the window, which runs the destructor (saving the layout) and nulls its
    // entry in openWindows.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(ProgramFont());
    buildUi();
    // A failed restore is only logged, and the window opens with the column settings from buildUi.
    try {
        RestoreGridLayout(DBGridEh_TiaoMa, gridSection());
    } catch (const DbError &error) {
        qCWarning(lcStock).noquote().nospace() << "grid layout of " << gridSection() << ": " << error.text();
    }
}

TForm_DaYinTiaoMa::~TForm_DaYinTiaoMa()
{
    SaveGridLayout(DBGridEh_TiaoMa, gridSection());
}

TForm_DaYinTiaoMa *TForm_DaYinTiaoMa::Open(QWidget *owner, const QString &presetCode)
{
    // The window is created with new and not tracked by the caller: WA_DeleteOnClose ends its life
    // when it closes.
    auto *window = new TForm_DaYinTiaoMa(owner, presetCode);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

TForm_DaYinTiaoMa *TForm_DaYinTiaoMa::Existing()
{
    // The oldest open window is the one: the list of top-level widgets has no order.
    for (const QPointer<TForm_DaYinTiaoMa> &form : std::as_const(openWindows())) {
        // Hidden windows and windows whose title no longer matches are passed over.
        if (form && form->isVisible() && form->windowTitle() == QStringLiteral("打印条码"))
            return form;
    }
    return nullptr;
}

void TForm_DaYinTiaoMa::ShowForGoods(qint64 goodsId, const QString &bianHao, QWidget *owner)
{
    // Only the one window found is told; other label windows stay as they are.
    if (TForm_DaYinTiaoMa *window = Existing())
        window->LookUpGoodsId(goodsId);
    else
        Open(owner, bianHao);
}

void TForm_DaYinTiaoMa::buildUi()
{
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    resize(640, 500);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    GroupBox_WuPin = new QGroupBox(QStringLiteral("物品信息"), this);
    GroupBox_WuPin->setObjectName(QStringLiteral("GroupBox_WuPin"));
    auto *form = new QGridLayout(GroupBox_WuPin);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    auto makeEdit = [this](const QString &name, bool readOnly) {
        auto *edit = new QLineEdit(GroupBox_WuPin);
        edit->setObjectName(name);
        edit->setReadOnly(readOnly);
        // The read-only fields are only filled by LookUp; the grey background marks them as not
        // for typing.
        if (readOnly)
            edit->setStyleSheet(QStringLiteral("QLineEdit { background: #f3f5f8; }"));
        return edit;
    };
    LabeledEdit_BianHao = makeEdit(QStringLiteral("LabeledEdit_BianHao"), false);
    LabeledEdit_BianHao->setMaxLength(50);
    LabeledEdit_Name = makeEdit(QStringLiteral("LabeledEdit_Name"), true);
    LabeledEdit_DanJia = makeEdit(QStringLiteral("LabeledEdit_DanJia"), true);
    LabeledEdit_ShuLiang = makeEdit(QStringLiteral("LabeledEdit_ShuLiang"), false);
    LabeledEdit_ShuLiang->setMaxLength(12);
    LabeledEdit_DanJia->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabeledEdit_ShuLiang->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto label = [this](const QString &text, QLineEdit *buddy) {
        auto *l = new QLabel(text, GroupBox_WuPin);
        l->setBuddy(buddy);
        return l;
    };
    form->addWidget(label(QStringLiteral("物品编号：（输入编号后回车）"), LabeledEdit_BianHao), 0, 0, 1, 2);
    form->addWidget(LabeledEdit_BianHao, 1, 0, 1, 2);
    form->addWidget(label(QStringLiteral("物品名称："), LabeledEdit_Name), 0, 2, 1, 2);
    form->addWidget(LabeledEdit_Name, 1, 2, 1, 2);
    form->addWidget(label(QStringLiteral("物品价格："), LabeledEdit_DanJia), 2, 0);
    form->addWidget(LabeledEdit_DanJia, 3, 0);
    form->addWidget(label(QStringLiteral("要打印的物品数量："), LabeledEdit_ShuLiang), 2, 1);
    form->addWidget(LabeledEdit_ShuLiang, 3, 1);
    BitBtn_Add = new QPushButton(QStringLiteral("添加"), GroupBox_WuPin);
    BitBtn_Add->setObjectName(QStringLiteral("BitBtn_Add"));
    BitBtn_Close = new QPushButton(QStringLiteral("关闭"), GroupBox_WuPin);
    BitBtn_Close->setObjectName(QStringLiteral("BitBtn_Close"));
    form->addWidget(BitBtn_Add, 3, 2);
    form->addWidget(BitBtn_Close, 3, 3);
    form->setColumnStretch(0, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(2, 1);
    form->setColumnStretch(3, 1);
    layout->addWidget(GroupBox_WuPin);

    auto *queue = new QHBoxLayout;
    DBGridEh_TiaoMa = new DataGrid(QStringLiteral("DBGridEh_TiaoMa"), this);
    DBGridEh_TiaoMa->setAlternatingRowColors(true);
    DBGridEh_TiaoMa->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The footer texts show the totals of an empty queue until the grid is opened.
    DBGridEh_TiaoMa->setColumns({
        DataGridColumn(QStringLiteral("BTop"), QStringLiteral("物品名称"), 170)
            .withFooter(DataGridColumn::Footer::Count, QStringLiteral("累计:0笔")),
        DataGridColumn(QStringLiteral("BCode"), QStringLiteral("条码/编号"), 120),
        DataGridColumn(QStringLiteral("BBottom"), QStringLiteral("条码底部"), 150),
        DataGridColumn(QStringLiteral("shuliang"), QStringLiteral("打印数量"), 70, DataGridColumn::Format::Number)
            .withNumberFormat(QStringLiteral("0"))
            .withFooter(DataGridColumn::Footer::Sum, QStringLiteral("0个")),
    });
    queue->addWidget(DBGridEh_TiaoMa, 1);

    auto *buttons = new QVBoxLayout;
    auto makeButton = [this](const QString &name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setMinimumWidth(80);
        return button;
    };
    BitBtn_Delete = makeButton(QStringLiteral("BitBtn_Delete"), QStringLiteral("删除"));
    BitBtn_Refresh = makeButton(QStringLiteral("BitBtn_Refresh"), QStringLiteral("刷新"));
    BitBtn_Clear = makeButton(QStringLiteral("BitBtn_Clear"), QStringLiteral("清空"));
    BitBtn_Print = makeButton(QStringLiteral("BitBtn_Print"), QStringLiteral("打印"));
    for (QPushButton *button : {BitBtn_Delete, BitBtn_Refresh, BitBtn_Clear, BitBtn_Print})
        buttons->addWidget(button);
    buttons->addStretch();
    queue->addLayout(buttons);
    layout->addLayout(queue, 1);

    // With autoDefault off, no button is clicked by Enter in an edit; eventFilter decides what
    // Enter does instead.
    for (QPushButton *button : {BitBtn_Add, BitBtn_Close, BitBtn_Delete, BitBtn_Refresh, BitBtn_Clear, BitBtn_Print})
        button->setAutoDefault(false);

    connect(BitBtn_Add, &QPushButton::clicked, this, &TForm_DaYinTiaoMa::BitBtn_AddClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(BitBtn_Delete, &QPushButton::clicked, this, &TForm_DaYinTiaoMa::BitBtn_DeleteClick);
    connect(BitBtn_Refresh, &QPushButton::clicked, this, &TForm_DaYinTiaoMa::BitBtn_RefreshClick);
    connect(BitBtn_Clear, &QPushButton::clicked, this, &TForm_DaYinTiaoMa::BitBtn_ClearClick);
    connect(BitBtn_Print, &QPushButton::clicked, this, &TForm_DaYinTiaoMa::BitBtn_PrintClick);
    // Both edits route their keys through eventFilter below: Enter on the code looks it up, Enter
    // on the quantity adds it.
    LabeledEdit_BianHao->installEventFilter(this);
    LabeledEdit_ShuLiang->installEventFilter(this);
}

void TForm_DaYinTiaoMa::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centring, the preset lookup and opening the grid run on the first show only; showing the
    // window again after a hide keeps its place.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Centred on the main window.
    if (QWidget *main = TForm_Main::instance()) {
        const QRect frame = main->frameGeometry();
        // This aligns the window's centre with the main frame's: a frame centre of (800,450) and a
        // 640×500 rect centred at (319,249) give a move to (481,201).
        move(frame.center() - rect().center());
    } else if (const QScreen *screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    if (!m_preset.isEmpty()) {
        LabeledEdit_BianHao->setText(m_preset);
        // On success LookUp moves focus to the quantity; on failure it returns focus to the code.
        LookUp();
    } else {
        focusCode();
    }
    // On this first call the grid is not yet open, so refreshQueue opens it.
    refreshQueue();
}

bool TForm_DaYinTiaoMa::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == LabeledEdit_BianHao && enter) {
        if (!LabeledEdit_BianHao->text().trimmed().isEmpty())
            LookUp();
        // Enter on a blank code is consumed without a lookup, so it does nothing.
        return true;
    }
    if (watched == LabeledEdit_ShuLiang) {
        if (enter) {
            // Enter in the quantity acts like the Add button.
            BitBtn_AddClick();
            return true;
        }
        const QString text = key->text();
        // Keys without text, Backspace, Escape and keys pressed with Ctrl or Alt go on to the edit
        // unchecked.
        if (text.isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Escape
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return QDialog::eventFilter(watched, event);
        const QChar c = text.at(0);
        if (!c.isPrint())
            return QDialog::eventFilter(watched, event);
        if (c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return QDialog::eventFilter(watched, event);
        // Any other printable character is refused with a message box and swallowed.
        MsgBox(QStringLiteral("输入错误"), QStringLiteral("请输入数字"), 0, 2);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_DaYinTiaoMa::focusCode()
{
    LabeledEdit_BianHao->setFocus();
    LabeledEdit_BianHao->selectAll();
}

bool TForm_DaYinTiaoMa::LookUp()
{
    // Every field is reset before the query, so a failed lookup leaves no stale name or price and
    // m_code stays empty.
    LabeledEdit_Name->clear();
    LabeledEdit_ShuLiang->setText(QStringLiteral("0"));
    LabeledEdit_DanJia->setText(QStringLiteral("0"));
    m_code.clear();
    const QString code = LabeledEdit_BianHao->text().trimmed();
    int rows = 0;
    QString name, stock, price;
    try {
        SqlQuery query = Exec(QStringLiteral("select *,ChengBenJia*ShuLiang as KuCunChengBen from ShangPin where BianHao = :BianHao"),
                              {{QStringLiteral("BianHao"), code}});
        while (query.next()) {
            // All rows are counted, but values are read from the first row only. A code shared by
            // two goods gives rows = 2 and is refused below.
            if (++rows == 1) {
                name = query.value(QStringLiteral("Name")).toString();
                // The quantity to print defaults to the stock on hand.
                stock = FormatNumber(query.value(QStringLiteral("ShuLiang")).toDouble());
                price = FormatNumber(query.value(QStringLiteral("DanJia")).toDouble());
            }
        }
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
        return false;
    }
    // Both zero matches and more than one match get the same not-found message.
    if (rows != 1) {
        MsgBox(QStringLiteral("提示"), QStringLiteral("没有找到该编号的物品！"), 0, 0);
        focusCode();
        return false;
    }
    LabeledEdit_Name->setText(name);
    // The trimmed code is written back into the edit.
    LabeledEdit_BianHao->setText(code);
    LabeledEdit_ShuLiang->setText(stock);
    LabeledEdit_DanJia->setText(price);
    m_code = code;
    LabeledEdit_ShuLiang->setFocus();
    LabeledEdit_ShuLiang->selectAll();
    return true;
}

void TForm_DaYinTiaoMa::LookUpGoodsId(qint64 goodsId)
{
    QStringList codes;
    try {
        SqlQuery query = Exec(QStringLiteral("Select BianHao From ShangPin Where ID = :ID"), {{QStringLiteral("ID"), goodsId}});
        while (query.next())
            codes << query.value(0).toString();
    } catch (const DbError &error) {
        qCWarning(lcStock).noquote() << "label look-up:" << error.text();
        return;
    }
    // No matching id, or more than one match, leaves the window as it is without a message.
    if (codes.size() != 1)
        return;
    LabeledEdit_BianHao->setText(codes.constFirst());
    // The lookup by id reuses the code path, so the fields fill exactly as if the code had been
    // typed and Enter pressed.
    LookUp();
    raise();
    activateWindow();
}

void TForm_DaYinTiaoMa::BitBtn_AddClick()
{
    const QString name = LabeledEdit_Name->text().trimmed();
    const QString price = LabeledEdit_DanJia->text().trimmed();
    const QString quantity = LabeledEdit_ShuLiang->text().trimmed();
    const QString code = LabeledEdit_BianHao->text().trimmed();
    // Name and price are filled only by a successful LookUp, so an empty name means no goods item
    // is loaded.
    if (name.isEmpty() || price.isEmpty() || quantity.isEmpty() || code.isEmpty()) {
        MsgBox(QStringLiteral("提示"), QStringLiteral("物品名称、单价、数量、编码以及所放格子为必填项！"), 0, 0);
        return;
    }
    bool ok = false;
    // "3" gives 3 copies, while "1.2.3", which the key filter lets through, fails to parse and is
    // refused here.
    const double copies = quantity.toDouble(&ok);
    if (!ok) {
        MsgBox(QStringLiteral("输入错误"), QStringLiteral("请输入数字"), 0, 2);
        LabeledEdit_ShuLiang->setFocus();
        LabeledEdit_ShuLiang->selectAll();
        return;
    }
    try {
        AddBarcodeLabels(name, price, copies, code);
    } catch (const DbError &error) {
        // A failed insert ends the action without a message; nothing was queued.
        qCWarning(lcStock).noquote() << "queueing labels:" << error.text();
    } catch (const std::invalid_argument &error) {
        qCWarning(lcStock).noquote() << "queueing labels:" << error.what();
    }
    // The grid is refreshed and focus returns to the code, ready for the next item.
    refreshQueue();
    focusCode();
}

void TForm_DaYinTiaoMa::refreshQueue()
{
    try {
        // The first call opens the grid with the SQL and the uid binding; later calls refresh it
        // in place, keeping the current row.
        if (DBGridEh_TiaoMa->isOpen())
            DBGridEh_TiaoMa->RefreshKeepPosition();
        else
            DBGridEh_TiaoMa->open(LabelQueueSummarySql(), {{QStringLiteral("uid"), uid()}});
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
}

void TForm_DaYinTiaoMa::BitBtn_DeleteClick()
{
    // With an empty queue or no current row there is nothing to remove.
    if (DBGridEh_TiaoMa->rowCount() == 0 || DBGridEh_TiaoMa->currentRow() < 0)
        return;
    try {
        // The current row's BCode and the user's UID select which queued labels are removed.
        RemoveQueuedLabels(DBGridEh_TiaoMa->currentValue(QStringLiteral("BCode")).toString(), uid());
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
    refreshQueue();
}

void TForm_DaYinTiaoMa::BitBtn_RefreshClick()
{
    refreshQueue();
}

void TForm_DaYinTiaoMa::BitBtn_ClearClick()
{
    try {
        // The queue is emptied without asking; the print path asks first.
        EmptyLabelQueue(uid());
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
    refreshQueue();
}

void TForm_DaYinTiaoMa::BitBtn_PrintClick()
{
    // The queue is emptied only when printing reports success and AskMsg returns 6.
    // BitBtn_ClearClick refreshes the grid itself, so the return skips a second refresh.
    if (PrintBarcodeLabels(true, this)
        && AskMsg(QStringLiteral("是否要清空条码打印列表？"), 1, 1) == 6) {
        BitBtn_ClearClick();
        return;
    }
    // Otherwise the grid is refreshed so it shows the queue as it now stands.
    refreshQueue();
}
