/*
 * Implements the voucher-use dialog for one sale number. Each number typed into the box and
 * confirmed with Enter is reserved through Vouchers::reserve. On success the grid and m_total are
 * reloaded from the database, so the total reflects what is stored for this user and ticket rather
 * than a running sum. Cancel releases all of the user's reservations before closing. OK and Close
 * end with their own result codes and leave the reservations alone.
 */
#include "Unit_UseDaiJinQuan.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Database.h"
#include "ListWindowParts.h"
#include "Logging.h"
#include "Messages.h"
#include "Utils.h"
#include "Vouchers.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_UseDaiJinQuan::TForm_UseDaiJinQuan(const QString &sellNum, QWidget *owner)
    : TForm_DialogTemplate(owner), m_sellNum(sellNum)
{
    setObjectName(QStringLiteral("Form_UseDaiJinQuan"));
    setWindowTitle(QStringLiteral("使用代金券"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    LabeledEdit_BianHao = new QLineEdit(this);
    LabeledEdit_BianHao->setObjectName(QStringLiteral("LabeledEdit_BianHao"));
    LabeledEdit_BianHao->setMaxLength(50);
    // This filter is what turns Enter in the number box into Redeem().
    LabeledEdit_BianHao->installEventFilter(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("编号："), LabeledEdit_BianHao);

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_list = new DataGrid(QStringLiteral("DBGridEh_list"), this);
    // The count footer starts with a zero-total text and the amount column footer sums the loaded
    // amounts.
    DBGridEh_list->setColumns({
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 110)
            .withFooter(Footer::Count, QStringLiteral("总计：0笔")),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("GuoQiDt"), QStringLiteral("过期时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("录入时间"), 140, Format::DateTime),
    });

    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogOkButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addLayout(form);
    layout->addWidget(DBGridEh_list, 1);
    layout->addLayout(buttonRow({BitBtn_Cancel, BitBtn_OK, BitBtn_Close}));
    resize(520, 360);

    // Cancel goes through the overridden reject(), the same path Esc takes, so both release the
    // reservations.
    connect(BitBtn_Cancel, &QPushButton::clicked, this, &TForm_UseDaiJinQuan::reject);
    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { done(ResultOK); });
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    // Loaded at construction so reservations already held for this user and ticket show at once.
    refreshList();
}

QString TForm_UseDaiJinQuan::totalText() const
{
    // m_total is converted to double only to format it with the application's number format.
    return FormatNumber(m_total.toDouble(), App().NumberFormat);
}

void TForm_UseDaiJinQuan::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    LabeledEdit_BianHao->setFocus();
}

bool TForm_UseDaiJinQuan::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the number box are handled here. All other events go to the base filter.
    if (watched == LabeledEdit_BianHao && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Redeem();
            // Returning true consumes the key, so this Enter reaches nothing else in the dialog.
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}

void TForm_UseDaiJinQuan::refreshList()
{
    // The grid and the total are loaded in one wrapper. If loading fails before the total line,
    // m_total keeps its previous value.
    RunShowingDbError("reserved vouchers", [this] {
        const int user = App().CurrentUser.UserID.toInt();
        const SqlStatement statement = Vouchers::reservedStatement(user, m_sellNum);
        DBGridEh_list->open(statement.sql, statement.params);
        m_total = Vouchers::reservedTotal(Db::connection(), user, m_sellNum);
    });
}

void TForm_UseDaiJinQuan::Redeem()
{
    Vouchers::ReserveResult result;
    try {
        // The holder is derived from the sale number, while refreshList filters by the current
        // user and the sale number.
        result = Vouchers::reserve(Db::connection(), LabeledEdit_BianHao->text(), Vouchers::currentHolder(m_sellNum));
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "voucher reservation:" << error.text();
        ShowMsg(error.text());
        return;
    }
    // A refusal carries its text and an optional picture. The list is not reloaded, so it stays as
    // it was.
    if (!result) {
        if (result.picture)
            ShowMsgIcon(result.refusal, result.picture);
        else
            ShowMsg(result.refusal);
    } else {
        refreshList();
    }
    // Unless an exception returned early, focus goes back to the box with its text selected, so
    // the next number types over the last one.
    LabeledEdit_BianHao->setFocus();
    LabeledEdit_BianHao->selectAll();
}

void TForm_UseDaiJinQuan::reject()
{
    try {
        Vouchers::releaseReservations(Db::connection(), App().CurrentUser.UserID.toInt());
    } catch (const DbError &error) {
        // The reservations stay; the checkout's cancel releases them later.
        qCWarning(lcMembers).noquote() << "voucher release:" << error.text();
        // If the release fails the dialog stays open, with the reservations still held.
        ShowMsg(error.text());
        return;
    }
    // The total is cleared only after a successful release, since nothing is reserved any more.
    m_total = Money();
    TForm_DialogTemplate::reject();
}
