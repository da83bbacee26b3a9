/*
 * Runs the deposit-and-delivery dialog for a sales ticket. On first show it either creates a new
 * delivery order through DepositOrder or loads the contact, address and pick-up flag of an
 * existing one, then lists the order's lines with their total. The user can drop a line with
 * Delete or set the cake base a line is made on, and 确定 saves the details through
 * DepositOrder::Save. m_created and m_saved decide in done whether an order this opening created
 * must be removed. The lines grid's column layout is restored in the constructor and saved in the
 * destructor.
 */
#include "Unit_DingJinPeiSong.h"

#include "AppGlobals.h"
#include "CakeBases.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "DepositOrder.h"
#include "GridLayout.h"
#include "Logging.h"
#include "Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Logs the failed step, then shows the database error text.
void showError(const char *what, const DbError &error)
{
    qCWarning(lcOrders).noquote().nospace() << what << ": " << error.text();
    ShowMsg(error.text());
}

} // namespace

TForm_DingJinPeiSong::TForm_DingJinPeiSong(const QString &sellNum, const QString &huiYuanKaHao,
                                           const QString &peiSongNum, QWidget *owner)
    : TForm_DialogTemplate(owner), m_sellNum(sellNum), m_card(huiYuanKaHao), m_peiSongNum(peiSongNum)
{
    setObjectName(QStringLiteral("Form_DingJinPeiSong"));
    setWindowTitle(QStringLiteral("订金、配送"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    LabeledEdit_Name = new QLineEdit(this);
    LabeledEdit_Name->setObjectName(QStringLiteral("LabeledEdit_Name"));
    LabeledEdit_Phone = new QLineEdit(this);
    LabeledEdit_Phone->setObjectName(QStringLiteral("LabeledEdit_Phone"));
    ComboBoxEx_Addr = new QComboBox(this);
    ComboBoxEx_Addr->setObjectName(QStringLiteral("ComboBoxEx_Addr"));
    ComboBoxEx_Addr->setEditable(true);
    ComboBoxEx_Addr->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxEx_Addr->setMinimumWidth(360);
    const QDateTime now = Clock::now();
    // Delivery defaults to tomorrow at the current time of day, both taken from one reading of
    // Clock::now.
    DateTimePicker_Date = new QDateEdit(now.date().addDays(1), this);
    DateTimePicker_Date->setObjectName(QStringLiteral("DateTimePicker_Date"));
    DateTimePicker_Date->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    DateTimePicker_Date->setCalendarPopup(true);
    DateTimePicker_Time = new QTimeEdit(now.time(), this);
    DateTimePicker_Time->setObjectName(QStringLiteral("DateTimePicker_Time"));
    DateTimePicker_Time->setDisplayFormat(QStringLiteral("H:mm"));
    CheckBox_ZiQu = new QCheckBox(QStringLiteral("自取"), this);
    CheckBox_ZiQu->setObjectName(QStringLiteral("CheckBox_ZiQu"));

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_list = new DataGrid(QStringLiteral("DBGridEh_list"), this);
    DBGridEh_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_list->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 150)
            .withFooter(Footer::Count, QStringLiteral("总计：") + App().NumberFormat + QStringLiteral("笔")),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 60, Format::Number),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("ChiCun"), QStringLiteral("尺寸"), 60),
        DataGridColumn(QStringLiteral("KouWei"), QStringLiteral("口味"), 90),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 150),
    });
    // The dialog filters the grid's keys so that Delete removes the current line.
    DBGridEh_list->installEventFilter(this);

    // The cake base the current line is made on.
    ComboBox_DanGaoPei = new QComboBox(this);
    ComboBox_DanGaoPei->setObjectName(QStringLiteral("ComboBox_DanGaoPei"));
    ComboBox_DanGaoPei->setMinimumWidth(220);
    BitBtn_DanGaoPei = new QPushButton(QStringLiteral("使用此蛋糕胚"), this);
    BitBtn_DanGaoPei->setObjectName(QStringLiteral("BitBtn_DanGaoPei"));
    BitBtn_DanGaoPei->setAutoDefault(false);
    BitBtn_DanGaoPei->setMinimumWidth(BitBtn_DanGaoPei->sizeHint().width() + 16);
    try {
        // Each item shows size, flavour and stock but carries only size and flavour as its data,
        // and ChooseBase receives those two.
        SqlQuery bases = Exec(QStringLiteral("Select ChiCun, KouWei, KuCun from DanGaoPei Order By ChiCun, KouWei"));
        while (bases.next()) {
            const QString chiCun = bases.value(0).toString();
            const QString kouWei = bases.value(1).toString();
            ComboBox_DanGaoPei->addItem(chiCun + QStringLiteral(" ") + kouWei + QStringLiteral("（库存")
                                            + QString::number(bases.value(2).toInt()) + QStringLiteral("个）"),
                                        QStringList{chiCun, kouWei});
        }
    } catch (const DbError &error) {
        // A failed query leaves the list empty; the error is only logged, not shown.
        qCWarning(lcOrders).noquote() << "listing cake bases:" << error.text();
    }
    connect(BitBtn_DanGaoPei, &QPushButton::clicked, this, [this] {
        const QStringList base = ComboBox_DanGaoPei->currentData().toStringList();
        // With an empty list there is no current data and the string list is empty, so the button
        // does nothing.
        if (base.size() == 2)
            ChooseBase(base.at(0), base.at(1));
    });

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogOkButton);
    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_DingJinPeiSong::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, &TForm_DingJinPeiSong::BitBtn_CancelClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, &TForm_DingJinPeiSong::BitBtn_CloseClick);

    auto *when = new QHBoxLayout;
    when->addWidget(DateTimePicker_Date);
    when->addWidget(DateTimePicker_Time);
    when->addSpacing(16);
    when->addWidget(CheckBox_ZiQu);
    when->addStretch(1);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("联系人"), LabeledEdit_Name);
    form->addRow(QStringLiteral("联系电话"), LabeledEdit_Phone);
    form->addRow(QStringLiteral("配送地址"), ComboBoxEx_Addr);
    form->addRow(QStringLiteral("配送时间"), when);
    auto *base = new QHBoxLayout;
    base->addWidget(new QLabel(QStringLiteral("蛋糕胚："), this));
    base->addWidget(ComboBox_DanGaoPei, 1);
    base->addWidget(BitBtn_DanGaoPei);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(DBGridEh_list, 1);
    layout->addLayout(base);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Cancel, BitBtn_Close}));
    resize(640, 520);

    // The lines grid keeps the layout the user gave it.
    try {
        // The section name ties the saved layout to this dialog and grid, e.g.
        // "Form_DingJinPeiSong_DBGridEh_list"; a database error here only loses the saved layout.
        RestoreGridLayout(DBGridEh_list, gridSection());
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "grid layout of the deposit order:" << error.text();
    }
}

