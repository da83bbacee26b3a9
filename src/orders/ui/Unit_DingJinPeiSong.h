#pragma once

#include "Unit_DialogTemplate.h"

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// "订金、配送": turns the open ticket into a delivery order and records who
// receives the goods, where and when. ResultOK: saved; ResultCancel: the order
// was removed; ResultClose: nothing changed for the caller (an order this opening
// created was removed).
class TForm_DingJinPeiSong : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    TForm_DingJinPeiSong(const QString &sellNum, const QString &huiYuanKaHao, const QString &peiSongNum,
                         QWidget *owner = nullptr);
    ~TForm_DingJinPeiSong() override;

    QString PeiSongNum() const { return m_peiSongNum; }
    QString DingJinZongJinE() const { return m_total; }

    void BitBtn_OKClick();
    void BitBtn_CancelClick();
    void BitBtn_CloseClick();
    void DeleteCurrentLine();
    // The current line is made on this cake base (size, flavour).
    void ChooseBase(const QString &chiCun, const QString &kouWei);

    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_Phone;
    QComboBox *ComboBoxEx_Addr;
    QDateEdit *DateTimePicker_Date;
    QTimeEdit *DateTimePicker_Time;
    QCheckBox *CheckBox_ZiQu;
    DataGrid *DBGridEh_list;
    QComboBox *ComboBox_DanGaoPei;
    QPushButton *BitBtn_DanGaoPei;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;
    QPushButton *BitBtn_Close;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void listLines();
    QString gridSection() const;   // where the lines grid's layout is kept
    void removeCreatedOrder();

    QString m_sellNum;
    QString m_card;
    QString m_peiSongNum;
    QString m_total = QStringLiteral("0");
    bool m_created = false;
    bool m_saved = false;
    bool m_shown = false;
};
