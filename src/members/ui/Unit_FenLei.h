#pragma once

#include "Unit_DialogTemplate.h"

class QPushButton;
class QTreeWidget;

// "选择所属分类": picks a member category for the member list's "选择分类".
// ResultOK with the chosen category ID; the root cannot be chosen.
class TForm_FenLei : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_FenLei(const QString &table = QStringLiteral("HuiYuanFenLei"), QWidget *owner = nullptr);

    QString categoryId() const { return m_id; }

    void BitBtn_OKClick();

    QTreeWidget *TreeView_FenLei;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;

private:
    QString m_id;
};
