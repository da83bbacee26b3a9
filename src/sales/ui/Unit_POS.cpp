/*
 * The counter window. The cashier scans or types codes, or taps goods buttons, to fill the current
 * ticket, then checks it out, holds it, recalls one or cancels it. Goods go from the code box, the
 * search list or a button through AddGoods to CounterTicket (m_ticket), which stores the lines;
 * BasketModel mirrors them in the basket list and updateFooter shows the count and total. Optional
 * features such as checkout, drawer, member, settings and handover come through the static Hooks,
 * and their buttons are disabled when the hook is missing. PosSettings chooses a keyboard or touch
 * layout, and applyLayout moves the code box and buttons between the two.
 */
#include "Unit_POS.h"

#include "AppGlobals.h"
#include "BasketModel.h"
#include "Clock.h"
#include "CounterSearch.h"
#include "Database.h"
#include "GridLayout.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "PosSettings.h"
#include "ProgramControl.h"
#include "Sound.h"
#include "UiStyle.h"
#include "Unit_GuaZhangList.h"
#include "Unit_Login.h"
#include "Unit_Main.h"
#include "Unit_TeShuYaoQiu.h"
#include "Utils.h"
#include "WorkstationNames.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// ---- search list ----------------------------------------------------------------

class SearchListModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replacing the rows resets the model, which clears the view's selection; updateSearch selects
    // row 0 again afterwards.
    void setRows(QList<GoodsItem> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QList<GoodsItem> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    // There are three columns: name, number and unit price.
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const GoodsItem &goods = m_rows.at(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0: return goods.Name;
            case 1: return goods.BianHao;
            // The unit price is shown in the shop's money format and right-aligned below.
            case 2: return goods.DanJia.text(App().MoneyFormat);
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *const titles[] = {"商品名称", "编号", "单价"};
        return section >= 0 && section < 3 ? QString::fromUtf8(titles[section]) : QVariant();
    }

private:
    QList<GoodsItem> m_rows;
};

namespace {

// Cell editors of the basket: a numeric value is checked when it is committed;
// a refused value keeps the editor open. The serving staff column offers the users.
class BasketDelegate : public QStyledItemDelegate
{
public:
    // users fills the serving-staff combo. The list is read once, when the window builds its
    // widgets.
    BasketDelegate(QStringList users, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_users(std::move(users))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // DaoGou is edited with a combo of the user names instead of free text.
        if (index.column() == BasketModel::DaoGou) {
            auto *combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("Editor_DaoGou"));
            combo->addItems(m_users);
            return combo;
        }
        // Every other column gets the default editor. When it is a line edit it is named Editor_
        // followed by its field; otherwise the cast gives null and no name is set.
        auto *editor = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (editor)
            editor->setObjectName(QStringLiteral("Editor_") + BasketModel::fieldOf(index.column()));
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setCurrentText(index.data(Qt::EditRole).toString());
            // The popup is opened from the event loop, after the view has placed and shown the
            // editor.
            QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
            return;
        }
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // The cell's digits, written again in the shop's format; empty gives "0".
            const QString digits = DigitsOnly(index.data(Qt::EditRole).toString());
            line->setText(digits.isEmpty() ? QStringLiteral("0") : FormatNumber(digits.toDouble()));
            // The whole text is selected so that typing replaces the old value.
            line->selectAll();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // The chosen name is written as EditRole, and BasketModel::setData passes it on to the
            // ticket.
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    // The filter sees the editor's keys before the line edit does. Return, Enter, Tab and Backtab
    // are consumed here: a valid value is committed and the editor is closed with NoHint, so the
    // view does not move to another cell.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(object);
        if (line && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                const CounterTicket::EditResult check = CounterTicket::CheckNumericText(line->text());
                if (!check.ok) {
                    ShowMsgIcon(check.message, check.picture);
                    line->setFocus();
                    line->selectAll();
                    return true;   // the editor stays open
                }
                // commitData reaches setModelData and then BasketModel::setData, where the ticket
                // can still refuse the value; that refusal is shown through the model's refused
                // signal.
                emit commitData(line);
                emit closeEditor(line, QAbstractItemDelegate::NoHint);
                return true;
            }
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                // Moving to another row posts the line: a refused value keeps the editor open.
                const CounterTicket::EditResult check = CounterTicket::CheckNumericText(line->text());
                if (!check.ok) {
                    ShowMsgIcon(check.message, check.picture);
                    line->setFocus();
                    line->selectAll();
                    return true;
                }
                // A valid value lets the arrow key through to the view's own handling.
                return false;
            }
            if (key == Qt::Key_Escape) {
                emit closeEditor(line, QAbstractItemDelegate::RevertModelCache);
                return false;      // the window leaves the edit mode too
            }
        }
        // Returning here, before the base class, keeps the base class's commit on focus loss from
        // running.
        if (line && event->type() == QEvent::FocusOut) {
            // Leaving the cell some other way discards the typing.
            return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QStringList m_users;
};

// dayOfWeek() gives 1 for Monday through 7 for Sunday, and % 7 turns Sunday into 0 to match the
// array. For example, 7 % 7 = 0 gives 星期天 and 3 gives 星期三.
QString weekdayName(const QDate &date)
{
    static const char *const names[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    return QString::fromUtf8(names[date.dayOfWeek() % 7]);
}

// Each goods button has a fixed size in pixels. layoutGoodsButtons flows the buttons left to right
// with GoodsButtonGap between them.
constexpr int GoodsButtonWidth = 96;
constexpr int GoodsButtonHeight = 64;
constexpr int GoodsButtonGap = 5;
// A tab holds at most this many buttons; beyond it the code box finds the goods.
constexpr int MaxButtonsPerTab = 600;

} // namespace

// ---- window ----------------------------------------------------------------------

TForm_POS::Hooks &TForm_POS::hooks()
{
    // A single set of hooks serves every counter window, and the program fills it before a window
    // opens.
    static Hooks all;
    return all;
}

// The models must exist before buildUi hands them to the views, and ReadSettings needs the title
// label that buildUi creates. The clock ticks every second and once at once so the date shows
// immediately. The search timer is a 120 ms single shot that each keystroke restarts, so the
// search runs only when typing pauses.
TForm_POS::TForm_POS(QWidget *parent)
    : QDialog(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form_POS"));
    setWindowTitle(QStringLiteral("销售收银"));
    setFont(ProgramFont());
    m_basket = new BasketModel(&m_ticket, this);
    m_search = new SearchListModel(this);
    buildUi();
    ReadSettings();

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TForm_POS::tick);
    m_clock->start();
    tick();

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(120);
    connect(m_searchTimer, &QTimer::timeout, this, &TForm_POS::updateSearch);
}

TForm_POS::~TForm_POS()
{
    // Panel sizes and the basket's column layout are saved when the window is destroyed.
    saveGeometrySettings();
}

