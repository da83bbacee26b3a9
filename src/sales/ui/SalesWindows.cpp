#include "SalesWindows.h"

#include "MemberRequests.h"
#include "Messages.h"
#include "SaleReturns.h"
#include "PictureReceiptPrinter.h"
#include "ReceiptPrinter.h"
#include "Unit_Main.h"
#include "CustomerDisplay.h"
#include "Unit_POS.h"
#include "Unit_PosConfig.h"
#include "Unit_SellMessage.h"
#include "Unit_SellRecord.h"
#include "Unit_TuiHuo.h"
#include "Unit_TuiHuoQuery.h"

void RegisterSalesWindows()
{
    // A whole-ticket return head office made before the program stopped is finished
    // with the member requests left (at start and before member actions).
    MemberRequests::FinishSaleReturn = &SaleReturns::FinishLeftReturn;

    // Receipts with a picture print through the printer driver.
    static PictureReceiptPrinter picturePrinter;
    SetReceiptPicturePrinter(&picturePrinter);

    // "打开钱箱" (and F5 in the main window).
    TForm_Main::Provide(QStringLiteral("MenuItem_OpenCashDrawer"), [](TForm_Main *) {
        const DeviceResult opened = OpenCashDrawer();
        if (!opened.ok)
            ShowMsg(opened.message);
    });

    // "销售查询统计": one window, brought back when it is open.
    TForm_Main::Provide(QStringLiteral("MenuItem_SellQuery"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_SellRecord>(); });
    // Its "退货" and "删除(整单退货)" open the return dialog and the whole-sale return.
    TForm_SellRecord::hooks().returnLine = ReturnSaleLine;
    TForm_SellRecord::hooks().returnWholeSale = ReturnWholeSale;
    // "退货记录查询".
    TForm_Main::Provide(QStringLiteral("MenuItem_TuiHuoQuery"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_TuiHuoQuery>(); });

    // The counter window, once the till entry check lets the cashier in.
    TForm_Main::hooks().openTill = [](QWidget *parent) { OpenCounterWindow(parent); };

    // The counter's devices, settings and checkout.
    TForm_POS::Hooks &counter = TForm_POS::hooks();
    counter.display = [](int code, const QString &value) {
        const DeviceResult shown = ShowOnCustomerDisplay(code, value);
        if (!shown.ok)
            ShowMsg(shown.message);
    };
    counter.drawer = [](TForm_POS *) {
        const DeviceResult opened = OpenCashDrawer();
        if (!opened.ok)
            ShowMsg(opened.message);
    };
    counter.settings = [](TForm_POS *pos) { return OpenPosConfig(pos) == 1; };
    counter.checkout = [](TForm_POS *pos, const QString &total, const QString &sellNum) {
        TForm_SellMessage dialog(total, sellNum, pos);
        CheckoutFigures figures;
        if (dialog.exec() != QDialog::Accepted)
            return figures;
        const PaymentValues &paid = dialog.values();
        figures.ok = true;
        figures.ShiShouJinE = paid.ShiShouJinE;
        figures.KeHuFuKuan = paid.KeHuFuKuan;
        figures.ZhaoLing = paid.ZhaoLing;
        figures.ZhiFuShouDuan = paid.ZhiFuShouDuan;
        figures.DaiJinQuan = paid.DaiJinQuan;
        figures.ChuZhiKa = paid.ChuZhiKa;
        figures.HuiYuanKaHao = paid.HuiYuanKaHao;
        figures.HuiYuanName = paid.HuiYuanName;
        figures.HuiYuanLeiBie = paid.HuiYuanLeiBie;
        figures.JiFen = paid.BenCiJiFen;
        return figures;
    };
}
