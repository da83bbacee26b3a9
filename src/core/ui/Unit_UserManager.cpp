/*
 * Runs the modal user-administration window: a user list on the left, and on the right the
 * selected user's details plus a permission check tree that can be rearranged by drag and drop.
 * Selecting a list entry loads that user and switches to edit state; selecting the root, adding,
 * deleting or a missing user clears the form and switches to add state. Saving, refreshing and
 * permission-node moves all rebuild a tree from the database and then restore the selection.
 * Because both trees are rebuilt, user ids and permission ids travel in item data roles rather
 * than as item pointers. Every database failure is caught here, logged and shown.
 */
#include "Unit_UserManager.h"

#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "UserAdmin.h"
#include "Users.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

void showDbError(const DbError &error)
{
    // Logs the text before showing it, so the failure is recorded even when the message box is
    // dismissed.
    qCWarning(lcUi).noquote() << "user window:" << error.text();
    ShowMsg(error.text());
}

QString itemId(const QTreeWidgetItem *item)
{
    // An empty string stands for "no user". This covers a null item, the root (it has no IDRole)
    // and a stale item.
    return item ? item->data(0, TForm_UserManager::IDRole).toString() : QString();
}

// Every item of a tree in tree order (a node before its children).
void forEachItem(const QTreeWidget *tree, const std::function<void(QTreeWidgetItem *)> &visit)
{
    // The lambda refers to itself through the captured std::function, so it must be a named object
    // rather than an auto lambda. The visitor runs before the node's children are read.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        visit(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
}

// The permission check tree. A node can be dragged onto any node outside its own
// subtree; the drop does not move the item itself: it reports the move, and the
// window stores it and reloads the tree from the table.
class PermissionCheckTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

    // Set by the window. The drop posts this call later instead of making it directly.
    std::function<void(const QString &draggedId, const QString &targetId)> onMove;

protected:
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // The base class accepts or rejects first, and the override only narrows that answer.
        // Without a valid target the cursor shows "no drop", so no drop is offered onto the node
        // itself or anything below it.
        QTreeWidget::dragMoveEvent(event);
        if (event->isAccepted() && !dropTarget(event))
            event->ignore();
    }

    void dropEvent(QDropEvent *event) override
    {
        // Both items are read before the view state is reset below, while the selection and the
        // drop indicator still describe this drag.
        QTreeWidgetItem *target = dropTarget(event);
        QTreeWidgetItem *dragged = draggedItem();
        // The base dropEvent is never called, so the drag cleanup it would do is done here.
        // Otherwise the view could keep auto-scrolling or remain in the dragging state.
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
        if (!target || !dragged) {
            event->ignore();
            return;
        }
        // Copy, not move: the view must not remove the dragged row afterwards.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // Only ids leave this method, because the queued call runs after the tree has been rebuilt
        // and these item pointers are gone by then.
        const QString draggedId = itemId(dragged);
        const QString targetId = itemId(target);
        // The tree is rebuilt, which must not happen while the drag is still running.
        QMetaObject::invokeMethod(
            this, [this, draggedId, targetId] { if (onMove) onMove(draggedId, targetId); }, Qt::QueuedConnection);
    }

private:
    QTreeWidgetItem *draggedItem() const
    {
        const QList<QTreeWidgetItem *> selected = selectedItems();
        // The tree uses single selection, so the first selected item is the one being dragged.
        return selected.isEmpty() ? nullptr : selected.first();
    }

    // The node under the cursor when the dragged node may go there, else nullptr.
    QTreeWidgetItem *dropTarget(const QDropEvent *event) const
    {
        // Only drags that start in this same tree and land on an item (not above or below it) are
        // accepted.
        if (event->source() != this || dropIndicatorPosition() != OnItem)
            return nullptr;
        QTreeWidgetItem *target = itemAt(event->position().toPoint());
        QTreeWidgetItem *dragged = draggedItem();
        if (!target || !dragged)
            return nullptr;
        // Walks up from the target. Reaching the dragged node means the target is the node itself
        // or one of its descendants. For example, dragging A onto A's grandchild finds A two steps
        // up, so the drop is rejected.
        for (const QTreeWidgetItem *up = target; up; up = up->parent()) {
            if (up == dragged)
                return nullptr;
        }
        return target;
    }
};

