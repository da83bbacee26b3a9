#pragma once

#include "Unit_DialogTemplate.h"

class DataGrid;
class QListWidget;

// The held tickets: pick one to take it back (double-click or Enter).
class TForm_GuaZhangList : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_GuaZhangList(QWidget *owner = nullptr);

    // The chosen ticket number after OK.
    QString SellNum() const { return m_chosen; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showLines();
    void choose();

    QListWidget *ListView_GuaZhang;
    DataGrid *DBGridEh_Detail;
    QString m_chosen;
};
