#pragma once

#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// "员工管理": the employees in a tree, the chosen one's fields beside it.
class TForm_YuanGongManager : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_YuanGongManager(QWidget *owner = nullptr);

    void ToolButton_AddClick();
    void ToolButton_SaveClick();
    void ToolButton_DeleteClick();
    void ToolButton_RefreshClick();

    // Tree items of employees carry this marker in Qt::UserRole + 1 (the root does not).
    static constexpr int EmployeeMarker = 2;

    QTreeWidget *TreeView_YuanGong;
    QLineEdit *Edit_Name;
    QRadioButton *RadioButton_Man;
    QRadioButton *RadioButton_Woman;
    QLineEdit *Edit_ShenFenZhengHao;
    QLineEdit *Edit_Phone;
    QLineEdit *Edit_QQ;
    QLineEdit *Edit_Email;
    QPlainTextEdit *Memo_BeiZhu;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadTree();
    void selectionChanged(QTreeWidgetItem *item);
    void clearFields();
    void checkIdCard();
    bool isEmployee(const QTreeWidgetItem *item) const;
    void run(const std::function<void()> &step);
};