QToolButton *makeToolButton(QToolBar *bar, const QString &name, const QString &text, QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(bar->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Clicking a button leaves focus in the current editor, so after a Save click the cursor stays
    // where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumWidth(64);
    bar->addWidget(button);
    return button;
}

QLineEdit *makeEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

TForm_UserManager::TForm_UserManager(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_UserManager"));
    setWindowTitle(QStringLiteral("用户管理"));
    setModal(true);
    buildUi();
    try {
        // Wrapped so that the window still opens with empty trees when the database cannot be
        // read.
        loadUserList();
        loadPermissionTree();
    } catch (const DbError &error) {
        showDbError(error);
    }
    // The signal is not blocked here, so this runs TreeView_FenLeiChange for the root, which
    // clears the form. The explicit calls after it set the add state regardless.
    TreeView_FenLei->setCurrentItem(m_root);
    clearFields();
    m_state = State::Add;
}

void TForm_UserManager::buildUi()
{
    resize(700, 500);

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar_User"));
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setStyleSheet(QStringLiteral("QToolBar#ToolBar_User { background: #f3f5f8; border: none;"
                                          " border-bottom: 1px solid #d5dae1; padding: 3px 6px; spacing: 4px; }"));
    ToolButton_Add = makeToolButton(toolBar, QStringLiteral("ToolButton_Add"), QStringLiteral("添加"),
                                    QStyle::SP_FileDialogNewFolder);
    ToolButton_Save = makeToolButton(toolBar, QStringLiteral("ToolButton_Save"), QStringLiteral("保存"),
                                     QStyle::SP_DialogSaveButton);
    ToolButton_Delete = makeToolButton(toolBar, QStringLiteral("ToolButton_Delete"), QStringLiteral("删除"),
                                       QStyle::SP_TrashIcon);
    toolBar->addSeparator();
    ToolButton_Refresh = makeToolButton(toolBar, QStringLiteral("ToolButton_Refresh"), QStringLiteral("刷新"),
                                        QStyle::SP_BrowserReload);
    toolBar->addSeparator();
    ToolButton_Quit = makeToolButton(toolBar, QStringLiteral("ToolButton_Quit"), QStringLiteral("退出"),
                                     QStyle::SP_DialogCloseButton);

    TreeView_FenLei = new QTreeWidget(this);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    TreeView_FenLei->setFixedWidth(190);
    TreeView_FenLei->setSelectionMode(QAbstractItemView::SingleSelection);

    PageControl_User = new QTabWidget(this);
    PageControl_User->setObjectName(QStringLiteral("PageControl_User"));

    auto *pageInfo = new QWidget(PageControl_User);
    pageInfo->setObjectName(QStringLiteral("TabSheet_Info"));
    LabeledEdit_Name = makeEdit(pageInfo, QStringLiteral("LabeledEdit_Name"), 50);
    LabeledEdit_Phone = makeEdit(pageInfo, QStringLiteral("LabeledEdit_Phone"), 50);
    LabeledEdit_QQ = makeEdit(pageInfo, QStringLiteral("LabeledEdit_QQ"), 50);
    LabeledEdit_MSN = makeEdit(pageInfo, QStringLiteral("LabeledEdit_MSN"), 50);
    LabeledEdit_EMail = makeEdit(pageInfo, QStringLiteral("LabeledEdit_EMail"), 100);
    Memo_BeiZhu = new QPlainTextEdit(pageInfo);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    Memo_BeiZhu->setTabChangesFocus(true);
    // Routes the memo's key presses through eventFilter, where a plain Enter moves focus on.
    Memo_BeiZhu->installEventFilter(this);

    auto *form = new QFormLayout(pageInfo);
    form->setContentsMargins(24, 20, 32, 20);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("用户名："), LabeledEdit_Name);
    form->addRow(QStringLiteral("电话："), LabeledEdit_Phone);
    form->addRow(QStringLiteral("QQ："), LabeledEdit_QQ);
    form->addRow(QStringLiteral("MSN："), LabeledEdit_MSN);
    form->addRow(QStringLiteral("电子邮件："), LabeledEdit_EMail);
    form->addRow(QStringLiteral("备注："), Memo_BeiZhu);
    if (auto *memoLabel = qobject_cast<QLabel *>(form->labelForField(Memo_BeiZhu)))
        memoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    PageControl_User->addTab(pageInfo, QStringLiteral("用户基本信息"));

    auto *pageRights = new QWidget(PageControl_User);
    pageRights->setObjectName(QStringLiteral("TabSheet_QuanXian"));
    auto *checkTree = new PermissionCheckTree(pageRights);
    // The tree only reports ids. This lambda hands them to the window, which stores the move and
    // rebuilds the tree.
    checkTree->onMove = [this](const QString &draggedId, const QString &targetId) {
        RzCheckTree_QuanXianDragDrop(draggedId, targetId);
    };
    RzCheckTree_QuanXian = checkTree;
    RzCheckTree_QuanXian->setObjectName(QStringLiteral("RzCheckTree_QuanXian"));
    RzCheckTree_QuanXian->setHeaderHidden(true);
    RzCheckTree_QuanXian->setSelectionMode(QAbstractItemView::SingleSelection);
    RzCheckTree_QuanXian->setDragEnabled(true);
    RzCheckTree_QuanXian->setAcceptDrops(true);
    RzCheckTree_QuanXian->setDropIndicatorShown(true);
    RzCheckTree_QuanXian->setDragDropMode(QAbstractItemView::InternalMove);
    // Together with the OnItem test in dropTarget, this means every drop re-parents a node and
    // never reorders its siblings.
    RzCheckTree_QuanXian->setDragDropOverwriteMode(true);   // drops land on a node, never between nodes
    auto *rightsLayout = new QVBoxLayout(pageRights);
    rightsLayout->setContentsMargins(6, 6, 6, 6);
    rightsLayout->addWidget(RzCheckTree_QuanXian);
    PageControl_User->addTab(pageRights, QStringLiteral("用户权限分配"));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(8);
    body->addWidget(TreeView_FenLei);
    body->addWidget(PageControl_User, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addLayout(body, 1);

    setTabOrder(LabeledEdit_Name, LabeledEdit_Phone);
    setTabOrder(LabeledEdit_Phone, LabeledEdit_QQ);
    setTabOrder(LabeledEdit_QQ, LabeledEdit_MSN);
    setTabOrder(LabeledEdit_MSN, LabeledEdit_EMail);
    setTabOrder(LabeledEdit_EMail, Memo_BeiZhu);

    connect(ToolButton_Add, &QToolButton::clicked, this, &TForm_UserManager::ToolButton_AddClick);
    connect(ToolButton_Save, &QToolButton::clicked, this, &TForm_UserManager::ToolButton_SaveClick);
    connect(ToolButton_Delete, &QToolButton::clicked, this, &TForm_UserManager::ToolButton_DeleteClick);
    connect(ToolButton_Refresh, &QToolButton::clicked, this, &TForm_UserManager::ToolButton_RefreshClick);
    connect(ToolButton_Quit, &QToolButton::clicked, this, &TForm_UserManager::ToolButton_QuitClick);
    connect(TreeView_FenLei, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { TreeView_FenLeiChange(current); });
}

void TForm_UserManager::loadUserList()
{
    // Blocked so that clear() and the rebuilt items do not trigger TreeView_FenLeiChange on items
    // that are about to disappear. The caller decides what is selected afterwards.
    const QSignalBlocker blocker(TreeView_FenLei);
    TreeView_FenLei->clear();
    // clear() has deleted the previous root, so m_root always points to the root of the current
    // list.
    m_root = new QTreeWidgetItem(TreeView_FenLei, {QStringLiteral("用户列表")});
    m_root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    const QIcon userIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const UserListEntry &user : LoadUserList()) {
        auto *item = new QTreeWidgetItem(m_root, {user.Name});
        item->setData(0, IDRole, user.ID);
        item->setIcon(0, userIcon);
    }
    TreeView_FenLei->expandAll();
}