// Every widget is built once here. Which panel holds the code box and the buttons is decided later
// by applyLayout.
void TForm_POS::buildUi()
{
    setStyleSheet(QStringLiteral(
        "TForm_POS { background: #f3f5f8; }"
        "#Panel_Top { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2c6fbd, stop:1 #1d4f8f); }"
        "#Panel_Top QLabel { color: white; }"
        "#Label_Title { font-size: 24px; font-weight: bold; }"
        "#Label_Info { font-size: 15px; }"
        "#Label_Date { font-size: 15px; }"
        "QTableView { background: white; gridline-color: #dde3ea; selection-background-color: #2f7fd8; font-size: 16px; }"
        "QHeaderView::section { background: #e6edf6; border: none; border-right: 1px solid #cfd8e3; padding: 4px; "
        "  font-size: 14px; }"
        "#Panel_Footer { background: #e6edf6; }"
        "#Label_FooterCount, #Label_FooterSum { font-size: 18px; font-weight: bold; color: #1d4f8f; padding: 4px 8px; }"
        "#Label_FooterSum { color: #c0392b; font-size: 22px; }"
        "#Label_Summary { font-size: 14px; color: #34495e; padding: 4px 8px; background: #fffbe6; "
        "  border: 1px solid #f0e2a8; }"
        "#Panel_Bottom QLabel { color: #5d6d7e; padding: 2px 8px; }"
        "#LabeledEdit_Num { font-size: 22px; padding: 6px; border: 2px solid #2f7fd8; border-radius: 4px; }"
        "#Panel_AnNiu QPushButton { font-size: 16px; min-height: 44px; border: 1px solid #9db3cf; border-radius: 5px; "
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e3ebf5); }"
        "#Panel_AnNiu QPushButton:pressed { background: #cfdff2; }"
        "#Panel_AnNiu #BitBtn_JieZhang { color: white; font-weight: bold; border-color: #1f8a4c; "
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3cb371, stop:1 #248f55); }"
        "#PageControl_ShangPin QPushButton { font-size: 14px; border: 1px solid #b9c8da; border-radius: 6px; "
        "  background: white; }"
        "#PageControl_ShangPin QPushButton:checked { background: #ffe9a8; border-color: #e0b84a; }"
        "QTabBar::tab { padding: 8px 14px; font-size: 14px; }"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel_Top = new QFrame(this);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
    Panel_Top->setFixedHeight(56);
    auto *top = new QHBoxLayout(Panel_Top);
    top->setContentsMargins(14, 4, 14, 4);
    Label_Title = new QLabel(Panel_Top);
    Label_Title->setObjectName(QStringLiteral("Label_Title"));
    Label_Info = new QLabel(Panel_Top);
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    Label_Date = new QLabel(Panel_Top);
    Label_Date->setObjectName(QStringLiteral("Label_Date"));
    top->addWidget(Label_Title);
    top->addSpacing(30);
    top->addWidget(Label_Info);
    top->addStretch();
    top->addWidget(Label_Date);
    root->addWidget(Panel_Top);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(8, 8, 8, 4);
    middle->setSpacing(8);
    root->addLayout(middle, 1);

    // Left: basket, its footer, the last sale, and (keyboard layout) the entry panel.
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    DBGridEh_list = new QTableView(this);
    DBGridEh_list->setObjectName(QStringLiteral("DBGridEh_list"));
    DBGridEh_list->setModel(m_basket);
    DBGridEh_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells never open on a click or on typing; editing starts only from EditBasketColumn (F6–F9).
    DBGridEh_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_list->verticalHeader()->setDefaultSectionSize(34);
    DBGridEh_list->verticalHeader()->hide();
    DBGridEh_list->horizontalHeader()->setStretchLastSection(true);
    DBGridEh_list->setAlternatingRowColors(true);
    for (int column = 0; column < BasketModel::ColumnCount; ++column) {
        // Default widths in Column order. They also seed m_wantedWidths, the widths that
        // fitBasketColumns aims for.
        static const int widths[] = {200, 90, 70, 70, 100, 90, 120};
        DBGridEh_list->setColumnWidth(column, widths[column]);
        m_wantedWidths << widths[column];
    }
    connect(DBGridEh_list->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                QHeaderView *header = DBGridEh_list->horizontalHeader();
                // Only a resize made by the user becomes the wanted width. Resizes made by
                // fitBasketColumns, and those of the stretched last column, are ignored, so a
                // small window does not overwrite the user's widths.
                const bool stretched = header->stretchLastSection()
                                       && header->visualIndex(column) == header->count() - 1;
                if (!m_fittingColumns && !stretched && column < m_wantedWidths.size() && size > 0)
                    m_wantedWidths[column] = size;
            });
    QStringList users;
    // If the users cannot be read, the serving-staff combo is simply empty and the window still
    // opens.
    try {
        SqlQuery query = Exec(QStringLiteral("select Name from Users order by ID"));
        while (query.next())
            users << query.value(0).toString();
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "loading the serving staff:" << error.text();
    }
    DBGridEh_list->setItemDelegate(new BasketDelegate(users, DBGridEh_list));
    // The window filters the basket's keys and focus changes, and the resizes of its viewport.
    DBGridEh_list->installEventFilter(this);
    DBGridEh_list->viewport()->installEventFilter(this);
    connect(m_basket, &BasketModel::refused, this, [](const QString &message, int picture) {
        ShowMsgIcon(message, picture);
    });
    // An edit has already brought the ticket's total up to date.
    connect(m_basket, &BasketModel::edited, this, &TForm_POS::updateFooter);
    // A single click on a row's KouWei cell opens the special-requirements dialog for that row.
    connect(DBGridEh_list, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == BasketModel::KouWei)
            ChooseRequirements(index.row());
    });
    left->addWidget(DBGridEh_list, 1);

    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("Panel_Footer"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    Label_FooterCount = new QLabel(footer);
    Label_FooterCount->setObjectName(QStringLiteral("Label_FooterCount"));
    Label_FooterSum = new QLabel(footer);
    Label_FooterSum->setObjectName(QStringLiteral("Label_FooterSum"));
    footerLayout->addWidget(Label_FooterCount);
    footerLayout->addStretch();
    footerLayout->addWidget(Label_FooterSum);
    left->addWidget(footer);

    Label_Summary = new QLabel(this);
    Label_Summary->setObjectName(QStringLiteral("Label_Summary"));
    Label_Summary->setWordWrap(true);
    left->addSpacing(6);
    left->addWidget(Label_Summary);

    Panel_ListBottom = new QFrame(this);
    Panel_ListBottom->setObjectName(QStringLiteral("Panel_ListBottom"));
    auto *listBottom = new QHBoxLayout(Panel_ListBottom);
    listBottom->setContentsMargins(0, 6, 0, 0);
    left->addWidget(Panel_ListBottom);
    middle->addLayout(left, 1);

    // Right (touch layout): goods tabs above the operation area.
    Panel_ShangPin = new QFrame(this);
    Panel_ShangPin->setObjectName(QStringLiteral("Panel_ShangPin"));
    auto *right = new QVBoxLayout(Panel_ShangPin);
    right->setContentsMargins(0, 0, 0, 0);
    PageControl_ShangPin = new QTabWidget(Panel_ShangPin);
    PageControl_ShangPin->setObjectName(QStringLiteral("PageControl_ShangPin"));
    PageControl_ShangPin->setUsesScrollButtons(true);
    // Switching to a tab builds its buttons the first time it is shown.
    connect(PageControl_ShangPin, &QTabWidget::currentChanged, this, &TForm_POS::fillCategoryTab);
    right->addWidget(PageControl_ShangPin, 1);
    Panel_CaoZuo = new QFrame(Panel_ShangPin);
    Panel_CaoZuo->setObjectName(QStringLiteral("Panel_CaoZuo"));
    auto *caoZuo = new QVBoxLayout(Panel_CaoZuo);
    caoZuo->setContentsMargins(0, 6, 0, 0);
    right->addWidget(Panel_CaoZuo);
    middle->addWidget(Panel_ShangPin);

    // The code entry box and the button panel move between the two layouts.
    Panel_Entry = new QFrame(this);
    Panel_Entry->setObjectName(QStringLiteral("Panel_Entry"));
    auto *entry = new QVBoxLayout(Panel_Entry);
    entry->setContentsMargins(0, 0, 0, 0);
    auto *entryCaption = new QLabel(QStringLiteral("条码/编号"), Panel_Entry);
    entry->addWidget(entryCaption);
    LabeledEdit_Num = new QLineEdit(Panel_Entry);
    LabeledEdit_Num->setObjectName(QStringLiteral("LabeledEdit_Num"));
    LabeledEdit_Num->setPlaceholderText(QStringLiteral("扫描条码、输入编号或拼音首字母"));
    LabeledEdit_Num->installEventFilter(this);
    entry->addWidget(LabeledEdit_Num);
    entry->addStretch();
    // textEdited fires only for typing, not for setText. With search-as-you-type off the list is
    // hidden; otherwise each keystroke restarts the timer.
    connect(LabeledEdit_Num, &QLineEdit::textEdited, this, [this] {
        if (!m_queryOnChange) {
            showSearchList(false);
            return;
        }
        m_searchTimer->start();
    });

    Panel_AnNiu = new QFrame(this);
    Panel_AnNiu->setObjectName(QStringLiteral("Panel_AnNiu"));
    auto *grid = new QGridLayout(Panel_AnNiu);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    // Each button is a name, a caption and an action. Its position in this table sets its place in
    // the four-column grid.
    const struct
    {
        const char *name;
        const char *text;
        std::function<void()> action;
    } buttons[] = {
        {"BitBtn_JieZhang", "结账(Enter)", [this] { Checkout(); }},
        {"BitBtn_GuaDan", "挂单(F2)", [this] { HoldTicket(); }},
        {"BitBtn_QuDan", "取单(F3)", [this] { RecallTicket(); }},
        {"BitBtn_QuXiao", "取消(F4)", [this] { CancelSale(); }},
        {"BitBtn_Delete", "删除(Del)", [this] { DeleteCurrentLine(); }},
        {"BitBtn_QianXiang", "开钱箱", [this] {
             if (hooks().drawer)
                 hooks().drawer(this);
         }},
        {"BitBtn_HuiYuan", "会员积分", [this] { MemberButton(); }},
        {"BitBtn_Query", "查询", [this] {
             if (hooks().query)
                 hooks().query(this);
         }},
        {"BitBtn_Config", "设置", [this] {
             // Settings are read again only when the settings hook reports that something changed.
             if (hooks().settings && hooks().settings(this))
                 ReadSettings();
         }},
        {"BitBtn_JiaoBan", "交班", [this] {
             // When the handover hook returns true, the program is asked to restart.
             if (hooks().handover && hooks().handover(this))
                 RequestProgramRestart();
         }},
        {"BitBtn_Lock", "离开", [this] { LockScreen(this); }},
        {"BitBtn_Close", "关闭(Esc)", [this] { close(); }},
    };
    int position = 0;
    for (const auto &spec : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(spec.text), Panel_AnNiu);
        button->setObjectName(QLatin1String(spec.name));
        button->setFocusPolicy(Qt::NoFocus);   // the code box keeps the keyboard
        connect(button, &QPushButton::clicked, this, spec.action);
        // There are four buttons per row; for example, the sixth button (position 5) goes to row
        // 1, column 1.
        grid->addWidget(button, position / 4, position % 4);
        m_buttons << button;
        ++position;
    }

    auto *bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 2, 6, 2);
    Label_Version = new QLabel(bottom);
    Label_Version->setObjectName(QStringLiteral("Label_Version"));
    Label_BottomInfo = new QLabel(bottom);
    Label_BottomInfo->setObjectName(QStringLiteral("Label_BottomInfo"));
    bottomLayout->addWidget(Label_Version);
    bottomLayout->addStretch();
    bottomLayout->addWidget(Label_BottomInfo);
    root->addWidget(bottom);

    // The search list is a child of the window but sits in no layout, so it floats over the other
    // widgets wherever placeSearchList puts it.
    DBGridEh_Search = new QTableView(this);
    DBGridEh_Search->setObjectName(QStringLiteral("DBGridEh_Search"));
    DBGridEh_Search->setModel(m_search);
    DBGridEh_Search->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_Search->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh_Search->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_Search->verticalHeader()->hide();
    DBGridEh_Search->horizontalHeader()->setStretchLastSection(true);
    DBGridEh_Search->setStyleSheet(QStringLiteral("QTableView { border: 2px solid #2f7fd8; }"));
    DBGridEh_Search->installEventFilter(this);
    DBGridEh_Search->hide();
    connect(DBGridEh_Search, &QTableView::doubleClicked, this, [this] { addFromSearchList(); });

    // The store shown is WorkstationNames::OwnName, read once when the window is built.
    Label_Version->setText(App().SystemTitle + QLatin1String(SchemaVersionText) + QStringLiteral("  门店号：")
                           + WorkstationNames::OwnName() + QStringLiteral("  操作员：") + App().CurrentUser.UserName
                           + QStringLiteral("  |  "));
}

