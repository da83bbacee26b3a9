#pragma once

#include <QWidget>

class DataGrid;
class DataGridModel;

// The footer row of a DataGrid: one cell under every shown column, painted from
// the horizontal header's geometry so that it follows resizing, moving and
// scrolling. The texts come from the model (its totals).
class DataGridFooter final : public QWidget
{
public:
    DataGridFooter(DataGrid *grid, DataGridModel *model);

    int xOffset = 0;   // viewport x minus footer x

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DataGrid *m_grid;
    DataGridModel *m_model;
};