// Group nodes carry codes of their own, and a group counts as granted when any
// node below it is. The check tree expresses exactly that: every node is
// auto-tristate, so a group shows checked when all nodes below it are, partially
// checked when some are and unchecked when none are, and saving takes the code
// of every checked or partially checked node. The marks of a user are set in
// tree order, a group before the nodes below it: a group whose code is in the
// string therefore cannot force marks onto its children, and a group whose code
// is missing still shows the state of its children (it gains its code at the
// next save). A group whose own code is in the string but none of whose children
// are shows unchecked and loses its code at the next save: on its own it grants
// nothing the program checks.
void TForm_UserManager::loadPermissionTree()
{
    RzCheckTree_QuanXian->clear();
    // Recursive for the same reason as forEachItem. A null parent means a top-level node of the
    // tree.
    const std::function<void(const QList<PermissionNode> &, QTreeWidgetItem *)> add =
        [&](const QList<PermissionNode> &nodes, QTreeWidgetItem *parent) {
            for (const PermissionNode &node : nodes) {
                auto *item = parent ? new QTreeWidgetItem(parent, {node.Text})
                                    : new QTreeWidgetItem(RzCheckTree_QuanXian, {node.Text});
                item->setData(0, IDRole, node.ID);
                item->setData(0, CodeRole, node.Code);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               | Qt::ItemIsAutoTristate | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
                // Every node starts unchecked. The marks are applied afterwards by
                // ApplyPermissions, which is why a rebuild loses the marks on screen unless the
                // caller saves them first.
                item->setCheckState(0, Qt::Unchecked);
                add(node.children, item);
            }
        };
    // Top-level nodes are added first. Each node's children are added right after the node, so the
    // order shown matches the order LoadPermissionTree returned.
    add(LoadPermissionTree(), nullptr);
    RzCheckTree_QuanXian->expandAll();
}