// Copies PosSettings into the window's flags. It runs at construction and again after the settings
// dialog reports a change.
void TForm_POS::ReadSettings()
{
    const PosSettings settings = PosSettings::Load();
    m_queryOnChange = settings.QueryOnChange;
    m_keySound = settings.AnJianShengYin;
    m_display = settings.KeXian;
    // Each read with the customer display on initialises the display again.
    if (m_display)
        MyDataModule()->InitCustomerDisplay();
    App().FeedLines = settings.FeedLines();
    m_fullScreen = settings.QuanPing;
    m_topTitle = settings.TopTitle();
    m_touch = settings.ChuMoPing;
    // The frame belongs to the opening: changing the flags of the shown modal window
    // would hide it and end its exec(). A new value takes effect at the next opening.
    if (!isVisible())
        setWindowFlag(Qt::FramelessWindowHint, m_fullScreen);
    Label_Title->setText(m_topTitle);
    setWindowTitle(m_topTitle);
    // The layout is applied here only on a later read while the window is open. The first read
    // happens before the window is shown, and showEvent applies the layout then.
    if (m_settingsRead && isVisible()) {
        applyLayout();
        m_fullScreen ? showFullScreen() : showMaximized();
    }
    m_settingsRead = true;
}

// Puts Panel_Entry and Panel_AnNiu into the touch layout's operation panel or the keyboard
// layout's list bottom, with panel sizes saved for that layout. Both layouts are emptied first, so
// the two panels end up in exactly one of them.
void TForm_POS::applyLayout()
{
    const PosPanelSizes sizes = PosPanelSizes::Load(m_touch);
    auto *caoZuo = static_cast<QVBoxLayout *>(Panel_CaoZuo->layout());
    auto *listBottom = static_cast<QHBoxLayout *>(Panel_ListBottom->layout());
    caoZuo->removeWidget(Panel_Entry);
    caoZuo->removeWidget(Panel_AnNiu);
    listBottom->removeWidget(Panel_Entry);
    listBottom->removeWidget(Panel_AnNiu);
    if (m_touch) {
        Panel_ShangPin->setFixedWidth(sizes.ShangPinWidth);
        Panel_CaoZuo->setFixedHeight(sizes.CaoZuoHeight);
        // The two panels are reparented into the operation panel, below the goods tabs.
        Panel_Entry->setParent(Panel_CaoZuo);
        Panel_AnNiu->setParent(Panel_CaoZuo);
        caoZuo->addWidget(Panel_Entry);
        caoZuo->addWidget(Panel_AnNiu, 1);
        Panel_Entry->setFixedHeight(70);
        // Width limits left from the keyboard layout are undone, since it fixes the buttons'
        // width.
        Panel_AnNiu->setMinimumWidth(0);
        Panel_AnNiu->setMaximumWidth(QWIDGETSIZE_MAX);
        Panel_ShangPin->show();
        Panel_ListBottom->hide();
        // The goods tabs are rebuilt from FenLei each time the touch layout is applied.
        LoadCategoryTabs();
    } else {
        Panel_ListBottom->setFixedHeight(sizes.ListBottomHeight);
        Panel_Entry->setParent(Panel_ListBottom);
        Panel_AnNiu->setParent(Panel_ListBottom);
        listBottom->addWidget(Panel_Entry, 1);
        listBottom->addWidget(Panel_AnNiu);
        Panel_Entry->setMinimumHeight(0);
        // The touch layout's fixed height of the entry panel is undone here.
        Panel_Entry->setMaximumHeight(QWIDGETSIZE_MAX);
        Panel_AnNiu->setFixedWidth(sizes.AnNiuWidth);
        Panel_ShangPin->hide();
        Panel_ListBottom->show();
    }
    // Reparenting hides a widget, so both panels are shown again here.
    Panel_Entry->show();
    Panel_AnNiu->show();
}