TForm_DingJinPeiSong::~TForm_DingJinPeiSong()
{
    // Saves under the same section name the constructor restored from.
    SaveGridLayout(DBGridEh_list, gridSection());
}

QString TForm_DingJinPeiSong::gridSection() const
{
    return objectName() + QLatin1Char('_') + DBGridEh_list->objectName();
}

void TForm_DingJinPeiSong::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // FormShow runs once, so an order is created at most once per opening.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_DingJinPeiSong::FormShow()
{
    try {
        // No delivery number means a new order: it is created now, and m_created makes any close
        // other than 确定 remove it again.
        if (m_peiSongNum.isEmpty()) {
            m_peiSongNum = DepositOrder::Create(m_sellNum, m_card);
            m_created = true;
            listLines();
        } else {
            listLines();
            SqlQuery order = Exec(QStringLiteral("Select * from PeiSong Where PeiSongNum = :PeiSongNum"),
                                  {{QStringLiteral("PeiSongNum"), m_peiSongNum}});
            if (order.next()) {
                LabeledEdit_Name->setText(order.value(QStringLiteral("LianXiRen")).toString());
                LabeledEdit_Phone->setText(order.value(QStringLiteral("Phone")).toString());
                ComboBoxEx_Addr->setEditText(order.value(QStringLiteral("Addr")).toString());
                // The pick-up box is ticked only when the stored method equals DepositOrder's
                // pick-up text exactly.
                CheckBox_ZiQu->setChecked(order.value(QStringLiteral("FangShi")).toString()
                                          == QString::fromUtf8(DepositOrder::PickUpText));
            }
        }
    } catch (const DbError &error) {
        showError("opening a delivery order", error);
    }
    // Focus goes to the lines even when loading failed.
    DBGridEh_list->setFocus();
}

void TForm_DingJinPeiSong::listLines()
{
    // Reopens the lines and recomputes the total together; m_total is what 确定 saves and what
    // DingJinZongJinE returns.
    const SqlStatement lines = DepositOrder::Lines(m_sellNum, m_peiSongNum);
    DBGridEh_list->open(lines.sql, lines.params);
    m_total = DepositOrder::LinesTotal(m_sellNum, m_peiSongNum);
}