QString TForm_UserManager::CheckedPermissions() const
{
    QList<int> codes;
    forEachItem(RzCheckTree_QuanXian, [&codes](QTreeWidgetItem *item) {
        const QVariant code = item->data(0, CodeRole);
        // Nodes without a CodeRole value are skipped. Partially checked groups count as granted.
        // For example, group G (code 10) with a checked child a (11) and an unchecked child b (12)
        // is partially checked, so it yields codes 10, 11 in that order.
        if (!code.isNull() && item->checkState(0) != Qt::Unchecked)
            codes.append(code.toInt());
    });
    return BuildPermissionString(codes);
}

void TForm_UserManager::ApplyPermissions(const QString &permissions)
{
    forEachItem(RzCheckTree_QuanXian, [&permissions](QTreeWidgetItem *item) {
        const QVariant code = item->data(0, CodeRole);
        // A node without a code is always set unchecked here. With auto-tristate, its displayed
        // state is then recomputed from its children as they are set later in the walk.
        const bool granted = !code.isNull() && PermissionStringHas(permissions, code.toInt());
        item->setCheckState(0, granted ? Qt::Checked : Qt::Unchecked);
    });
}

void TForm_UserManager::clearFields()
{
    for (QLineEdit *edit : {LabeledEdit_Name, LabeledEdit_Phone, LabeledEdit_QQ, LabeledEdit_MSN, LabeledEdit_EMail})
        edit->clear();
    Memo_BeiZhu->clear();
    // A new account starts without any permission.
    ApplyPermissions(QStringLiteral("_"));
    // Emptying the id is what marks the form as not yet bound to a stored user.
    // ToolButton_SaveClick refuses to save in edit state without an id.
    m_userId.clear();
    m_neiZhi = 0;
}

void TForm_UserManager::TreeView_FenLeiChange(QTreeWidgetItem *item)
{
    const QString id = item == m_root ? QString() : itemId(item);
    // The root and items without an id both lead to an empty form in add state.
    if (id.isEmpty()) {
        clearFields();
        m_state = State::Add;
        return;
    }
    try {
        const std::optional<UserDetails> user = LoadUser(id);
        // The user no longer exists, for example because it was deleted elsewhere after the list
        // was loaded. The form falls back to add state.
        if (!user) {
            clearFields();
            m_state = State::Add;
            return;
        }
        LabeledEdit_Name->setText(user->Name);
        LabeledEdit_Phone->setText(user->Phone);
        LabeledEdit_QQ->setText(user->QQ);
        LabeledEdit_MSN->setText(user->MSN);
        LabeledEdit_EMail->setText(user->Email);
        Memo_BeiZhu->setPlainText(user->BeiZhu);
        ApplyPermissions(user->QuanXian);
        // The id and state are set only after every field is filled. If a DbError is thrown, the
        // form and state keep whatever they held before.
        m_userId = user->ID;
        m_neiZhi = user->NeiZhi;
        m_state = State::Edit;
    } catch (const DbError &error) {
        showDbError(error);
    }
}

QString TForm_UserManager::selectedUserId() const
{
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    // Returns empty for the root and when nothing is current.
    return item == m_root ? QString() : itemId(item);
}

void TForm_UserManager::selectUser(const QString &id)
{
    // Falls back to the root when the id is empty or no longer in the list, so the selection
    // always lands on some item.
    QTreeWidgetItem *found = m_root;
    for (int i = 0; m_root && i < m_root->childCount(); ++i) {
        if (itemId(m_root->child(i)) == id)
            found = m_root->child(i);
    }
    // Signals are blocked here, so the caller must load the form for the new current item itself,
    // as ToolButton_RefreshClick does.
    const QSignalBlocker blocker(TreeView_FenLei);
    TreeView_FenLei->setCurrentItem(found);
}

void TForm_UserManager::ToolButton_AddClick()
{
    {
        // Blocked so that this move to the root does not clear the form a second time through
        // TreeView_FenLeiChange. clearFields follows anyway.
        const QSignalBlocker blocker(TreeView_FenLei);
        TreeView_FenLei->setCurrentItem(m_root);
    }
    clearFields();
    m_state = State::Add;
    // Switches to the details tab so the focused name field is visible.
    PageControl_User->setCurrentIndex(0);
    LabeledEdit_Name->setFocus();
}