void TForm_POS::saveGeometrySettings()
{
    TMyDataModule *dm = MyDataModule();
    // Nothing is saved without the data module or before settings were read, so sizes of widgets
    // that were never laid out do not replace the saved ones.
    if (!dm || !m_settingsRead)
        return;
    PosPanelSizes sizes;
    sizes.ShangPinWidth = Panel_ShangPin->width();
    sizes.CaoZuoHeight = Panel_CaoZuo->height();
    sizes.AnNiuWidth = Panel_AnNiu->width();
    sizes.ListBottomHeight = Panel_ListBottom->height();
    // Panel sizes are stored separately for the touch and the keyboard layout, keyed by m_touch.
    sizes.Save(m_touch);
    SaveGridLayout(DBGridEh_list, basketFields(), basketLayoutSection());
}

void TForm_POS::fitBasketColumns()
{
    // Columns wider than the list shrink in proportion, so that a small screen
    // (1024 x 768) shows every column without a horizontal scroll bar; a wider
    // list keeps the widths and the last column takes the rest.
    // The widths asked for (defaults, the restored layout, the user's dragging) are
    // kept apart from the shown ones, so a list that grows again gets them back.
    QHeaderView *header = DBGridEh_list->horizontalHeader();
    const int available = DBGridEh_list->viewport()->width();
    QList<int> shown;
    int total = 0;
    // Columns are walked in visual order, so the column that takes the remainder is the one shown
    // last.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column) && column < m_wantedWidths.size()) {
            shown << column;
            total += m_wantedWidths.at(column);
        }
    }
    if (shown.isEmpty() || available <= 0 || total <= 0)
        return;
    constexpr int MinimumWidth = 36;
    // m_fittingColumns makes the sectionResized handler ignore these resizes, so the wanted widths
    // survive.
    m_fittingColumns = true;
    int used = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const int wanted = m_wantedWidths.at(shown.at(i));
        int width = wanted;
        // Only when the wanted total is wider than the list are columns scaled, each to at least
        // 36 px. For example, with the defaults (total 740) and a 592 px viewport the first six
        // become 160, 72, 56, 56, 80 and 72, and the last gets 592 − 496 = 96, taking any rounding
        // loss.
        if (total > available)
            width = qMax(MinimumWidth, i + 1 < shown.size() ? wanted * available / total : available - used);
        header->resizeSection(shown.at(i), width);
        used += width;
    }
    m_fittingColumns = false;
}

// These are the field names in column order, used as the keys for saving and restoring the grid
// layout.
QStringList TForm_POS::basketFields()
{
    QStringList fields;
    for (int column = 0; column < BasketModel::ColumnCount; ++column)
        fields << BasketModel::fieldOf(column);
    return fields;
}

QString TForm_POS::basketLayoutSection() const
{
    // For example, this gives Form_POS_DBGridEh_list.
    return objectName() + QLatin1Char('_') + DBGridEh_list->objectName();
}

void TForm_POS::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The property marks the first showing, and later show events skip this setup.
    if (property("opened").toBool())
        return;
    setProperty("opened", true);
    // The restored widths pass through sectionResized into m_wantedWidths, so the fitting starts
    // from them.
    RestoreGridLayout(DBGridEh_list, basketFields(), basketLayoutSection());
    fitBasketColumns();
    // EndTicketView clears the ticket state first. ResumeOpenTicket then picks up a ticket left
    // open earlier; closeEvent leaves one open when it still has lines.
    EndTicketView();
    try {
        m_ticket.ResumeOpenTicket();
        if (!m_ticket.CurrentSellNum.isEmpty()) {
            Label_Info->setText(QStringLiteral("当前单号：") + m_ticket.CurrentSellNum);
            // The resumed sale's member card is read back so member actions carry on with it.
            m_cardNumber = ScalarValue(QStringLiteral("select HuiYuanKaHao from Sell where SellNum = :S"),
                                       {{QStringLiteral("S"), m_ticket.CurrentSellNum}})
                               .toString();
            m_ticket.RememberMember(m_cardNumber);
        }
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
    RefreshBasket();
    // The layout needs the settings read and the tabs loaded, so it is applied here, on the first
    // showing.
    applyLayout();
    // Buttons of windows this installation does not have stay hidden.
    const std::pair<const char *, bool> wired[] = {
        {"BitBtn_HuiYuan", bool(hooks().member)},   {"BitBtn_Query", bool(hooks().query)},
        {"BitBtn_JiaoBan", bool(hooks().handover)}, {"BitBtn_Config", bool(hooks().settings)},
        {"BitBtn_QianXiang", bool(hooks().drawer)}, {"BitBtn_JieZhang", bool(hooks().checkout)},
    };
    // A button tied to a hook is enabled only when the hook is set. Buttons not in this table keep
    // their state.
    for (const auto &[name, available] : wired) {
        if (auto *button = findChild<QPushButton *>(QLatin1String(name)))
            button->setEnabled(available);
    }
    LabeledEdit_Num->setFocus();
}

