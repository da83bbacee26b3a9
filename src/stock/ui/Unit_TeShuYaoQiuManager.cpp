/*
 * Implements a fixed-size, always-on-top dialog for keeping special requirements, each a name
 * within a group. The grid is opened from SpecialRequirements::list on first show. Clicking a row
 * copies its name and group into the two edits, and the Add, Save and Delete buttons pass the
 * edits or the current row's ID to SpecialRequirements, then refresh the grid in place. Refusals
 * come back as a message in RequirementResult, while database errors are logged and shown. Enter
 * walks the edits and adds from the name edit, so a list can be typed without the mouse.
 */
#include "Unit_TeShuYaoQiuManager.h"

#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "SpecialRequirements.h"
#include "UiStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Logs under lcStock and shows the same text to the user; every DbError caught in this file goes
// through here.
void reportDbError(const DbError &error)
{
    qCWarning(lcStock).noquote() << "special requirements:" << error.text();
    ShowMsg(error.text());
}

// True for Return or keypad Enter with no modifier other than the keypad flag; Shift+Return, for
// example, does not count as Enter.
bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TForm_TeShuYaoQiuManager::TForm_TeShuYaoQiuManager(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                         | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form_TeShuYaoQiuManager"));
    setWindowTitle(QStringLiteral("特殊要求管理"));
    setFont(ProgramFont());
    // The white window colour only paints because autoFillBackground is switched on afterwards.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    buildUi();
}

void TForm_TeShuYaoQiuManager::buildUi()
{
    DBGridEh_TeShuYaoQiu = new DataGrid(QStringLiteral("DBGridEh_TeShuYaoQiu"), this);
    DBGridEh_TeShuYaoQiu->setAlternatingRowColors(true);
    DBGridEh_TeShuYaoQiu->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh_TeShuYaoQiu->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("特殊要求"), 200)
            .withFooter(DataGridColumn::Footer::Count, QStringLiteral("总计：0笔")),
        DataGridColumn(QStringLiteral("GroupName"), QStringLiteral("所在组"), 160),
    });
    // The grid and both edits are watched so that eventFilter sees Enter before the dialog's own
    // key handling does.
    DBGridEh_TeShuYaoQiu->installEventFilter(this);
    connect(DBGridEh_TeShuYaoQiu, &QAbstractItemView::clicked, this, &TForm_TeShuYaoQiuManager::rowClicked);

    Edit_GroupName = new QLineEdit(this);
    Edit_GroupName->setObjectName(QStringLiteral("Edit_GroupName"));
    Edit_Name = new QLineEdit(this);
    Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
    for (QLineEdit *edit : {Edit_GroupName, Edit_Name}) {
        edit->setMinimumHeight(26);
        edit->installEventFilter(this);
    }

    BitBtn_Add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("添加"), this);
    BitBtn_Add->setObjectName(QStringLiteral("BitBtn_Add"));
    BitBtn_Save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存"), this);
    BitBtn_Save->setObjectName(QStringLiteral("BitBtn_Save"));
    BitBtn_Delete = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("删除"), this);
    BitBtn_Delete->setObjectName(QStringLiteral("BitBtn_Delete"));
    for (QPushButton *button : {BitBtn_Add, BitBtn_Save, BitBtn_Delete}) {
        button->setMinimumSize(80, 30);
        // With auto-default off, no button becomes the dialog default, so Enter never clicks one;
        // eventFilter and keyPressEvent decide what Enter does.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);   // Tab stays in the two edits
    }
    connect(BitBtn_Add, &QPushButton::clicked, this, &TForm_TeShuYaoQiuManager::BitBtn_AddClick);
    connect(BitBtn_Save, &QPushButton::clicked, this, &TForm_TeShuYaoQiuManager::BitBtn_SaveClick);
    connect(BitBtn_Delete, &QPushButton::clicked, this, &TForm_TeShuYaoQiuManager::BitBtn_DeleteClick);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(new QLabel(QStringLiteral("所在分组"), this), 0, 0);
    fields->addWidget(Edit_GroupName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("特殊要求"), this), 1, 0);
    fields->addWidget(Edit_Name, 1, 1);
    fields->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn_Add);
    buttons->addWidget(BitBtn_Save);
    buttons->addWidget(BitBtn_Delete);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->addWidget(DBGridEh_TeShuYaoQiu, 1);
    layout->addSpacing(6);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setTabOrder(Edit_GroupName, Edit_Name);
    setFixedSize(430, 440);
}

