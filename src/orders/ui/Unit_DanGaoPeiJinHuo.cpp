/*
 * Dialog for entering a cake-base purchase. The constructor opens a purchase through
 * CakeBases::StartPurchase and lists its lines, one row per base, with size, flavour and an
 * editable quantity; the line ID is kept on the size cell. OK checks every quantity, then writes
 * them all and confirms the purchase in one write. Every way of closing passes through done, which
 * deletes the purchase unless the result is OK, and otherwise drops its empty lines. An empty
 * purchase number makes the dialog list nothing and write nothing.
 */
#include "Unit_DanGaoPeiJinHuo.h"

#include "AppGlobals.h"
#include "CakeBases.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "Utils.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The quantity cell takes whole numbers of pieces only (0: none bought).
class QuantityDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The spin box limits typed values to whole numbers from 0 to
        // CakeBases::MaxPurchaseQuantity.
        auto *box = new QSpinBox(parent);
        box->setRange(0, CakeBases::MaxPurchaseQuantity);
        return box;
    }
};

} // namespace

TForm_DanGaoPeiJinHuo::TForm_DanGaoPeiJinHuo(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_DanGaoPeiJinHuo"));
    setWindowTitle(QStringLiteral("蛋糕胚进货"));
    DBGridEh_ShangPinDetail = new QTableWidget(0, 3, this);
    DBGridEh_ShangPinDetail->setObjectName(QStringLiteral("DBGridEh_ShangPinDetail"));
    DBGridEh_ShangPinDetail->setHorizontalHeaderLabels({QStringLiteral("尺寸"), QStringLiteral("口味"), QStringLiteral("本次进货")});
    DBGridEh_ShangPinDetail->setItemDelegateForColumn(2, new QuantityDelegate(DBGridEh_ShangPinDetail));
    DBGridEh_ShangPinDetail->horizontalHeader()->setStretchLastSection(true);
    // With every trigger on, moving to a quantity cell, as the itemChanged handler does, opens its
    // spin box at once. Size and flavour cells have no editable flag, so they stay read-only.
    DBGridEh_ShangPinDetail->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Label_Footer = new QLabel(this);
    Label_Footer->setObjectName(QStringLiteral("Label_Footer"));
    connect(DBGridEh_ShangPinDetail, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        updateFooter();
        // Leaving a quantity moves on to the next row's quantity.
        if (item->column() == 2 && item->row() + 1 < DBGridEh_ShangPinDetail->rowCount())
            DBGridEh_ShangPinDetail->setCurrentCell(item->row() + 1, 2);
    });
    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogOkButton);
    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_DanGaoPeiJinHuo::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, &TForm_DanGaoPeiJinHuo::BitBtn_CancelClick);
    // Close goes through done like Cancel, so it too deletes the purchase.
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh_ShangPinDetail, 1);
    layout->addWidget(Label_Footer);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Cancel, BitBtn_Close}));
    resize(420, 420);
    // The purchase must be started before load. An empty number leaves the grid empty.
    m_number = CakeBases::StartPurchase();
    load();
}

void TForm_DanGaoPeiJinHuo::load()
{
    // Blocking signals keeps itemChanged from running updateFooter while a row's quantity cell is
    // not yet set.
    QSignalBlocker block(DBGridEh_ShangPinDetail);
    DBGridEh_ShangPinDetail->setRowCount(0);
    if (m_number.isEmpty())
        return;
    try {
        const SqlStatement lines = CakeBases::PurchaseLines(m_number);
        SqlQuery query = Exec(lines.sql, lines.params);
        while (query.next()) {
            const int row = DBGridEh_ShangPinDetail->rowCount();
            DBGridEh_ShangPinDetail->insertRow(row);
            auto *size = new QTableWidgetItem(query.value(QStringLiteral("ChiCun")).toString());
            size->setFlags(size->flags() & ~Qt::ItemIsEditable);
            // The line ID rides on the size cell, where BitBtn_OKClick reads it when writing the
            // quantities.
            size->setData(Qt::UserRole, query.value(QStringLiteral("ID")));
            auto *flavour = new QTableWidgetItem(query.value(QStringLiteral("KouWei")).toString());
            flavour->setFlags(flavour->flags() & ~Qt::ItemIsEditable);
            auto *quantity = new QTableWidgetItem;
            quantity->setData(Qt::EditRole, query.value(QStringLiteral("ShuLiang")).toInt());
            DBGridEh_ShangPinDetail->setItem(row, 0, size);
            DBGridEh_ShangPinDetail->setItem(row, 1, flavour);
            DBGridEh_ShangPinDetail->setItem(row, 2, quantity);
        }
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "listing a cake-base purchase:" << error.text();
        ShowMsg(error.text());
    }
    // Runs after a failure too, so the footer matches whatever rows were listed.
    updateFooter();
}

void TForm_DanGaoPeiJinHuo::updateFooter()
{
    // For example, three rows with 2, 0 and 5 give "累计：3种    进货：7".
    int total = 0;
    for (int row = 0; row < DBGridEh_ShangPinDetail->rowCount(); ++row)
        total += DBGridEh_ShangPinDetail->item(row, 2)->data(Qt::EditRole).toInt();
    Label_Footer->setText(QStringLiteral("累计：") + QString::number(DBGridEh_ShangPinDetail->rowCount())
                          + QStringLiteral("种    进货：") + FormatNumber(total, QStringLiteral("0.#")));
}

void TForm_DanGaoPeiJinHuo::BitBtn_OKClick()
{
    // Without a purchase there is nothing to write, and done skips its clean-up too.
    if (m_number.isEmpty()) {
        done(ResultOK);
        return;
    }
    // Every quantity is a whole number of pieces: the first that is not is shown.
    for (int row = 0; row < DBGridEh_ShangPinDetail->rowCount(); ++row) {
        const QString refusal =
            CakeBases::CheckPurchaseQuantity(DBGridEh_ShangPinDetail->item(row, 2)->data(Qt::EditRole).toString());
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            DBGridEh_ShangPinDetail->setCurrentCell(row, 2);
            DBGridEh_ShangPinDetail->setFocus();
            return;
        }
    }
    // The quantities and the stock they add are written together.
    try {
        // The first refusal stops the loop and returns before commit. The guard then undoes the
        // quantities already written, and the dialog stays open.
        WriteGuard write;
        QString refusal;
        for (int row = 0; row < DBGridEh_ShangPinDetail->rowCount() && refusal.isEmpty(); ++row)
            refusal = CakeBases::SetPurchaseQuantity(DBGridEh_ShangPinDetail->item(row, 0)->data(Qt::UserRole).toLongLong(),
                                                     DBGridEh_ShangPinDetail->item(row, 2)->data(Qt::EditRole).toInt());
        if (refusal.isEmpty())
            refusal = CakeBases::ConfirmPurchase(m_number);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
        write.commit();
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "confirming a cake-base purchase:" << error.text();
        ShowMsg(error.text());
        return;
    }
    done(ResultOK);
}

void TForm_DanGaoPeiJinHuo::BitBtn_CancelClick()
{
    done(ResultCancel);
}

void TForm_DanGaoPeiJinHuo::done(int result)
{
    try {
        // A database error during clean-up is only logged, and the dialog still closes with the
        // given result.
        if (!m_number.isEmpty()) {
            if (result != ResultOK)
                CakeBases::DeletePurchase(m_number);
            else
                CakeBases::DropEmptyPurchaseLines(m_number);
        }
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "closing a cake-base purchase:" << error.text();
    }
    TForm_DialogTemplate::done(result);
}