void TForm_POS::tick()
{
    // The date label shows date, time and weekday, refreshed every second.
    const QDateTime now = Clock::now();
    Label_Date->setText(DateTimeDisplayText(now) + QStringLiteral("  ") + weekdayName(now.date()));
}

// ---- ticket ----------------------------------------------------------------------

void TForm_POS::EnsureTicket()
{
    // fresh records whether a new sell number is about to be made, so the header label changes
    // only for a new ticket.
    const bool fresh = m_ticket.CurrentSellNum.isEmpty();
    m_ticket.EnsureTicket();
    if (fresh)
        Label_Info->setText(QStringLiteral("当前单号：") + m_ticket.CurrentSellNum);
}

void TForm_POS::AddGoods(const GoodsItem &goods)
{
    CounterTicket::AddResult result;
    bool fresh = false;
    try {
        fresh = m_ticket.CurrentSellNum.isEmpty();
        // When the ticket refuses the goods, its message is shown and the code box keeps what was
        // typed.
        result = m_ticket.AddGoods(goods);
        if (!result.added) {
            ShowMsgIcon(result.refusal, result.picture);
            return;
        }
        if (fresh)
            Label_Info->setText(QStringLiteral("当前单号：") + m_ticket.CurrentSellNum);
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
        return;
    }
    LabeledEdit_Num->clear();
    LabeledEdit_Num->setFocus();
    showSearchList(false);
    // A new ticket reloads the whole basket. Otherwise only the stored line is replaced or
    // appended, and the total is recomputed from the lines in memory.
    if (fresh) {
        RefreshBasket();
    } else {
        // Only the line the unit went to changes; it becomes the current one.
        DBGridEh_list->selectRow(m_basket->lineStored(result.line));
        m_ticket.BasketTotal = CounterTicket::TotalOf(m_basket->lines());
        updateFooter();
    }
    // The customer display gets the new total only when it is turned on and a display hook exists.
    if (m_display && hooks().display)
        hooks().display(50, m_ticket.BasketTotal.text());
}

void TForm_POS::RefreshBasket()
{
    // The current row is kept across the reload and clamped to the new count. For example, row 5
    // becomes row 2 when three lines remain, and no current row gives row 0.
    const int row = DBGridEh_list->currentIndex().row();
    m_basket->reload();
    // The total from the lines just read: no second trip to the database.
    m_ticket.BasketTotal = CounterTicket::TotalOf(m_basket->lines());
    if (m_basket->rowCount() > 0)
        DBGridEh_list->selectRow(qBound(0, row < 0 ? 0 : row, m_basket->rowCount() - 1));
    updateFooter();
}

void TForm_POS::updateFooter()
{
    // The count is the number of lines, not of units.
    Label_FooterCount->setText(QStringLiteral("总计：%1笔").arg(m_basket->rowCount()));
    // In the money format, from the total as the number format shows it (the
    // amount the checkout takes).
    Label_FooterSum->setText(m_ticket.BasketTotal.displayed().text(App().MoneyFormat));
}

QString TForm_POS::summaryText() const
{
    // Empty figures are shown as 0.
    const auto orZero = [](const QString &text) { return text.isEmpty() ? QStringLiteral("0") : text; };
    // The receivable figure is the ticket's BasketTotal, so this must run before the ticket is
    // forgotten; EndTicketView calls it first.
    QString text = QStringLiteral("上笔应收：") + m_ticket.BasketTotal.text() + QStringLiteral("元") + QStringLiteral("  实收：")
                   + orZero(m_last.ShiShouJinE) + QStringLiteral("元") + QStringLiteral("  付款：")
                   + orZero(m_last.KeHuFuKuan) + QStringLiteral("元") + QStringLiteral("  找零：")
                   + orZero(m_last.ZhaoLing) + QStringLiteral("元") + QStringLiteral("  支付方式：")
                   + m_last.ZhiFuShouDuan;
    if (!m_last.HuiYuanKaHao.isEmpty())
        text += QStringLiteral("  会员卡号：") + m_last.HuiYuanKaHao + QStringLiteral("  会员名：") + m_last.HuiYuanName
                + QStringLiteral("  本次积分：") + orZero(m_last.JiFen) + QStringLiteral("分");
    return text;
}

// Ends the view of the current ticket. The summary line is written from m_last and the total that
// is still current; then the last figures, the member and the ticket state are cleared, and the
// basket is reloaded empty. It runs after checkout, hold and cancel, when an empty ticket is
// dropped, and on the first showing.
void TForm_POS::EndTicketView()
{
    Label_Summary->setText(summaryText());
    m_last = {};
    m_cardNumber.clear();
    m_memberName.clear();
    m_ticket.Forget();
    LabeledEdit_Num->clear();
    Label_BottomInfo->clear();
    RefreshBasket();
}

void TForm_POS::SetSellValue(const QString &column, const QString &text)
{
    m_ticket.SetSellValue(column, text);
}