void TForm_UserManager::ToolButton_SaveClick()
{
    // Only whitespace counts as empty here, but the untrimmed text is what gets saved.
    if (LabeledEdit_Name->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请填写用户登录名！"));
        PageControl_User->setCurrentIndex(0);
        LabeledEdit_Name->setFocus();
        return;
    }
    // Edit state without an id can only arise from an inconsistent form. The save is dropped
    // silently.
    if (m_state == State::Edit && m_userId.isEmpty())
        return;
    UserDetails fields;
    fields.ID = m_userId;
    fields.Name = LabeledEdit_Name->text();
    fields.Phone = LabeledEdit_Phone->text();
    fields.QQ = LabeledEdit_QQ->text();
    fields.MSN = LabeledEdit_MSN->text();
    fields.Email = LabeledEdit_EMail->text();
    fields.BeiZhu = Memo_BeiZhu->toPlainText();
    fields.QuanXian = CheckedPermissions();
    UserSaveResult result;
    try {
        result = SaveUser(m_state == State::Add ? UserEditState::Add : UserEditState::Edit, fields);
    } catch (const DbError &error) {
        showDbError(error);
        return;
    }
    // The message is shown whether the save succeeded or not.
    if (!result.message.isEmpty())
        ShowMsg(result.message);
    if (!result.ok)
        return;
    // After adding a user the form is emptied, and the refresh keeps the root selected, so the
    // window stays in add state. After an edit, the refresh reloads the same user from the
    // database.
    if (m_state == State::Add)
        clearFields();
    ToolButton_RefreshClick();
}

void TForm_UserManager::ToolButton_DeleteClick()
{
    // Nothing happens when the root or nothing is selected.
    const QString id = selectedUserId();
    if (id.isEmpty())
        return;
    try {
        // Checked before asking for confirmation, so the user is never asked about a deletion that
        // would be refused.
        const QString refusal = UserDeletionRefusal(id);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
        if (AskMsg(QStringLiteral("确定要删除该记录？"), 1, 1) == 7)
            return;
        const UserDeleteResult result = DeleteUser(id);
        if (!result.ok) {
            if (!result.message.isEmpty())
                ShowMsg(result.message);
            return;
        }
        QTreeWidgetItem *item = TreeView_FenLei->currentItem();
        // The current item is moved off before the item is deleted, and this runs unblocked, so
        // the form is cleared and the state becomes add. The item pointer is held until then so it
        // can be deleted afterwards.
        TreeView_FenLei->setCurrentItem(m_root);   // back to add state
        delete item;
        ShowMsg(result.message);
    } catch (const DbError &error) {
        showDbError(error);
    }
}

void TForm_UserManager::ToolButton_RefreshClick()
{
    // Read before the list is rebuilt, because rebuilding replaces every item.
    const QString id = selectedUserId();
    try {
        loadUserList();
    } catch (const DbError &error) {
        showDbError(error);
        return;
    }
    selectUser(id);
    // Needed because selectUser blocks the change signal. This reloads the user, or empties the
    // form when the user is gone or the root is selected.
    TreeView_FenLeiChange(TreeView_FenLei->currentItem());
}

void TForm_UserManager::ToolButton_QuitClick()
{
    close();
}

void TForm_UserManager::RzCheckTree_QuanXianDragDrop(const QString &draggedId, const QString &targetId)
{
    // Captured before the rebuild, because loadPermissionTree resets every mark to unchecked. The
    // marks are then re-applied by code, so a moved node keeps its code's mark under its new
    // parent.
    const QString marks = CheckedPermissions();
    try {
        // A false result means the move was not stored. The tree and its marks are then left
        // exactly as they were.
        if (!MovePermissionNode(draggedId, targetId))
            return;
        loadPermissionTree();
    } catch (const DbError &error) {
        showDbError(error);
        return;
    }
    ApplyPermissions(marks);
    // Selects and scrolls to the moved node in its new place, located by id because the items were
    // recreated.
    forEachItem(RzCheckTree_QuanXian, [this, &draggedId](QTreeWidgetItem *item) {
        if (itemId(item) == draggedId) {
            RzCheckTree_QuanXian->setCurrentItem(item);
            RzCheckTree_QuanXian->scrollToItem(item);
        }
    });
}

bool TForm_UserManager::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves on from the remarks too (Shift+Enter still breaks the line).
    if (watched == Memo_BeiZhu && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            // Consumed, so the memo never receives the line break.
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
