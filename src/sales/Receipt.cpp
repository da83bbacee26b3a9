/*
 * Turns a finished sale into receipt lines and prints them. BuildReceipt reads the ticket's
 * SellRecord lines in ID order and lays them out in the 32 GBK columns. It then adds the totals
 * and payments carried by ReceiptSale, the member's discount and points when a card is set, the
 * cashier, the time and the shop-wide footer. PrintSaleReceipt builds the lines once and sends
 * them to PrintReceipt once per configured copy, collecting the failure messages. ReceiptTestPage
 * returns fixed lines for checking the printer.
 */
#include "Receipt.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "EscPos.h"
#include "Logging.h"
#include "MemberDiscount.h"
#include "MyDataModule.h"
#include "PosSettings.h"
#include "ReceiptPrinter.h"
#include "Utils.h"
#include "WorkstationNames.h"

using EscPos::AlignLeft;
using EscPos::AlignRight;
using EscPos::ReceiptColumns;
using EscPos::TextWidth;

namespace {

// label followed by value right-aligned in the rest of the 32 columns.
QString valueLine(const QString &label, const QString &value)
{
    // Example: "总计：" is 6 columns, so the value is right-aligned in 26. A value wider than that
    // runs the line past 32.
    return label + AlignRight(value, ReceiptColumns - TextWidth(label));
}

bool present(const QString &amount)
{
    const QString text = amount.trimmed();
    // Only blank or exactly "0" hides the line, so "0.00" still prints.
    return !text.isEmpty() && text != QLatin1String("0");
}

} // namespace

QStringList BuildReceipt(const ReceiptSale &sale)
{
    TMyDataModule *dm = MyDataModule();
    const QString yuan = TranslateText(QStringLiteral("￥"));
    QStringList lines;

    lines << WorkstationNames::ShopName() + TranslateText(QStringLiteral("购物小票"));
    lines << QStringLiteral("NO.") + sale.SellNum;
    lines << QString(ReceiptColumns, QLatin1Char('='));
    lines << TranslateText(QStringLiteral("商品名称        单价 数量   金额"));

    SqlQuery query = Exec(QStringLiteral("Select Name, DanJia, ShuLiang, JinE from SellRecord Where SellNum = :SellNum "
                                         "order by ID"),
                          {{QStringLiteral("SellNum"), sale.SellNum}});
    while (query.next()) {
        const QString name = query.value(0).toString();
        const QString price = Db::moneyValue(query.value(1)).text();
        const QString quantity = FormatNumber(query.value(2).toDouble());
        const QString amount = Db::moneyValue(query.value(3)).text();
        // Names up to 14 columns share the line: 14 + 6 + 5 + 7 = 32. Longer names take a line of
        // their own, and the numbers follow in 20 + 5 + 7 = 32. A number wider than its slot
        // pushes the columns after it to the right.
        if (TextWidth(name) < 15) {
            lines << AlignLeft(name, 14) + AlignRight(price, 6) + AlignRight(quantity, 5) + AlignRight(amount, 7);
        } else {
            lines << name;
            lines << AlignRight(price, 20) + AlignRight(quantity, 5) + AlignRight(amount, 7);
        }
    }

    lines << QString(ReceiptColumns, QLatin1Char('-'));
    lines << valueLine(TranslateText(QStringLiteral("总计：")), yuan + sale.ShiShouJinE);
    if (present(sale.DaiJinQuan))
        lines << valueLine(TranslateText(QStringLiteral("代金券：")), yuan + sale.DaiJinQuan);
    if (present(sale.ChuZhiKa))
        lines << valueLine(TranslateText(QStringLiteral("储值卡：")), yuan + sale.ChuZhiKa);
    // The payment method's own name, translated together with its colon, labels QiTaJinE.
    lines << valueLine(TranslateText(sale.ZhiFuShouDuan + QStringLiteral("：")), yuan + sale.QiTaJinE);
    lines << valueLine(TranslateText(QStringLiteral("付款：")), yuan + sale.KeHuFuKuan);
    lines << valueLine(TranslateText(QStringLiteral("找零：")), yuan + sale.ZhaoLing);

    if (!sale.HuiYuanKaHao.trimmed().isEmpty()) {
        const QString points = TranslateText(QStringLiteral("分"));
        lines << TranslateText(QStringLiteral("持卡人：")) + sale.HuiYuanName;
        // The member category's discount, when the shop gives it at the counter.
        if (const std::optional<double> discount = MemberDiscount::OfCard(sale.HuiYuanKaHao)) {
            const Money saved = MemberDiscount::SavedOn(sale.SellNum, *discount);
            if (!saved.isZero()) {
                lines << valueLine(TranslateText(QStringLiteral("会员折扣：")),
                                   FormatNumber(*discount) + TranslateText(QStringLiteral("折")));
                lines << valueLine(TranslateText(QStringLiteral("会员优惠：")), yuan + saved.text());
            }
        }
        lines << valueLine(TranslateText(QStringLiteral("本次积分：")), sale.BenCiJiFen.text() + points);
        // The accumulated points are the earlier total plus this sale's points; for example, 120
        // and 15 print as 135.
        lines << valueLine(TranslateText(QStringLiteral("累计积分：")),
                           (sale.YuanShiJiFen + sale.BenCiJiFen).text() + points);
    }

    lines << TranslateText(QStringLiteral("经手人：")) + App().CurrentUser.UserName;
    lines << TranslateText(QStringLiteral("购物时间：")) + DateTimeDisplayText(Clock::now());

    // The footer uses scope 1, the shop-wide setting, unlike the per-user counter keys.
    const QString footer = dm->GetConfigStr(QStringLiteral("LabeledEdit_PiaoWei"), QString(), 1);
    if (!footer.isEmpty()) {
        lines << QString(ReceiptColumns, QLatin1Char('='));
        lines << footer;
    }
    return lines;
}

QStringList PrintSaleReceipt(const ReceiptSale &sale)
{
    QStringList lines;
    // If Copies() returns 0 or less, the loop prints nothing and no message comes back.
    int copies = 1;
    try {
        lines = BuildReceipt(sale);
        copies = PosSettings::Copies();
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "building the receipt:" << error.text();
        QString message = QStringLiteral("文本打印出错!");
        // Translating can itself fail on the database, and then the untranslated text is returned.
        try {
            message = TranslateText(message);
        } catch (const DbError &) {
        }
        return {message};
    }

    QStringList messages;
    // Each copy is printed on its own, so a failed copy adds its message and the next copy is
    // still tried.
    for (int copy = 0; copy < copies; ++copy) {
        const DeviceResult printed = PrintReceipt(lines);
        if (!printed.ok)
            messages << printed.message;
    }
    return messages;
}

QStringList ReceiptTestPage()
{
    // The digit line is exactly ReceiptColumns wide. The Chinese-width line has 15 characters,
    // which take 30 columns in GBK.
    const QString stars(30, QLatin1Char('*'));
    return {stars,
            QStringLiteral("沐岚川小票机打印测试"),
            QStringLiteral("本页打印清晰完整即连接正常"),
            QStringLiteral("如有问题请联系本店系统管理员"),
            QStringLiteral("12345678901234567890123456789012"),
            QStringLiteral("中文字宽：一二三四五六七八九十"),
            stars};
}
