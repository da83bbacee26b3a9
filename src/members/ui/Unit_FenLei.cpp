/*
 * Lets the user pick one member category from a tree loaded from the given table. A double-click
 * and 确定 both go through BitBtn_OKClick, which records the item's ID and closes with ResultOK. 关闭
 * closes with ResultClose and leaves the ID empty.
 */
#include "Unit_FenLei.h"

#include "CategoryTree.h"
#include "CategoryTreeView.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_FenLei::TForm_FenLei(const QString &table, QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_FenLei"));
    setWindowTitle(QStringLiteral("选择所属分类"));

    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    TreeView_FenLei = new QTreeWidget(pages);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    TreeView_FenLei->setSelectionMode(QAbstractItemView::SingleSelection);
    pages->addTab(TreeView_FenLei, QStringLiteral("选择分类"));
    // A double-click confirms the item the same way as 确定, so the first top-level item is refused
    // here too.
    connect(TreeView_FenLei, &QTreeWidget::itemDoubleClicked, this, &TForm_FenLei::BitBtn_OKClick);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_FenLei::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->addWidget(pages);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));
    resize(300, 400);

    // A failed load is logged and shown, but the dialog still opens. With an empty tree, 确定 finds
    // no current item and does nothing.
    try {
        LoadCategoryTreeShared(QStringLiteral("0"), table, QStringLiteral("HuiYuan"), TreeView_FenLei);
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "member categories:" << error.text();
        ShowMsg(error.text());
    }
}

void TForm_FenLei::BitBtn_OKClick()
{
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    // With nothing selected, or with the first top-level item selected, the dialog stays open and
    // m_id keeps its previous value.
    if (!item || item == TreeView_FenLei->topLevelItem(0))
        return;
    // The ID is read as text from the item's CategoryRole::ID data, and categoryId() hands back
    // exactly this value.
    m_id = item->data(0, CategoryRole::ID).toString();
    done(ResultOK);
}
