#pragma once

#include "Unit_DialogTemplate.h"

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The user and permission window "用户管理": the user list on the left, the
// selected user's details and permission check tree on the right.
class TForm_UserManager : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    // Item data roles of both trees.
    enum Role { IDRole = Qt::UserRole + 1, CodeRole };

    enum class State { Add, Edit };

    explicit TForm_UserManager(QWidget *owner = nullptr);

    State state() const { return m_state; }

    // Tool bar.
    void ToolButton_AddClick();
    void ToolButton_SaveClick();
    void ToolButton_DeleteClick();
    void ToolButton_RefreshClick();
    void ToolButton_QuitClick();

    // A permission node was dropped onto another one: moves it there (when allowed)
    // and reloads the permission tree, keeping the marks on screen.
    void RzCheckTree_QuanXianDragDrop(const QString &draggedId, const QString &targetId);

    // The permission string of the marks on screen (checked and partially checked
    // nodes, in tree order).
    QString CheckedPermissions() const;
    // Sets the marks from a permission string.
    void ApplyPermissions(const QString &permissions);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void loadUserList();
    void loadPermissionTree();
    void TreeView_FenLeiChange(QTreeWidgetItem *item);
    void clearFields();
    void selectUser(const QString &id);
    QString selectedUserId() const;

    QTreeWidget *TreeView_FenLei;
    QTabWidget *PageControl_User;
    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_Phone;
    QLineEdit *LabeledEdit_QQ;
    QLineEdit *LabeledEdit_MSN;
    QLineEdit *LabeledEdit_EMail;
    QPlainTextEdit *Memo_BeiZhu;
    QTreeWidget *RzCheckTree_QuanXian;
    QToolButton *ToolButton_Add;
    QToolButton *ToolButton_Save;
    QToolButton *ToolButton_Delete;
    QToolButton *ToolButton_Refresh;
    QToolButton *ToolButton_Quit;
    QTreeWidgetItem *m_root = nullptr;

    State m_state = State::Add;
    QString m_userId;    // the user shown in edit state
    int m_neiZhi = 0;    // NeiZhi of that user
};
