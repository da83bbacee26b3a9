#pragma once

#include "Unit_DialogTemplate.h"

class DataGrid;
class QLabel;
class QPushButton;

// "上传状态": per uploaded table the rows still waiting, the last successful upload
// and the last error, with the upload's current status line (and while the upload
// waits to reach head office again, the error that made it wait).
class TForm_SyncHealth : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_SyncHealth(QWidget *owner = nullptr);

    DataGrid *DBGridEh_Health = nullptr;
    QLabel *Label_Status = nullptr;
    QPushButton *BitBtn_Refresh = nullptr;
    QPushButton *BitBtn_Close = nullptr;

    void refresh();

private:
    // The upload's status line, and while it waits to reach head office the error that made it wait.
    void showStatus(const QString &status);
};