void TForm_POS::Checkout()
{
    // With no ticket yet or no lines, only a message is shown.
    if (m_ticket.CurrentSellNum.isEmpty() || m_ticket.LineCount() == 0) {
        ShowMsg(QString::fromUtf8(EmptyBasketText));
        return;
    }
    if (!hooks().checkout)
        return;
    // The hook runs the payment dialog, and figures.ok is false when that dialog is cancelled.
    const CheckoutFigures figures = hooks().checkout(this, m_ticket.BasketTotal.text(), m_ticket.CurrentSellNum);
    if (figures.ok) {
        // The summary line shows this sale's figures, then the counter starts afresh.
        m_last = figures;
        EndTicketView();
        return;
    }
    try {
        // A cancelled payment keeps the ticket open. UndoPaymentAttachments runs, a database error
        // is shown, and the basket is reloaded either way so the list matches the stored lines.
        m_ticket.UndoPaymentAttachments();
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
    RefreshBasket();
}

void TForm_POS::HoldTicket()
{
    // Failed goes on to EndTicketView just as Held does, so the counter starts afresh either way;
    // only Empty keeps the current view.
    switch (m_ticket.Hold()) {
    case CounterTicket::HoldOutcome::Empty:
        ShowMsg(QString::fromUtf8(EmptyBasketText));
        return;
    case CounterTicket::HoldOutcome::Failed:
        ShowMsg(QStringLiteral("销售挂单失败，已执行回滚！"));
        break;
    case CounterTicket::HoldOutcome::Held:
        break;
    }
    EndTicketView();
}

void TForm_POS::RecallTicket()
{
    bool merge = false;
    // With lines in the basket, a recalled ticket can only be merged into it, and any answer but 6
    // leaves everything as it is. A sell number with no lines is dropped first so the recalled
    // ticket can take its place.
    if (m_ticket.LineCount() > 0) {
        if (AskMsg(QStringLiteral("是否要合并单子？"), 1, 1) != 6)
            return;
        merge = true;
    } else if (!m_ticket.CurrentSellNum.isEmpty()) {
        m_ticket.DropEmptyTicket();
        EndTicketView();
    }
    TForm_GuaZhangList list(this);
    if (list.exec() != TForm_GuaZhangList::ResultOK || list.SellNum().isEmpty())
        return;
    // Without merging, the recalled ticket becomes the current one, so its number and member card
    // are shown and remembered. When merging, the current ticket keeps its own.
    m_ticket.Recall(list.SellNum(), merge);
    if (!merge) {
        Label_Info->setText(QStringLiteral("当前单号：") + m_ticket.CurrentSellNum);
        m_cardNumber = ScalarValue(QStringLiteral("select HuiYuanKaHao from Sell where SellNum = :S"),
                                   {{QStringLiteral("S"), m_ticket.CurrentSellNum}})
                           .toString();
        m_ticket.RememberMember(m_cardNumber);
    }
    RefreshBasket();
}

void TForm_POS::CancelSale()
{
    if (m_ticket.CurrentSellNum.isEmpty())
        return;
    // Any answer but 6 keeps the sale.
    if (MsgBox(QStringLiteral("提示"), QStringLiteral("确定要取消本次销售？"), 1, 1) != 6)
        return;
    if (!m_ticket.CancelSale())
        ShowMsg(QStringLiteral("操作失败！"));
    // The view is cleared even when the cancel failed.
    EndTicketView();
}

void TForm_POS::MemberButton()
{
    if (!hooks().member)
        return;
    // A sell number is made first so the member can be written to the sale.
    EnsureTicket();
    const MemberChoice choice = hooks().member(this, m_cardNumber);
    if (choice.outcome == ChoiceOutcome::Chosen) {
        m_cardNumber = choice.HuiYuanKaHao;
        m_memberName = choice.HuiYuanName;
        SetSellValue(QStringLiteral("HuiYuanKaHao"), m_cardNumber);
    } else if (choice.outcome == ChoiceOutcome::Removed) {
        m_cardNumber.clear();
        m_memberName.clear();
        SetSellValue(QStringLiteral("HuiYuanKaHao"), QString());
    }
    // With the shop's member discount on, the lines follow the member chosen.
    std::optional<double> discount;
    // Only a change of member makes ChooseMember recompute the lines and the total. Unchanged just
    // reads the current member discount for the label.
    if (choice.outcome != ChoiceOutcome::Unchanged) {
        try {
            discount = m_ticket.ChooseMember(m_cardNumber);
        } catch (const DbError &error) {
            ShowMsgIcon(error.text(), 2);
        }
        RefreshBasket();
        if (m_display && hooks().display)
            hooks().display(50, m_ticket.BasketTotal.text());
    } else {
        discount = m_ticket.MemberZheKou();
    }
    QString info;
    if (!m_cardNumber.isEmpty()) {
        info = QStringLiteral("会员：") + m_memberName + QLatin1Char('(') + m_cardNumber + QLatin1Char(')');
        // The discount is shown only when ChooseMember or MemberZheKou gave one; a failed
        // ChooseMember leaves it empty.
        if (discount)
            info += QStringLiteral("  会员折扣：") + FormatNumber(*discount) + QStringLiteral("折");
    }
    Label_BottomInfo->setText(info);
}

// ---- code entry and search ---------------------------------------------------------

void TForm_POS::EnterOnCode()
{
    // The pending search is stopped so it cannot fill the list again after the item is added.
    m_searchTimer->stop();
    const QString text = LabeledEdit_Num->text().trimmed();
    // Enter in an empty code box starts the checkout.
    if (text.isEmpty()) {
        Checkout();
        return;
    }
    // The trimmed text is written back, so the box shows what was looked up.
    LabeledEdit_Num->setText(text);
    try {
        // A scanned or typed code that names a goods item exactly wins over the search list,
        // so a barcode burst always adds the item it names.
        if (const std::optional<GoodsItem> goods = FindGoodsByCode(text)) {
            AddGoods(*goods);
            return;
        }
        // Search as you type: Enter searches at once (the typing delay may not have
        // run out yet) and adds the first match.
        if (m_queryOnChange) {
            updateSearch();
            if (m_search->rowCount() > 0) {
                addFromSearchList();
                return;
            }
        }
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
        return;
    }
    // This is reached when no code matched exactly and search-as-you-type is off or found nothing.
    ShowMsg(QStringLiteral("没有找到该编号的物品！"));
}

void TForm_POS::updateSearch()
{
    if (!m_queryOnChange)
        return;
    // The list is shown even for empty text, just with no rows.
    showSearchList(true);
    const QString text = LabeledEdit_Num->text().trimmed();
    if (text.isEmpty()) {
        m_search->setRows({});
        return;
    }
    try {
        m_search->setRows(SearchCounterGoods(text));
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "goods search:" << error.text();
        m_search->setRows({});
    }
    // The first match is selected so Enter in the list adds it.
    if (m_search->rowCount() > 0)
        DBGridEh_Search->selectRow(0);
}

void TForm_POS::showSearchList(bool shown)
{
    if (shown) {
        placeSearchList();
        DBGridEh_Search->show();
        DBGridEh_Search->raise();
    } else {
        DBGridEh_Search->hide();
    }
}

void TForm_POS::placeSearchList()
{
    // The list hangs right under the code box and is as wide as it.
    const QPoint origin = LabeledEdit_Num->mapTo(this, QPoint(0, LabeledEdit_Num->height()));
    // In the touch layout the list is as tall as the button panel; in the keyboard layout it is
    // the list-bottom panel less two code-box heights. It is never shorter than 160 px: a 200 px
    // panel with a 40 px box gives 120, raised to 160.
    int height = m_touch ? Panel_AnNiu->height() : Panel_ListBottom->height() - 2 * LabeledEdit_Num->height();
    height = qMax(height, 160);
    DBGridEh_Search->setGeometry(origin.x(), origin.y(), LabeledEdit_Num->width(), height);
    DBGridEh_Search->setColumnWidth(0, LabeledEdit_Num->width() / 2);
}

void TForm_POS::addFromSearchList()
{
    const int row = DBGridEh_Search->currentIndex().row();
    if (row < 0 || row >= m_search->rowCount())
        return;
    AddGoods(m_search->rows().at(row));
}

// ---- goods buttons ---------------------------------------------------------------------

void TForm_POS::LoadCategoryTabs()
{
    // Signals are blocked so that removing and inserting tabs does not build buttons for pages
    // along the way.
    PageControl_ShangPin->blockSignals(true);
    while (PageControl_ShangPin->count() > 0) {
        QWidget *page = PageControl_ShangPin->widget(0);
        PageControl_ShangPin->removeTab(0);
        // Pages are deleted after the current event is over, not at once.
        page->deleteLater();
    }
    try {
        SqlQuery query = Exec(QStringLiteral("select * from FenLei"));
        while (query.next()) {
            const QString id = query.value(QStringLiteral("ID")).toString();
            const QString name = query.value(QStringLiteral("Name")).toString();
            auto *scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("ScrollBox_") + id);
            scroll->setWidgetResizable(true);
            scroll->setProperty("categoryId", id);
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("Box_") + id);
            box->installEventFilter(this);
            scroll->setWidget(box);
            scroll->viewport()->installEventFilter(this);
            // Each category is inserted at index 0, so the tabs end up in the reverse of the
            // query's row order. The category 产品分类 is shown as 全部产品.
            PageControl_ShangPin->insertTab(0, scroll, name == QStringLiteral("产品分类") ? QStringLiteral("全部产品") : name);
            PageControl_ShangPin->widget(0)->setProperty("TabSheet", QString(QStringLiteral("TabSheet_") + id));
        }
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "loading the goods tabs:" << error.text();
    }
    PageControl_ShangPin->blockSignals(false);
    // With more than one tab, the second one is selected. The fill is called explicitly because
    // the blocked signals let no currentChanged through.
    if (PageControl_ShangPin->count() > 1)
        PageControl_ShangPin->setCurrentIndex(1);
    fillCategoryTab(PageControl_ShangPin->currentIndex());
}

