/*
 * Modal employee editor. On the left is a tree with one root item and one child per employee. On
 * the right is a form of one employee's fields, with a toolbar above for add, save, delete,
 * refresh and exit. Choosing a child loads that employee through Employees::Load and switches the
 * shared Employees::AddingMode off. Choosing the root, or pressing Add, clears the form and
 * switches it on. Save then adds or updates according to that flag. The toolbar actions, the
 * selection change and the first load run through run, which turns a DbError into a log line and a
 * message.
 */
#include "Unit_YuanGongManager.h"

#include "Database.h"
#include "Employees.h"
#include "Logging.h"
#include "Messages.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// IdRole holds the employee ID. MarkerRole tags the items that stand for employees, which tells
// them apart from the root.
const int IdRole = Qt::UserRole;
const int MarkerRole = Qt::UserRole + 1;

} // namespace

TForm_YuanGongManager::TForm_YuanGongManager(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_YuanGongManager"));
    setWindowTitle(QStringLiteral("员工管理"));

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar_YuanGong"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each action and its tool button get the same object name, so either can be found by name.
    const auto tool = [this, toolBar](const char *name, const QString &text, QStyle::StandardPixmap icon,
                                      const std::function<void()> &handler) {
        QAction *action = toolBar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QLatin1String(name));
        if (QWidget *button = toolBar->widgetForAction(action))
            button->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { run(handler); });
    };
    tool("ToolButton_Add", QStringLiteral("添加"), QStyle::SP_FileDialogNewFolder, [this] { ToolButton_AddClick(); });
    tool("ToolButton_Save", QStringLiteral("保存"), QStyle::SP_DialogSaveButton, [this] { ToolButton_SaveClick(); });
    tool("ToolButton_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon, [this] { ToolButton_DeleteClick(); });
    tool("ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload, [this] { ToolButton_RefreshClick(); });
    tool("ToolButton_Exit", QStringLiteral("退出"), QStyle::SP_DialogCloseButton, [this] { done(ResultClose); });

    TreeView_YuanGong = new QTreeWidget(this);
    TreeView_YuanGong->setObjectName(QStringLiteral("TreeView_YuanGong"));
    TreeView_YuanGong->setHeaderHidden(true);
    TreeView_YuanGong->setRootIsDecorated(false);
    TreeView_YuanGong->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView_YuanGong->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView_YuanGong->setMinimumWidth(180);
    // The slot goes through run because loading an employee reads the database.
    connect(TreeView_YuanGong, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { run([this, item] { selectionChanged(item); }); });

    const auto makeEdit = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    Edit_Name = makeEdit("Edit_Name");
    RadioButton_Man = new QRadioButton(QStringLiteral("男"), this);
    RadioButton_Man->setObjectName(QStringLiteral("RadioButton_Man"));
    RadioButton_Woman = new QRadioButton(QStringLiteral("女"), this);
    RadioButton_Woman->setObjectName(QStringLiteral("RadioButton_Woman"));
    auto *sexes = new QButtonGroup(this);
    sexes->addButton(RadioButton_Man);
    sexes->addButton(RadioButton_Woman);
    // Man is checked by default. The group is exclusive, so one sex is always chosen.
    RadioButton_Man->setChecked(true);
    Edit_ShenFenZhengHao = makeEdit("Edit_ShenFenZhengHao");
    Edit_Phone = makeEdit("Edit_Phone");
    Edit_QQ = makeEdit("Edit_QQ");
    Edit_Email = makeEdit("Edit_Email");
    Memo_BeiZhu = new QPlainTextEdit(this);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    // setTabChangesFocus makes Tab leave the memo. The event filter below does the same for Enter.
    Memo_BeiZhu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_BeiZhu->setTabChangesFocus(true);
    Memo_BeiZhu->installEventFilter(this);
    // The ID-card number is checked when editing finishes. A non-empty warning is only shown;
    // saving is not blocked.
    connect(Edit_ShenFenZhengHao, &QLineEdit::editingFinished, this, &TForm_YuanGongManager::checkIdCard);

    auto *sexRow = new QHBoxLayout;
    sexRow->addWidget(RadioButton_Man);
    sexRow->addWidget(RadioButton_Woman);
    sexRow->addStretch();
    auto *fields = new QWidget(this);
    auto *form = new QFormLayout(fields);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("*姓名："), Edit_Name);
    form->addRow(QStringLiteral("性别："), sexRow);
    form->addRow(QStringLiteral("身份证号："), Edit_ShenFenZhengHao);
    form->addRow(QStringLiteral("电话："), Edit_Phone);
    form->addRow(QStringLiteral("QQ："), Edit_QQ);
    form->addRow(QStringLiteral("电子邮件："), Edit_Email);
    form->addRow(QStringLiteral("备注："), Memo_BeiZhu);
    setTabOrder(Edit_Name, RadioButton_Man);
    setTabOrder(RadioButton_Man, RadioButton_Woman);
    setTabOrder(RadioButton_Woman, Edit_ShenFenZhengHao);
    setTabOrder(Edit_ShenFenZhengHao, Edit_Phone);
    setTabOrder(Edit_Phone, Edit_QQ);
    setTabOrder(Edit_QQ, Edit_Email);
    setTabOrder(Edit_Email, Memo_BeiZhu);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(TreeView_YuanGong);
    splitter->addWidget(fields);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    setFixedSize(620, 420);

    // The first load goes through run, so a database error still leaves the dialog open with an
    // empty tree.
    run([this] { loadTree(); });
}

