#pragma once

#include "StockMoves.h"
#include "Unit_DialogTemplate.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The stock dialog "上货" / "撤货": books stock moves one goods item after another.
// Modal from the goods catalogue for its current row, or non-modal from the main
// window's quick items with no goods chosen (OpenQuickStockDialog).
class TForm_EditWuPinCount : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_EditWuPinCount(StockDirection direction = StockDirection::Withdrawal, QWidget *owner = nullptr);

    // Optional, before showing: the chosen goods item.
    void setGoods(qint64 id, const QString &Name, double ShuLiang, const QString &DanWei, const QString &BianHao);

    StockDirection direction() const { return m_direction; }
    static QString captionOf(StockDirection direction);

    void LookUpCode();
    void BitBtn_OKClick();

    QGroupBox *GroupBox_WuPin = nullptr;
    QLineEdit *LabeledEdit_BianHao = nullptr;
    QLineEdit *LabeledEdit_Name = nullptr;
    QLineEdit *LabeledEdit_YuanShuLiang = nullptr;
    QLabel *Label_ShuLiang = nullptr;
    QLineEdit *LabeledEdit_ShuLiang = nullptr;
    QLabel *Label_DanWei = nullptr;
    QLineEdit *LabeledEdit_XinShuLiang = nullptr;
    QPushButton *BitBtn_OK = nullptr;
    QPushButton *BitBtn_Close = nullptr;
    QGroupBox *GroupBox_List = nullptr;
    QTreeWidget *ListView_List = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void focusCode(bool select);

    StockDirection m_direction;
    bool m_started = false;
    // The goods item of the last successful lookup.
    qint64 m_id = -1;
    QString m_code;
    QString m_name;
    QString m_unit;
    Money m_price;
};

// The main window's quick items: a non-modal stock dialog in that direction,
// unless one is already open (then nothing happens). Returns the dialog shown, or nullptr.
TForm_EditWuPinCount *OpenQuickStockDialog(StockDirection direction, QWidget *owner);
