/*
 * Builds and runs the stock dialog that books goods in or out one item after another. The
 * constructor lays out the form for its direction. showEvent runs one lookup at first show when
 * setGoods preset a code. Enter in the code field (eventFilter) and each successful booking call
 * LookUpCode, which replaces the remembered goods item (m_id, m_code, m_name, m_unit, m_price).
 * BitBtn_OKClick combines those members with the form's text into a StockMoveRequest for
 * StockMoves::book, and on success broadcasts a refresh, looks the item up again and appends a
 * line to the session list. OpenQuickStockDialog allows at most one visible dialog per caption.
 */
#include "Unit_EditWuPinCount.h"

#include "AppEvents.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "NumberKeyFilter.h"
#include "Utils.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Read-only fields take focus only by click, so Tab passes over them, and a grey background marks
// them as not editable.
QLineEdit *makeEdit(QWidget *parent, const char *name, bool readOnly)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumHeight(26);
    if (readOnly) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: #f0f0f0; color: #333; }"));
    }
    return edit;
}

} // namespace

// The caption is also the window title, and OpenQuickStockDialog compares titles with it to find
// an already open dialog of the same direction.
QString TForm_EditWuPinCount::captionOf(StockDirection direction)
{
    return StockMoves::operationText(direction);
}

TForm_EditWuPinCount::TForm_EditWuPinCount(StockDirection direction, QWidget *owner)
    : TForm_DialogTemplate(owner), m_direction(direction)
{
    setObjectName(QStringLiteral("Form_EditWuPinCount"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    buildUi();
    // The original-quantity field shows 0 until setGoods or a successful lookup fills it.
    LabeledEdit_YuanShuLiang->setText(FormatNumber(0));
}

void TForm_EditWuPinCount::buildUi()
{
    // Only StockIn gets the "add" texts; any other direction gets the withdrawal texts for the
    // quantity label and the list caption.
    const bool in = m_direction == StockDirection::StockIn;
    setWindowTitle(captionOf(m_direction));

    GroupBox_WuPin = new QGroupBox(QStringLiteral("物品信息"), this);
    GroupBox_WuPin->setObjectName(QStringLiteral("GroupBox_WuPin"));
    LabeledEdit_BianHao = makeEdit(GroupBox_WuPin, "LabeledEdit_BianHao", false);
    LabeledEdit_Name = makeEdit(GroupBox_WuPin, "LabeledEdit_Name", true);
    LabeledEdit_YuanShuLiang = makeEdit(GroupBox_WuPin, "LabeledEdit_YuanShuLiang", true);
    LabeledEdit_ShuLiang = makeEdit(GroupBox_WuPin, "LabeledEdit_ShuLiang", false);
    NumberKeyFilter::install(LabeledEdit_ShuLiang);
    LabeledEdit_XinShuLiang = makeEdit(GroupBox_WuPin, "LabeledEdit_XinShuLiang", true);
    Label_ShuLiang = new QLabel(in ? QStringLiteral("输入要添加的物品数量：") : QStringLiteral("输入要撤走的物品数量："),
                                GroupBox_WuPin);
    Label_ShuLiang->setObjectName(QStringLiteral("Label_ShuLiang"));
    Label_DanWei = new QLabel(GroupBox_WuPin);
    Label_DanWei->setObjectName(QStringLiteral("Label_DanWei"));
    Label_DanWei->setMinimumWidth(28);

    auto *form = new QGridLayout(GroupBox_WuPin);
    form->setContentsMargins(12, 14, 12, 12);
    form->setVerticalSpacing(4);
    int row = 0;
    // Each field takes three grid rows: the label across both columns, then the field with an
    // optional suffix (the unit label) in column 1, then a 6-pixel spacer. For example, the first
    // call uses rows 0, 1 and 2 and leaves row at 3 for the next field.
    auto addField = [&](QWidget *label, QWidget *field, QWidget *suffix = nullptr) {
        form->addWidget(label, row++, 0, 1, 2);
        form->addWidget(field, row, 0);
        if (suffix)
            form->addWidget(suffix, row, 1);
        ++row;
        form->setRowMinimumHeight(row++, 6);
    };
    addField(new QLabel(QStringLiteral("物品编号：（输入编号后回车）"), GroupBox_WuPin), LabeledEdit_BianHao);
    addField(new QLabel(QStringLiteral("物品名称："), GroupBox_WuPin), LabeledEdit_Name);
    addField(new QLabel(QStringLiteral("原物品数量："), GroupBox_WuPin), LabeledEdit_YuanShuLiang);
    addField(Label_ShuLiang, LabeledEdit_ShuLiang, Label_DanWei);
    addField(new QLabel(QStringLiteral("修改后的的物品数量："), GroupBox_WuPin), LabeledEdit_XinShuLiang);
    form->setColumnStretch(0, 1);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    QHBoxLayout *buttons = buttonRow({BitBtn_OK, BitBtn_Close});
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_EditWuPinCount::BitBtn_OKClick);
    // Ends the dialog with the template's ResultClose code rather than through reject().
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });

    GroupBox_List = new QGroupBox(in ? QStringLiteral("本次已完成上货的物品列表") : QStringLiteral("本次已完成撤货物品列表"),
                                  this);
    GroupBox_List->setObjectName(QStringLiteral("GroupBox_List"));
    ListView_List = new QTreeWidget(GroupBox_List);
    ListView_List->setObjectName(QStringLiteral("ListView_List"));
    ListView_List->setRootIsDecorated(false);
    ListView_List->setAlternatingRowColors(true);
    ListView_List->setFocusPolicy(Qt::ClickFocus);
    ListView_List->setHeaderLabels({QStringLiteral("物品名称"), QStringLiteral("编号"), QStringLiteral("数量"),
                                    QStringLiteral("库存")});
    ListView_List->header()->setStretchLastSection(false);
    ListView_List->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        ListView_List->setColumnWidth(column, column == 1 ? 96 : 56);
    // The list's context menu shows its actions; "清空列表" empties only the visible list and touches
    // no stored data.
    ListView_List->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *clearList = new QAction(QStringLiteral("清空列表"), ListView_List);
    clearList->setObjectName(QStringLiteral("MenuItem_ClearList"));
    connect(clearList, &QAction::triggered, ListView_List, &QTreeWidget::clear);
    ListView_List->addAction(clearList);
    auto *listLayout = new QVBoxLayout(GroupBox_List);
    listLayout->setContentsMargins(8, 12, 8, 8);
    listLayout->addWidget(ListView_List);

    auto *left = new QVBoxLayout;
    left->addWidget(GroupBox_WuPin);
    left->addStretch();
    left->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);
    layout->addLayout(left, 0);
    layout->addWidget(GroupBox_List, 1);
    GroupBox_WuPin->setFixedWidth(250);
    resize(660, 360);

    // The Tab chain is code → quantity → OK → Close, so after a lookup the user can type a
    // quantity and confirm with the keyboard alone.
    setTabOrder(LabeledEdit_BianHao, LabeledEdit_ShuLiang);
    setTabOrder(LabeledEdit_ShuLiang, BitBtn_OK);
    setTabOrder(BitBtn_OK, BitBtn_Close);
}

