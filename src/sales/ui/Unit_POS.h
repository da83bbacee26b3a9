#pragma once

#include "ChoiceOutcome.h"
#include "CounterTicket.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class BasketModel;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTimer;
class SearchListModel;

// What checkout returns to the counter.
struct CheckoutFigures
{
    bool ok = false;
    QString ShiShouJinE;      // amount charged
    QString KeHuFuKuan;       // customer paid
    QString ZhaoLing;         // change
    QString ZhiFuShouDuan;    // payment means
    QString DaiJinQuan;       // voucher amount
    QString ChuZhiKa;         // stored-value amount
    QString HuiYuanKaHao;
    QString HuiYuanName;
    QString HuiYuanLeiBie;
    QString JiFen;            // points of this sale
};

// The member chosen in the member window.
struct MemberChoice
{
    ChoiceOutcome outcome = ChoiceOutcome::Unchanged;
    QString HuiYuanKaHao;
    QString HuiYuanName;
};

// The counter window: the cashier builds the customer's basket (a ticket in the
// database) from goods buttons, codes, barcodes and pinyin search, and hands it to
// checkout.
class TForm_POS : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_POS(QWidget *parent = nullptr);
    ~TForm_POS() override;

    // Windows and devices that other parts of the program provide.
    struct Hooks
    {
        std::function<CheckoutFigures(TForm_POS *, const QString &total, const QString &sellNum)> checkout;
        std::function<MemberChoice(TForm_POS *, const QString &card)> member;
        std::function<void(TForm_POS *)> query;
        std::function<bool(TForm_POS *)> settings;      // true when saved
        std::function<bool(TForm_POS *)> handover;      // true when the shift was handed over
        std::function<void(int code, const QString &value)> display;
        std::function<void(TForm_POS *)> drawer;
    };
    static Hooks &hooks();

    CounterTicket &ticket() { return m_ticket; }

    // Operations of the window (buttons and keys).
    void EnsureTicket();
    void AddGoods(const GoodsItem &goods);
    void RefreshBasket();
    void EndTicketView();
    void SetSellValue(const QString &column, const QString &text);
    void EnterOnCode();              // Enter in the code entry box
    void Checkout();
    void HoldTicket();
    void RecallTicket();
    void CancelSale();
    void MemberButton();
    void EditBasketColumn(const QString &field);
    void DeleteCurrentLine();
    void ChooseRequirements(int row);
    void LoadCategoryTabs();
    void ReadSettings();

    QString summaryText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void buildUi();
    void applyLayout();
    void saveGeometrySettings();
    void fitBasketColumns();
    static QStringList basketFields();
    QString basketLayoutSection() const;
    void updateSearch();
    void showSearchList(bool shown);
    void placeSearchList();
    void addFromSearchList();
    void layoutGoodsButtons(QWidget *box);
    void fillCategoryTab(int index);
    void leaveEditMode(bool focusEntry);
    bool basketEditorOpen() const;
    void updateFooter();
    void tick();

    CounterTicket m_ticket;
    BasketModel *m_basket = nullptr;
    SearchListModel *m_search = nullptr;

    // Last sale figures and member of the current ticket.
    CheckoutFigures m_last;
    QString m_cardNumber;
    QString m_memberName;

    // Settings.
    bool m_queryOnChange = true;
    bool m_keySound = false;
    bool m_display = false;
    bool m_fullScreen = false;
    bool m_touch = true;
    QString m_topTitle;
    bool m_settingsRead = false;

    // Widgets.
    QFrame *Panel_Top;
    QLabel *Label_Title;
    QLabel *Label_Info;
    QLabel *Label_Date;
    QTableView *DBGridEh_list;
    QLabel *Label_FooterCount;
    QLabel *Label_FooterSum;
    QLabel *Label_Summary;
    QLabel *Label_Version;
    QLabel *Label_BottomInfo;
    QLineEdit *LabeledEdit_Num;
    QTableView *DBGridEh_Search;
    QFrame *Panel_ShangPin;
    QTabWidget *PageControl_ShangPin;
    QFrame *Panel_CaoZuo;
    QFrame *Panel_AnNiu;
    QFrame *Panel_ListBottom;
    QFrame *Panel_Entry;
    QTimer *m_clock;
    QTimer *m_searchTimer;
    QList<QPushButton *> m_buttons;
    QList<int> m_wantedWidths;        // basket column widths asked for, by column
    bool m_fittingColumns = false;
};

// Opens the counter window modally.
void OpenCounterWindow(QWidget *parent);
