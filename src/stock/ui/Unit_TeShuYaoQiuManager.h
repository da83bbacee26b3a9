/*
 * Declares the special requirements dialog: a grid of requirements with their group, two edits,
 * and Add, Save and Delete buttons whose click handlers are public. Loading happens on the first
 * show, guarded by m_shownOnce.
 */
#pragma once

#include <QDialog>

class DataGrid;
class QLineEdit;
class QPushButton;

// "特殊要求管理": keeps the catalogue of special requirements by group.
class TForm_TeShuYaoQiuManager : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_TeShuYaoQiuManager(QWidget *owner = nullptr);

    void BitBtn_AddClick();
    void BitBtn_SaveClick();
    void BitBtn_DeleteClick();
    void rowClicked();

    DataGrid *DBGridEh_TeShuYaoQiu = nullptr;
    QLineEdit *Edit_GroupName = nullptr;
    QLineEdit *Edit_Name = nullptr;
    QPushButton *BitBtn_Add = nullptr;
    QPushButton *BitBtn_Save = nullptr;
    QPushButton *BitBtn_Delete = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void refresh();
    void fitColumns();

    // Set on the first showEvent, so showing the dialog again does not reopen the grid.
    bool m_shownOnce = false;
};
