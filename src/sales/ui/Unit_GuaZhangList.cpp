/*
 * A dialog that lists the held tickets by sell number and shows the lines of the selected one
 * beside them. Each showing refills the list from CounterTicket::HeldTickets and selects the first
 * entry, which makes showLines load that ticket's SellRecord rows. A double-click or Enter stores
 * the current number in m_chosen and closes with ResultOK; Escape closes with ResultCancel. The
 * caller reads SellNum() after exec.
 */
#include "Unit_GuaZhangList.h"

#include "CounterTicket.h"
#include "DataGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TForm_GuaZhangList::TForm_GuaZhangList(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_GuaZhangList"));
    setWindowTitle(QStringLiteral("挂账列表（双击销售编号完成提取）"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *left = new QVBoxLayout;
    auto *caption = new QLabel(QStringLiteral("挂账编号"), this);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    left->addWidget(caption);
    ListView_GuaZhang = new QListWidget(this);
    ListView_GuaZhang->setObjectName(QStringLiteral("ListView_GuaZhang"));
    ListView_GuaZhang->setFixedWidth(170);
    left->addWidget(ListView_GuaZhang);
    layout->addLayout(left);

    DBGridEh_Detail = new DataGrid(QStringLiteral("DBGridEh_Detail"), this);
    // Columns bind to SellRecord fields by name. The quantity and amount footers sum the lines
    // shown, and JinE is displayed with a 元 suffix.
    DBGridEh_Detail->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("名称"), 130),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 80, DataGridColumn::Format::Number)
            .withFooter(DataGridColumn::Footer::Sum, QStringLiteral("总计：0件")),
        DataGridColumn(QStringLiteral("ZheKou"), QStringLiteral("折扣"), 60, DataGridColumn::Format::Number)
            .withNumberFormat(QStringLiteral("0.##")),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 140, DataGridColumn::Format::Number)
            .withNumberFormat(QStringLiteral("0.##元"))
            .withFooter(DataGridColumn::Footer::Sum, QStringLiteral("总金额：0.##元")),
        DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 70, DataGridColumn::Format::Number),
        DataGridColumn(QStringLiteral("Seller"), QStringLiteral("售货员"), 70),
    });
    layout->addWidget(DBGridEh_Detail, 1);

    // Every change of the current row reloads the detail grid for that sell number.
    connect(ListView_GuaZhang, &QListWidget::currentRowChanged, this, [this] { showLines(); });
    connect(ListView_GuaZhang, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    setFixedSize(760, 420);
}

void TForm_GuaZhangList::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // The list is rebuilt on each showing, so tickets held or taken back since the last opening
    // are current.
    ListView_GuaZhang->clear();
    for (const HeldTicket &ticket : CounterTicket::HeldTickets()) {
        auto *item = new QListWidgetItem(ticket.SellNum, ListView_GuaZhang);
        item->setToolTip(QStringLiteral("双击进行选择，关闭请点X按钮"));
    }
    // Selecting row 0 loads its lines through currentRowChanged. When nothing is held, the detail
    // grid is closed instead so no earlier lines stay visible.
    if (ListView_GuaZhang->count() > 0)
        ListView_GuaZhang->setCurrentRow(0);
    else
        DBGridEh_Detail->close();
    ListView_GuaZhang->setFocus();
}

void TForm_GuaZhangList::showLines()
{
    QListWidgetItem *item = ListView_GuaZhang->currentItem();
    if (!item) {
        DBGridEh_Detail->close();
        return;
    }
    // The sell number is bound as a parameter instead of being pasted into the SQL.
    DBGridEh_Detail->open(QStringLiteral("Select * from SellRecord where SellNum = :SellNum"),
                          {{QStringLiteral("SellNum"), item->text()}});
}

void TForm_GuaZhangList::choose()
{
    QListWidgetItem *item = ListView_GuaZhang->currentItem();
    // With no current item, which happens when the list is empty, choosing does nothing and the
    // dialog stays open.
    if (!item)
        return;
    m_chosen = item->text();
    done(ResultOK);
}

void TForm_GuaZhangList::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape are handled before the template so they choose or cancel; every other key
    // goes on to the template.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        done(ResultCancel);
        return;
    }
    TForm_DialogTemplate::keyPressEvent(event);
}