void TForm_DingJinPeiSong::DeleteCurrentLine()
{
    if (DBGridEh_list->rowCount() == 0 || DBGridEh_list->currentRow() < 0)
        return;
    try {
        // Takes the line off by its ID, then relists so that both the grid and the total reflect
        // the change.
        DepositOrder::TakeLineOff(DBGridEh_list->currentValue(QStringLiteral("ID")).toLongLong());
        listLines();
    } catch (const DbError &error) {
        showError("taking a line off an order", error);
    }
}

void TForm_DingJinPeiSong::ChooseBase(const QString &chiCun, const QString &kouWei)
{
    if (DBGridEh_list->rowCount() == 0 || DBGridEh_list->currentRow() < 0)
        return;
    try {
        // Reopening the grid resets its position, so the row index is taken first and restored
        // after the relist.
        const int row = DBGridEh_list->currentRow();
        DepositOrder::SetLineBase(DBGridEh_list->currentValue(QStringLiteral("ID")).toLongLong(), chiCun, kouWei);
        listLines();
        DBGridEh_list->setCurrentRow(row);
    } catch (const DbError &error) {
        showError("choosing a cake base", error);
    }
}

void TForm_DingJinPeiSong::BitBtn_OKClick()
{
    DepositOrder::Details details;
    details.PeiSongNum = m_peiSongNum;
    details.ZiQu = CheckBox_ZiQu->isChecked();
    details.LianXiRen = LabeledEdit_Name->text();
    details.Phone = LabeledEdit_Phone->text();
    details.Addr = ComboBoxEx_Addr->currentText();
    // DepositOrder::WantedTime combines the separate date and time pickers into one value.
    details.TiHuoDt = DepositOrder::WantedTime(DateTimePicker_Date->date(), DateTimePicker_Time->time());
    // The total comes from the last listLines call, not from the grid footer.
    details.DingJinZongJinE = m_total;
    try {
        // A non-empty result is a refusal: the dialog stays open and m_saved stays false.
        const QString refusal = DepositOrder::Save(details);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
    } catch (const DbError &error) {
        showError("saving a delivery order", error);
        return;
    }
    // Set before done, so done does not remove an order this opening created.
    m_saved = true;
    done(ResultOK);
}

void TForm_DingJinPeiSong::BitBtn_CancelClick()
{
    try {
        // Removes the order whether this opening created it or it was passed in.
        if (!m_peiSongNum.isEmpty())
            DepositOrder::Remove(m_sellNum, m_peiSongNum);
    } catch (const DbError &error) {
        showError("removing a delivery order", error);
    }
    // Clears the number and resets the total, so the caller reads an empty PeiSongNum and a total
    // of "0"; with the number empty, the done call below goes straight to the base class instead
    // of coming back here.
    m_created = false;
    m_sellNum.clear();
    m_card.clear();
    m_peiSongNum.clear();
    m_total = QStringLiteral("0");
    done(ResultCancel);
}

void TForm_DingJinPeiSong::BitBtn_CloseClick()
{
    done(ResultClose);
}

void TForm_DingJinPeiSong::removeCreatedOrder()
{
    // Only an order created by this opening and not saved is removed; clearing m_created
    // afterwards makes a second call do nothing.
    if (!m_created || m_saved || m_peiSongNum.isEmpty())
        return;
    try {
        DepositOrder::Remove(m_sellNum, m_peiSongNum);
    } catch (const DbError &error) {
        showError("removing a delivery order", error);
    }
    m_created = false;
}

// Every way of closing but "确定" removes an order this opening created; Esc and
// the close box end as "取消" (the order is removed in any case).
void TForm_DingJinPeiSong::done(int result)
{
    // Trace: done(ResultCancel) with a number set calls BitBtn_CancelClick, which clears the
    // number and calls done(ResultCancel) again; that second call skips this branch and closes the
    // dialog.
    if (result == ResultCancel && !m_peiSongNum.isEmpty()) {
        BitBtn_CancelClick();
        return;
    }
    // ResultClose and any other result but ResultOK remove only an order created by this opening.
    if (result != ResultOK)
        removeCreatedOrder();
    TForm_DialogTemplate::done(result);
}

bool TForm_DingJinPeiSong::eventFilter(QObject *watched, QEvent *event)
{
    // Delete on the lines grid removes the current line and is consumed, so the grid itself never
    // sees the key.
    if (watched == DBGridEh_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        DeleteCurrentLine();
        return true;
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