// Puts the code into the field but leaves m_code and m_price unset. The first show then looks the
// code up, and until a lookup succeeds BitBtn_OKClick sends goodsId -1.
void TForm_EditWuPinCount::setGoods(qint64 id, const QString &Name, double ShuLiang, const QString &DanWei,
                                    const QString &BianHao)
{
    m_id = id;
    m_name = Name;
    m_unit = DanWei;
    LabeledEdit_YuanShuLiang->setText(FormatNumber(ShuLiang));
    LabeledEdit_BianHao->setText(BianHao);
}

void TForm_EditWuPinCount::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // m_started limits this to the first show, so a later re-show neither repeats the lookup nor
    // moves the focus.
    if (m_started)
        return;
    m_started = true;
    if (!LabeledEdit_BianHao->text().isEmpty()) {
        LookUpCode();
        LabeledEdit_ShuLiang->setFocus();
    } else {
        LabeledEdit_BianHao->setFocus();
    }
}

// With select true the whole code is selected, so the next code typed replaces it.
void TForm_EditWuPinCount::focusCode(bool select)
{
    LabeledEdit_BianHao->setFocus();
    if (select)
        LabeledEdit_BianHao->selectAll();
}

void TForm_EditWuPinCount::LookUpCode()
{
    StockLookup found;
    // A database error is shown and leaves the remembered goods item and the fields as they were.
    try {
        found = StockMoves::lookup(LabeledEdit_BianHao->text());
    } catch (const DbError &error) {
        ShowMsg(error.text());
        return;
    }
    if (!found.found) {
        // The goods item looked up before stays the one a booking would use.
        ShowMsg(found.message);
        // The code is selected only when the field holds non-blank text; an empty field just gets
        // the focus.
        focusCode(!LabeledEdit_BianHao->text().trimmed().isEmpty());
        return;
    }
    // A successful lookup replaces all five remembered values together, so a later booking never
    // mixes two goods items.
    m_id = found.goods.ID;
    m_code = found.goods.BianHao;
    m_name = found.goods.Name;
    m_unit = found.goods.DanWei;
    m_price = found.goods.DanJia;
    LabeledEdit_Name->setText(m_name);
    Label_DanWei->setText(m_unit);
    LabeledEdit_YuanShuLiang->setText(FormatNumber(found.goods.ShuLiang));
    // The new-quantity field starts equal to the current stock.
    LabeledEdit_XinShuLiang->setText(FormatNumber(found.goods.ShuLiang));
}

