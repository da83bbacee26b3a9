#pragma once

#include "Unit_DialogTemplate.h"

class QPushButton;
class QTreeWidget;

// "选择所属分类": picks a goods category; ResultOK with its category path.
class TForm_SelectFenLei : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_SelectFenLei(QWidget *owner = nullptr);

    QString categoryPath() const { return m_path; }

    void BitBtn_OKClick();

    QTreeWidget *TreeView_FenLei = nullptr;
    QPushButton *BitBtn_OK = nullptr;
    QPushButton *BitBtn_Close = nullptr;

private:
    QString m_path;
};
