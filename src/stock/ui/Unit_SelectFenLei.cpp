/*
 * Implements a modal dialog that shows the goods category tree and returns the chosen category's
 * path. The constructor fills the tree once. OK or a double-click resolves the selected node's ID
 * to a path through GoodsCatalogue, stores it for categoryPath(), and closes with ResultOK. Close
 * ends with ResultClose.
 */
#include "Unit_SelectFenLei.h"

#include "CategoryTreeView.h"
#include "Database.h"
#include "GoodsCatalogue.h"
#include "Messages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_SelectFenLei::TForm_SelectFenLei(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_SelectFenLei"));
    setWindowTitle(QStringLiteral("选择所属分类"));

    TreeView_FenLei = new QTreeWidget(this);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    TreeView_FenLei->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double-click acts as OK, so it goes through the same selection check and path lookup.
    connect(TreeView_FenLei, &QTreeWidget::itemDoubleClicked, this, &TForm_SelectFenLei::BitBtn_OKClick);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    QHBoxLayout *buttons = buttonRow({BitBtn_OK, BitBtn_Close});
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_SelectFenLei::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->addWidget(TreeView_FenLei);
    layout->addLayout(buttons);
    resize(300, 400);

    // A database failure while loading only shows a message, and the dialog still opens.
    try {
        LoadCategoryTree(QStringLiteral("0"), QStringLiteral("FenLei"), QStringLiteral("ShangPin"), TreeView_FenLei);
    } catch (const DbError &error) {
        ShowMsg(error.text());
    }
}

void TForm_SelectFenLei::BitBtn_OKClick()
{
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    // A current item can remain after its selection is cleared, so both are checked before any
    // path is looked up.
    if (!item || !item->isSelected()) {
        ShowMsg(QStringLiteral("请选择新的分类！"));
        return;
    }
    // If the lookup fails, the dialog stays open and m_path keeps its previous value.
    try {
        m_path = GoodsCatalogue::categoryPath(item->data(0, CategoryRole::ID).toString());
    } catch (const DbError &error) {
        ShowMsg(error.text());
        return;
    }
    done(ResultOK);
}