// Runs one step and turns a DbError into a log line and a message box, so the dialog stays open.
// Other exceptions pass through.
void TForm_YuanGongManager::run(const std::function<void()> &step)
{
    try {
        step();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "employees:" << error.text();
        ShowMsg(error.text());
    }
}

bool TForm_YuanGongManager::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the remark moves on, as everywhere else in the window.
    if (watched == Memo_BeiZhu && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true swallows the key, so no line break goes into the memo.
            focusNextChild();
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}

bool TForm_YuanGongManager::isEmployee(const QTreeWidgetItem *item) const
{
    // Only the child items created in loadTree carry the marker; the root and null fail the test.
    return item && item->data(0, MarkerRole).toInt() == EmployeeMarker;
}

void TForm_YuanGongManager::loadTree()
{
    // Signals are blocked, so clearing and refilling the tree does not fire currentItemChanged and
    // reload or clear the form along the way.
    const QSignalBlocker quiet(TreeView_YuanGong);
    TreeView_YuanGong->clear();
    const auto rows = Employees::List();
    auto *root = new QTreeWidgetItem(TreeView_YuanGong, {QStringLiteral("员工列表")});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
    for (const auto &[id, name] : rows) {
        auto *item = new QTreeWidgetItem(root, {name});
        item->setData(0, IdRole, id);
        item->setData(0, MarkerRole, EmployeeMarker);
        item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    }
    root->setExpanded(true);
    // After a reload nothing is current. With signals blocked, the form and AddingMode stay as
    // they were.
    TreeView_YuanGong->setCurrentItem(nullptr);
}

void TForm_YuanGongManager::selectionChanged(QTreeWidgetItem *item)
{
    // Null, as after a reload, leaves the form and AddingMode untouched.
    if (!item)
        return;
    // Choosing the root acts like Add: the form empties and the next save adds.
    if (!isEmployee(item)) {
        clearFields();
        return;
    }
    // The exact string 男 checks Man; any other sex checks Woman. If Load finds nothing, the fields
    // keep their contents, yet AddingMode is still switched off below.
    if (const auto employee = Employees::Load(item->data(0, IdRole).toLongLong())) {
        Edit_Name->setText(employee->Name);
        (employee->Sex == QStringLiteral("男") ? RadioButton_Man : RadioButton_Woman)->setChecked(true);
        Edit_Phone->setText(employee->Phone);
        Edit_QQ->setText(employee->QQ);
        Edit_ShenFenZhengHao->setText(employee->ShenFenZhengHao);
        Edit_Email->setText(employee->Email);
        Memo_BeiZhu->setPlainText(employee->BeiZhu);
    }
    // AddingMode lives in Employees, not in this window, and decides what ToolButton_SaveClick
    // does.
    Employees::AddingMode() = false;
}

