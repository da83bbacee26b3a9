#pragma once

#include "ShiftHandover.h"
#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

// "交班": the figures of the shift since it began, the cash taken out of the drawer
// and the float left for the next shift. Modal result 1 after the handover was
// stored, 2 on "取消", 7 on "关闭".
class TForm_JiaoBan : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_JiaoBan(QWidget *owner = nullptr);

    const ShiftFigures &figures() const { return m_figures; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void ComputeShiftFigures();
    void LabeledEdit_TiZouChange();
    void BitBtn_OKClick();
    void focusField(const QString &name, bool select);

    QLineEdit *LabeledEdit_JiaoBanRen;
    QTreeWidget *ListView_Detail;
    QLineEdit *LabeledEdit_ShangCiYiLiu;
    QLineEdit *LabeledEdit_XianJinZongE;
    QLineEdit *LabeledEdit_TiZou;
    QLineEdit *LabeledEdit_BenCiYiLiu;
    QLineEdit *LabeledEdit_LiuYan;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;
    QPushButton *BitBtn_Close;
    ShiftFigures m_figures;
    bool m_shown = false;
};