// The request mixes values remembered from the last lookup (id, code, price) with what the form
// shows (code text, name, unit label, shown stock, typed quantity). StockMoves::book decides from
// them whether to book, refuse or fail.
void TForm_EditWuPinCount::BitBtn_OKClick()
{
    StockMoveRequest request;
    request.direction = m_direction;
    request.goodsId = m_id;
    request.lookedUpCode = m_code;
    request.codeText = LabeledEdit_BianHao->text();
    request.name = LabeledEdit_Name->text();
    request.unit = Label_DanWei->text();
    request.price = m_price;
    request.shownStock = LabeledEdit_YuanShuLiang->text();
    request.quantityText = LabeledEdit_ShuLiang->text();
    // A goods item passed in by the opener counts once its code was looked up.
    if (m_code.isEmpty())
        request.goodsId = -1;

    const StockMoveResult result = StockMoves::book(request);
    switch (result.outcome) {
    case StockMoveResult::Outcome::Refused:
        ShowMsg(result.message);
        if (result.focus == StockMoveResult::Focus::Quantity)
            LabeledEdit_ShuLiang->setFocus();
        else
            focusCode(result.message != QStringLiteral("请输入编号后回车！"));
        return;
    case StockMoveResult::Outcome::Failed:
        // A failure is only logged; the form keeps its content.
        qCWarning(lcStock).noquote() << "stock move rolled back:" << result.error;
        return;
    case StockMoveResult::Outcome::Booked:
        break;
    }
    // The list line below uses request values captured before this refresh and the stock after
    // booking from result.newStock.
    emit AppEvents::instance()->refreshShangPin();
    // Looking the item up again shows the booked stock as the new original quantity.
    LookUpCode();
    auto *line = new QTreeWidgetItem(ListView_List, {request.name, request.codeText, request.quantityText,
                                                     FormatNumber(result.newStock)});
    ListView_List->scrollToItem(line);
    LabeledEdit_ShuLiang->clear();
    focusCode(true);
}

bool TForm_EditWuPinCount::eventFilter(QObject *watched, QEvent *event)
{
    // Only a plain Return or Enter is consumed; a keypad Enter counts as plain because
    // KeypadModifier is masked out. Other keys pass to the template's filter.
    if (watched == LabeledEdit_BianHao && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            LookUpCode();
            // Focus moves to the quantity only when the remembered code equals the typed text, as
            // after a successful lookup, and the code field still holds the focus. A failed
            // lookup's message and focusCode leave the user on the code field.
            if (m_code == LabeledEdit_BianHao->text() && LabeledEdit_BianHao->hasFocus())
                LabeledEdit_ShuLiang->setFocus();
            // Returning true stops the key here, so it never reaches the field or the dialog's
            // button handling.
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}

TForm_EditWuPinCount *OpenQuickStockDialog(StockDirection direction, QWidget *owner)
{
    const QString caption = TForm_EditWuPinCount::captionOf(direction);
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // Any visible top-level window with this caption blocks a second dialog, including a modal one
    // opened from the catalogue.
    for (const QWidget *window : windows) {
        if (window->isVisible() && window->windowTitle() == caption)
            return nullptr;
    }
    auto *dialog = new TForm_EditWuPinCount(direction, owner);
    // The dialog deletes itself when closed, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