void TForm_POS::fillCategoryTab(int index)
{
    // A tab's buttons are made when the tab is first shown.
    auto *scroll = qobject_cast<QScrollArea *>(PageControl_ShangPin->widget(index));
    // The filled property makes the buttons be built once per page. LoadCategoryTabs creates new
    // pages, so their buttons are built again.
    if (!scroll || scroll->property("filled").toBool())
        return;
    scroll->setProperty("filled", true);
    QWidget *box = scroll->widget();
    const QString id = scroll->property("categoryId").toString();
    auto *group = new QButtonGroup(box);
    group->setExclusive(true);
    try {
        // The query takes goods in stock or marked YuDing = '是' whose PIDs contain ",<id>,"; the
        // commas keep id 1 from matching inside 12. It returns at most MaxButtonsPerTab rows, by
        // ID.
        SqlQuery query = Exec(QStringLiteral("select ID, Name from ShangPin where (ShuLiang > 0 or YuDing = '是') and "
                                             "PIDs like :Path escape '\\' order by ID limit :Limit"),
                              {{QStringLiteral("Path"), Db::likeContains(QLatin1Char(',') + id + QLatin1Char(','))},
                               {QStringLiteral("Limit"), MaxButtonsPerTab}});
        while (query.next()) {
            // Only the ID is captured by the click handler. The goods item is read again at click
            // time, so price and stock are as they are then.
            const qint64 goodsId = query.value(0).toLongLong();
            const QString name = query.value(1).toString();
            auto *button = new QPushButton(box);
            button->setObjectName(QStringLiteral("GoodsButton_%1").arg(goodsId));
            // Long names are cut with an ellipsis to the button width less 8 px, and the full name
            // goes in the tooltip.
            button->setText(QFontMetrics(button->font()).elidedText(name, Qt::ElideRight, GoodsButtonWidth - 8));
            button->setToolTip(name);
            button->setCheckable(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->resize(GoodsButtonWidth, GoodsButtonHeight);
            button->show();
            group->addButton(button);
            connect(button, &QPushButton::clicked, this, [this, goodsId] {
                if (m_keySound)
                    PlaySoundFile(App().AppDir + QStringLiteral("Files/wav/Btn.wav"));
                try {
                    const std::optional<GoodsItem> goods = FindGoodsById(goodsId);
                    if (!goods) {
                        ShowMsg(QStringLiteral("没有找到该编号的物品！"));
                        return;
                    }
                    AddGoods(*goods);
                } catch (const DbError &error) {
                    ShowMsgIcon(error.text(), 2);
                }
            });
        }
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "loading goods buttons:" << error.text();
    }
    // The group is exclusive, so the first button starts checked and a click moves the mark to the
    // button clicked.
    if (!group->buttons().isEmpty())
        group->buttons().constFirst()->setChecked(true);
    layoutGoodsButtons(box);
}

void TForm_POS::layoutGoodsButtons(QWidget *box)
{
    // The width comes from the box's parent, the scroll area's viewport, which sets how wide a row
    // may be.
    const int available = box->parentWidget() ? box->parentWidget()->width() : box->width();
    int left = GoodsButtonGap;
    int top = GoodsButtonGap;
    int bottom = top;
    const QList<QPushButton *> buttons = box->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
    for (QPushButton *button : buttons) {
        // The next button wraps to a new row when it would pass the right edge, except the first
        // button of a row, which is always placed. For example, at width 300 the lefts are 5 and
        // 106; 207 + 96 = 303 > 300, so the third button wraps to top 74.
        if (left > GoodsButtonGap && left + button->width() > available) {
            left = GoodsButtonGap;
            top = bottom + GoodsButtonGap;
        }
        button->move(left, top);
        bottom = top + button->height();
        left += button->width() + GoodsButtonGap;
    }
    // The minimum height makes the scroll area scroll once the buttons need more room than it
    // shows.
    box->setMinimumHeight(bottom + GoodsButtonGap);
}

// ---- line editing --------------------------------------------------------------------

void TForm_POS::EditBasketColumn(const QString &field)
{
    // Opens the editor for the field on the current row, or on row 0 when there is none. The model
    // marks that column editable, selection switches to single cells, and edit() opens the
    // delegate's editor. An empty basket or an unknown field does nothing.
    if (m_basket->rowCount() == 0)
        return;
    const int column = BasketModel::columnOf(field);
    if (column < 0)
        return;
    int row = DBGridEh_list->currentIndex().row();
    if (row < 0)
        row = 0;
    // Focus goes to the list first, so its focus-out filter sees the user leave edit mode.
    DBGridEh_list->setFocus();
    m_basket->setEditableField(field);
    DBGridEh_list->setSelectionBehavior(QAbstractItemView::SelectItems);
    const QModelIndex index = m_basket->index(row, column);
    DBGridEh_list->setCurrentIndex(index);
    DBGridEh_list->edit(index);
}

void TForm_POS::leaveEditMode(bool focusEntry)
{
    // Clearing the editable field makes flags() mark every cell read-only again.
    m_basket->setEditableField(QString());
    DBGridEh_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The whole line is highlighted again, not just the cell that was edited.
    const int row = DBGridEh_list->currentIndex().row();
    if (row >= 0)
        DBGridEh_list->selectRow(row);
    if (focusEntry) {
        LabeledEdit_Num->setFocus();
        LabeledEdit_Num->selectAll();
    }
}

void TForm_POS::DeleteCurrentLine()
{
    const int row = DBGridEh_list->currentIndex().row();
    if (row < 0 || row >= m_basket->rowCount())
        return;
    // The line is deleted by ID through the ticket, and then the whole basket is reloaded.
    m_ticket.DeleteLine(m_basket->lines().at(row).ID);
    RefreshBasket();
}

void TForm_POS::ChooseRequirements(int row)
{
    if (row < 0 || row >= m_basket->rowCount())
        return;
    // A copy is taken here, because the model's list is replaced by the reload that follows.
    const BasketLine line = m_basket->lines().at(row);
    TForm_TeShuYaoQiu dialog(line.KouWei, this);
    if (dialog.exec() != TForm_TeShuYaoQiu::ResultOK)
        return;
    try {
        // The chosen requirements are stored on the line by ID, and the basket is reloaded even
        // after an error.
        m_ticket.SetRequirements(line.ID, dialog.Result());
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
    RefreshBasket();
}

// ---- keys, closing ------------------------------------------------------------------------

void TForm_POS::keyPressEvent(QKeyEvent *event)
{
    // Only keys that reach the window itself get here; eventFilter has already handled the code
    // box, the lists and the cell editors.
    switch (event->key()) {
    case Qt::Key_F1: {
        auto *help = new TForm_Help(this);
        help->exec();
        return;
    }
    case Qt::Key_F2: HoldTicket(); return;
    case Qt::Key_F3: RecallTicket(); return;
    case Qt::Key_F4: CancelSale(); return;
    case Qt::Key_F5:
        if (hooks().drawer)
            hooks().drawer(this);
        return;
    case Qt::Key_F6: EditBasketColumn(QStringLiteral("ZheKou")); return;
    case Qt::Key_F7: EditBasketColumn(QStringLiteral("ShuLiang")); return;
    case Qt::Key_F8: EditBasketColumn(QStringLiteral("JinE")); return;
    case Qt::Key_F9: EditBasketColumn(QStringLiteral("DaoGou")); return;
    case Qt::Key_F10:
        if (hooks().settings && hooks().settings(this))
            ReadSettings();
        return;
    case Qt::Key_F11: LockScreen(this); return;
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return;   // the entry box and the lists handle Enter
    default:
        QDialog::keyPressEvent(event);
    }
}

void TForm_POS::reject()
{
    // Every reject goes through close(), so closeEvent can ask before the window goes.
    close();
}

bool TForm_POS::basketEditorOpen() const
{
    const QWidget *focus = QApplication::focusWidget();
    // A cell editor is open when the focus sits on a descendant of the list other than the list
    // itself.
    return focus && focus != DBGridEh_list && DBGridEh_list->isAncestorOf(focus);
}

bool TForm_POS::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the code box always goes to EnterOnCode. Escape first hides a visible search list;
    // otherwise it passes on to the window, which closes.
    if (watched == LabeledEdit_Num && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EnterOnCode();
            return true;
        case Qt::Key_Escape:
            if (DBGridEh_Search->isVisible()) {
                showSearchList(false);
                return true;
            }
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Up and Down move in the search list when it is shown, else in the basket, and give
            // that list the focus. For example, Down on the last of three rows stays on row 2.
            QTableView *list = DBGridEh_Search->isVisible() ? DBGridEh_Search : DBGridEh_list;
            const int rows = list->model()->rowCount();
            if (rows == 0)
                return true;
            const int current = qMax(0, list->currentIndex().row());
            list->setFocus();
            list->selectRow(qBound(0, current + (key->key() == Qt::Key_Down ? 1 : -1), rows - 1));
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == DBGridEh_Search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            addFromSearchList();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            showSearchList(false);
            LabeledEdit_Num->setFocus();
            return true;
        }
    }
    if (watched == DBGridEh_list) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Delete removes a line only when no cell editor is open, so inside an editor it still
            // deletes text.
            if (key->key() == Qt::Key_Delete && !basketEditorOpen()) {
                DeleteCurrentLine();
                return true;
            }
            // Escape on the basket leaves edit mode and returns the focus to the code box.
            if (key->key() == Qt::Key_Escape) {
                leaveEditMode(true);
                return true;
            }
        }
        // When the focus leaves the list in edit mode and no editor took it, edit mode ends
        // without moving the focus. The basket is reloaded so it shows only what was stored.
        if (event->type() == QEvent::FocusOut && !basketEditorOpen()
            && !m_basket->editableField().isEmpty()) {
            leaveEditMode(false);
            RefreshBasket();
        }
    }
    // Viewport resizes refit the columns, and box resizes reflow the goods buttons.
    if (event->type() == QEvent::Resize && watched == DBGridEh_list->viewport())
        fitBasketColumns();
    if (event->type() == QEvent::Resize && watched->objectName().startsWith(QLatin1String("Box_")))
        layoutGoodsButtons(static_cast<QWidget *>(watched));
    // Wheel events on a tab's viewport are taken over, so each notch moves a whole page.
    if (event->type() == QEvent::Wheel && watched->parent()
        && watched->parent()->objectName().startsWith(QLatin1String("ScrollBox_"))) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_POS::wheelEvent(QWheelEvent *event)
{
    // The wheel pages through the goods buttons of the active tab.
    auto *scroll = qobject_cast<QScrollArea *>(PageControl_ShangPin->currentWidget());
    if (!scroll || !Panel_ShangPin->isVisible())
        return;
    QScrollBar *bar = scroll->verticalScrollBar();
    // A downward wheel turn (negative y) pages forward, and an upward one pages back.
    bar->setValue(bar->value() + (event->angleDelta().y() < 0 ? bar->pageStep() : -bar->pageStep()));
    event->accept();
}

