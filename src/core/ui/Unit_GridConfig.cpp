/*
 * Check-list dialog over a DataGrid's columns. loadColumns fills one checkable row per column in
 * the header's visual order, and each row remembers its logical column. After the dialog ends,
 * applyTo sets each column's visibility from its row's check mark. The two buttons end the dialog
 * with ResultOK or ResultClose, and the caller decides what follows.
 */
#include "Unit_GridConfig.h"

#include "DataGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TForm_GridConfig::TForm_GridConfig(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_GridConfig"));
    setWindowTitle(QStringLiteral("配置显示字段"));
    resize(260, 380);

    CheckListBox_Field = new QListWidget(this);
    CheckListBox_Field->setObjectName(QStringLiteral("CheckListBox_Field"));
    BitBtn_OK = new QPushButton(QStringLiteral("确定"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_Close = new QPushButton(QStringLiteral("关闭"), this);
    BitBtn_Close->setObjectName(QStringLiteral("BitBtn_Close"));
    for (QPushButton *button : {BitBtn_OK, BitBtn_Close}) {
        button->setAutoDefault(false);
        button->setMinimumSize(75, 25);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn_OK);
    buttons->addWidget(BitBtn_Close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(CheckListBox_Field);
    layout->addLayout(buttons);

    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { done(ResultOK); });
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
}

void TForm_GridConfig::loadColumns(const DataGrid *grid)
{
    CheckListBox_Field->clear();
    const QHeaderView *header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Rows follow what the user sees: if the header shows logical column 2 first, row 0
        // carries column 2's caption and stores 2 in Qt::UserRole.
        const int column = header->logicalIndex(visual);
        auto *item = new QListWidgetItem(grid->columns().at(column).caption, CheckListBox_Field);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(grid->isColumnVisible(column) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, column);
    }
    // Makes the first row current; with no columns there is nothing to select.
    if (CheckListBox_Field->count() > 0)
        CheckListBox_Field->setCurrentRow(0);
}

void TForm_GridConfig::applyTo(DataGrid *grid) const
{
    for (int row = 0; row < CheckListBox_Field->count(); ++row) {
        const QListWidgetItem *item = CheckListBox_Field->item(row);
        // The stored logical index picks the column, not the row number, so the visual reordering
        // done in loadColumns does not matter here.
        grid->setColumnVisible(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    }
}