void TForm_YuanGongManager::clearFields()
{
    for (QLineEdit *edit : {Edit_Name, Edit_Phone, Edit_QQ, Edit_ShenFenZhengHao, Edit_Email})
        edit->clear();
    Memo_BeiZhu->clear();
    Employees::AddingMode() = true;
}

void TForm_YuanGongManager::checkIdCard()
{
    const QString warning = Employees::IdCardWarning(Edit_ShenFenZhengHao->text());
    if (!warning.isEmpty())
        ShowMsg(warning);
}

void TForm_YuanGongManager::ToolButton_AddClick()
{
    clearFields();
    Edit_Name->setFocus();
}

void TForm_YuanGongManager::ToolButton_SaveClick()
{
    // Only the name is required; a blank or whitespace-only name is refused before anything else
    // is read.
    if (Edit_Name->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请填写用户登录名！"));
        Edit_Name->setFocus();
        return;
    }
    Employees::Employee employee;
    employee.Name = Edit_Name->text();
    employee.Sex = RadioButton_Man->isChecked() ? QStringLiteral("男") : QStringLiteral("女");
    employee.Phone = Edit_Phone->text();
    employee.QQ = Edit_QQ->text();
    employee.ShenFenZhengHao = Edit_ShenFenZhengHao->text();
    employee.Email = Edit_Email->text();
    employee.BeiZhu = Memo_BeiZhu->toPlainText();
    QTreeWidgetItem *current = TreeView_YuanGong->currentItem();
    // Three cases. In adding mode the employee is added. In edit mode with an employee current,
    // that ID is updated. In edit mode with no employee current, nothing is written, but the tree
    // is still reloaded.
    if (Employees::AddingMode()) {
        const QString refusal = Employees::Add(employee);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
        ShowMsg(QStringLiteral("用户添加成功！"));
        // After a successful add the form is emptied and AddingMode stays on, so the next save
        // adds another employee.
        clearFields();
    } else if (isEmployee(current)) {
        employee.ID = current->data(0, IdRole).toLongLong();
        const QString refusal = Employees::Update(employee);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
        ShowMsg(QStringLiteral("用户信息更新成功！"));
    }
    // The reload leaves nothing current. After an update, with AddingMode off, a further save
    // writes nothing until an employee is chosen again.
    loadTree();
}

void TForm_YuanGongManager::ToolButton_DeleteClick()
{
    QTreeWidgetItem *current = TreeView_YuanGong->currentItem();
    if (!isEmployee(current)) {
        // Delete with no employee selected only switches to adding mode.
        Employees::AddingMode() = true;
        return;
    }
    // Nothing is deleted unless AskMsg returns 6.
    if (AskMsg(QStringLiteral("确定要删除该记录？"), 1, 1) != 6)
        return;
    // The name sent along comes from the form, not from the tree item.
    const QString refusal = Employees::Delete(current->data(0, IdRole).toLongLong(), Edit_Name->text());
    if (!refusal.isEmpty()) {
        ShowMsg(refusal);
        return;
    }
    delete current;   // the tree moves its selection, which loads that node
    ShowMsg(QStringLiteral("删除成功！"));
    // This overrides whatever the selection move set. A save right after a delete therefore adds,
    // even while a neighbouring employee's data is shown.
    Employees::AddingMode() = true;
}

void TForm_YuanGongManager::ToolButton_RefreshClick()
{
    loadTree();
    // loadTree leaves nothing current, so this call gets null and returns at once. The form and
    // AddingMode stay as they were.
    selectionChanged(TreeView_YuanGong->currentItem());
}