void TForm_TeShuYaoQiuManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    try {
        const SqlStatement statement = SpecialRequirements::list();
        DBGridEh_TeShuYaoQiu->open(statement.sql, statement.params);
    } catch (const DbError &error) {
        reportDbError(error);
    }
    // Column widths are fitted after showing, when the viewport has its real size.
    fitColumns();
    Edit_GroupName->setFocus();
}

void TForm_TeShuYaoQiuManager::fitColumns()
{
    // Splits the viewport 55/45, and the integer remainder goes to the second column; for example,
    // width 401 gives 220 and 181.
    const int width = DBGridEh_TeShuYaoQiu->viewport()->width();
    DBGridEh_TeShuYaoQiu->setColumnWidth(0, width * 11 / 20);
    DBGridEh_TeShuYaoQiu->setColumnWidth(1, width - width * 11 / 20);
}

void TForm_TeShuYaoQiuManager::refresh()
{
    DBGridEh_TeShuYaoQiu->RefreshKeepPosition();
}

void TForm_TeShuYaoQiuManager::rowClicked()
{
    // A closed or empty grid has no current row to read, so the edits keep what they hold.
    if (!DBGridEh_TeShuYaoQiu->isOpen() || DBGridEh_TeShuYaoQiu->rowCount() == 0)
        return;
    Edit_Name->setText(DBGridEh_TeShuYaoQiu->currentValue(QStringLiteral("Name")).toString());
    Edit_GroupName->setText(DBGridEh_TeShuYaoQiu->currentValue(QStringLiteral("GroupName")).toString());
}

void TForm_TeShuYaoQiuManager::BitBtn_AddClick()
{
    try {
        const RequirementResult result = SpecialRequirements::add(Edit_GroupName->text(), Edit_Name->text());
        // A refused add shows the reason and changes nothing else; the grid is refreshed only
        // after a successful add.
        if (!result.ok) {
            ShowMsg(result.message);
            return;
        }
        refresh();
    } catch (const DbError &error) {
        reportDbError(error);
        return;
    }
    // The next requirement of the same group is typed over this one.
    Edit_Name->setFocus();
    Edit_Name->selectAll();
}

void TForm_TeShuYaoQiuManager::BitBtn_SaveClick()
{
    if (!DBGridEh_TeShuYaoQiu->isOpen())
        return;
    // With no rows there is no current ID, so -1 is passed and SpecialRequirements::save decides
    // what that means.
    const qint64 id = DBGridEh_TeShuYaoQiu->rowCount() > 0
                          ? DBGridEh_TeShuYaoQiu->currentValue(QStringLiteral("ID")).toLongLong()
                          : -1;
    try {
        const RequirementResult result = SpecialRequirements::save(id, Edit_GroupName->text(), Edit_Name->text());
        if (!result.ok) {
            ShowMsg(result.message);
            return;
        }
        refresh();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_TeShuYaoQiuManager::BitBtn_DeleteClick()
{
    // Deletes the current row at once, with no confirmation; an empty or closed grid does nothing.
    if (!DBGridEh_TeShuYaoQiu->isOpen() || DBGridEh_TeShuYaoQiu->rowCount() == 0)
        return;
    try {
        SpecialRequirements::remove(DBGridEh_TeShuYaoQiu->currentValue(QStringLiteral("ID")).toLongLong());
        refresh();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

bool TForm_TeShuYaoQiuManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the name edit adds the requirement; in the group edit or the grid it moves
        // focus on. The event is consumed either way, so QDialog does not also act on it.
        if (isEnter(key)) {
            if (watched == Edit_Name)
                BitBtn_AddClick();
            else
                focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_TeShuYaoQiuManager::keyPressEvent(QKeyEvent *event)
{
    // Enter that reaches the dialog itself also moves focus on instead of going to QDialog.
    if (isEnter(event)) {
        focusNextChild();
        return;
    }
    // Escape closes the dialog through close() instead of leaving it to QDialog.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
