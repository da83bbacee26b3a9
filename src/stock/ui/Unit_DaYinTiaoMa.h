#pragma once

#include <QDialog>
#include <QString>

class DataGrid;
class QGroupBox;
class QLineEdit;
class QPushButton;

// "打印条码": the label window. Looks goods up by code, queues labels for them
// in the user's queue (TiaoMaTab), shows the queue grouped by label, removes,
// empties and prints it. Not modal, stays on top, freed when closed, Esc closes.
class TForm_DaYinTiaoMa : public QDialog
{
    Q_OBJECT

public:
    // presetCode: a goods code looked up when the window is shown.
    explicit TForm_DaYinTiaoMa(QWidget *owner = nullptr, const QString &presetCode = QString());
    ~TForm_DaYinTiaoMa() override;

    // A new window, shown non-modally and centred on the main window.
    static TForm_DaYinTiaoMa *Open(QWidget *owner, const QString &presetCode = QString());
    // Labels for one goods item from the catalogue: the open label window (the first
    // one titled "打印条码") looks it up; otherwise a new one opens with the code preset.
    static void ShowForGoods(qint64 goodsId, const QString &bianHao, QWidget *owner);
    // An open label window, or nullptr.
    static TForm_DaYinTiaoMa *Existing();

    // Look-up of the code in the code field; true when exactly one goods item matched.
    bool LookUp();
    // Look-up of a goods item by ShangPin.ID (the catalogue's notice).
    void LookUpGoodsId(qint64 goodsId);
    QString RememberedCode() const { return m_code; }

    void BitBtn_AddClick();
    void BitBtn_DeleteClick();
    void BitBtn_RefreshClick();
    void BitBtn_ClearClick();
    void BitBtn_PrintClick();

    DataGrid *grid() const { return DBGridEh_TiaoMa; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void refreshQueue();
    void focusCode();

    QGroupBox *GroupBox_WuPin = nullptr;
    QLineEdit *LabeledEdit_BianHao = nullptr;
    QLineEdit *LabeledEdit_Name = nullptr;
    QLineEdit *LabeledEdit_DanJia = nullptr;
    QLineEdit *LabeledEdit_ShuLiang = nullptr;
    QPushButton *BitBtn_Add = nullptr;
    QPushButton *BitBtn_Close = nullptr;
    DataGrid *DBGridEh_TiaoMa = nullptr;
    QPushButton *BitBtn_Delete = nullptr;
    QPushButton *BitBtn_Refresh = nullptr;
    QPushButton *BitBtn_Clear = nullptr;
    QPushButton *BitBtn_Print = nullptr;

    QString m_preset;
    QString m_code;        // the looked-up goods code
    bool m_shownOnce = false;
};
