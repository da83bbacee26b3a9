#pragma once

#include "Unit_DialogTemplate.h"

class DataGrid;
class QListWidget;
class QPushButton;

// "配置显示字段": one check box per grid column (in the order shown), checked
// when the column is visible. "确定" ends with ResultOK, "关闭" with ResultClose.
class TForm_GridConfig : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_GridConfig(QWidget *owner = nullptr);

    void loadColumns(const DataGrid *grid);
    // Shows or hides every listed column after its check mark.
    void applyTo(DataGrid *grid) const;

private:
    QListWidget *CheckListBox_Field;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;
};