void TForm_POS::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A visible search list is moved along with the window.
    if (DBGridEh_Search->isVisible())
        placeSearchList();
}

void TForm_POS::closeEvent(QCloseEvent *event)
{
    try {
        // With lines in the basket, a confirmed close keeps the ticket stored so showEvent resumes
        // it next time. Without lines, an empty sell number is dropped, and then the general exit
        // question is asked.
        if (m_ticket.LineCount() > 0) {
            if (AskMsg(QStringLiteral("还未销售完成确定要退出系统？"), 1, 1) != 6) {
                event->ignore();
                return;
            }
            event->accept();   // the ticket stays open for the next opening
            return;
        }
        if (!m_ticket.CurrentSellNum.isEmpty())
            m_ticket.DropEmptyTicket();
    } catch (const DbError &error) {
        // A database error here is only logged, and the exit question follows.
        qCWarning(lcCounter).noquote() << "closing the counter:" << error.text();
    }
    if (MsgBox(QStringLiteral("提示"), QStringLiteral("确定要退出系统？"), 1, 1) != 6) {
        event->ignore();
        return;
    }
    event->accept();
}

void OpenCounterWindow(QWidget *parent)
{
    // The window lives only for this call, since exec() blocks until it closes.
    TForm_POS window(parent);
    // The window first takes the primary screen's available area, before the full-screen or
    // maximized state is set.
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    const bool fullScreen = PosSettings::FullScreen();
    // The state is set before exec() shows the window, so that it is shown modal.
    window.setWindowState(fullScreen ? Qt::WindowFullScreen : Qt::WindowMaximized);
    window.exec();
}
