#pragma once

#include "Unit_DialogTemplate.h"

class QLabel;
class QPushButton;
class QTableWidget;

// "蛋糕胚进货": one purchase batch; a quantity per base type, added to the stock
// by "确定". A batch survives only when the dialog ends with "确定".
class TForm_DanGaoPeiJinHuo : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_DanGaoPeiJinHuo(QWidget *owner = nullptr);

    QString JinHuoNum() const { return m_number; }

    void BitBtn_OKClick();
    void BitBtn_CancelClick();

    QTableWidget *DBGridEh_ShangPinDetail;
    QLabel *Label_Footer;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;
    QPushButton *BitBtn_Close;

protected:
    void done(int result) override;

private:
    void load();
    void updateFooter();

    QString m_number;
};
