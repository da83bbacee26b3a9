/*
 * Backs the goods catalogue with the ShangPin and FenLei tables: statements that list goods (all,
 * by category, by keyword), checks and writes for adding and editing goods, deletion with a log
 * line, promotions, and the category tree. A save runs checkFields, then readNumbers and the
 * column-width check, and writes only after those, inside a WriteGuard that ends with commit.
 * Refusals come back as GoodsSaveResult with the dialog field to focus; database errors come back
 * as Failed. Goods reach their category through PIDs, the comma-wrapped chain of IDs that
 * categoryPath builds.
 */
#include "GoodsCatalogue.h"

#include "AppGlobals.h"
#include "CategoryTree.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "GoodsSearch.h"
#include "MyDataModule.h"
#include "SystemSettings.h"
#include "Utils.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <tuple>

namespace {

// checkFields counts this limit in Unicode code points.
constexpr int MaxNameLength = 25;

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("是") : QStringLiteral("否");
}

// A number typed into the dialog; nullopt when it is not one.
std::optional<double> numberOf(const QString &text)
{
    // The text is trimmed before parsing; a result of infinity or NaN is refused like text that is
    // not a number, so " 12 " gives 12 and "abc" gives nullopt.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Builds a Refused result that carries the message for the user and the dialog field to focus;
// failed below builds a Failed result that carries only an error text.
GoodsSaveResult refused(const QString &message, GoodsField field)
{
    GoodsSaveResult result;
    result.outcome = GoodsSaveResult::Outcome::Refused;
    result.message = message;
    result.field = field;
    return result;
}

GoodsSaveResult failed(const QString &error)
{
    GoodsSaveResult result;
    result.outcome = GoodsSaveResult::Outcome::Failed;
    result.error = error;
    return result;
}

// The number fields after parsing; BaoZhiQi stays text but holds the form that QString::number
// writes.
struct Numbers
{
    Money DanJia;
    Money ChengBenJia;
    double ShuLiang = 0;
    QString BaoZhiQi;
};

QString notANumber(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text.trimmed());
}

// The number fields read as numbers; nullopt with what to answer when one is not a
// number (failed) or a price beyond what an amount holds (refused on its field).
std::optional<Numbers> readNumbers(const GoodsFields &fields, bool withStock, GoodsSaveResult *problem)
{
    // The fields are read in a fixed order: unit price, cost price, stock (only when withStock,
    // since editing never writes stock), then shelf life. The first bad one ends the read, with
    // problem set.
    Numbers numbers;
    const std::tuple<const QString *, Money *, GoodsField> prices[] = {
        {&fields.DanJia, &numbers.DanJia, GoodsField::DanJia},
        {&fields.ChengBenJia, &numbers.ChengBenJia, GoodsField::ChengBenJia}};
    for (const auto &[text, target, field] : prices) {
        AmountError error = AmountError::None;
        const std::optional<Money> price = Money::parse(*text, &error);
        // A price beyond the Money range is refused on its own field with AmountOutOfRangeText;
        // any other parse failure gives a Failed result that quotes the trimmed text.
        if (!price) {
            *problem = error == AmountError::OutOfRange ? refused(QString::fromUtf8(AmountOutOfRangeText), field)
                                                        : failed(notANumber(*text));
            return std::nullopt;
        }
        *target = *price;
    }
    if (withStock) {
        const std::optional<double> stock = numberOf(fields.ShuLiang);
        if (!stock) {
            *problem = failed(notANumber(fields.ShuLiang));
            return std::nullopt;
        }
        numbers.ShuLiang = *stock;
    }
    const std::optional<double> days = numberOf(fields.BaoZhiQi);
    if (!days) {
        *problem = failed(QStringLiteral("'%1' is not a valid number of days").arg(fields.BaoZhiQi.trimmed()));
        return std::nullopt;
    }
    // Shelf life goes through QString::number, so "07" and "7.0" both store "7", while "1.5" stays
    // "1.5".
    numbers.BaoZhiQi = QString::number(*days);
    return numbers;
}

// A text of the goods row that does not fit its column, refused on the dialog's field.
std::optional<GoodsSaveResult> tooLong(const QVariantMap &values)
{
    // ColumnWidths::tooLong checks the values against the ShangPin column widths; only Name,
    // BianHao and DanWei map to a dialog field, and any other column is refused with
    // GoodsField::None.
    const std::optional<ColumnWidths::Excess> excess = ColumnWidths::tooLong(QStringLiteral("ShangPin"), values);
    if (!excess)
        return std::nullopt;
    static const QHash<QString, GoodsField> fields = {{QStringLiteral("Name"), GoodsField::Name},
                                                      {QStringLiteral("BianHao"), GoodsField::BianHao},
                                                      {QStringLiteral("DanWei"), GoodsField::DanWei}};
    return refused(excess->message, fields.value(excess->column, GoodsField::None));
}

} // namespace

QString GoodsCatalogue::listColumns()
{
    // Each goods list adds two computed columns: JiaZhi, unit price times stock, and
    // ChengBenJiaZhi, cost price times stock; a price of 2.5 with a stock of 4 gives a JiaZhi of
    // 10.
    return QStringLiteral("*, DanJia*ShuLiang as JiaZhi, ChengBenJia*ShuLiang as ChengBenJiaZhi");
}

SqlStatement GoodsCatalogue::allGoods()
{
    return {QStringLiteral("select ") + listColumns() + QStringLiteral(" from ShangPin"), {}};
}

SqlStatement GoodsCatalogue::goodsOfCategory(const QString &categoryId)
{
    // Wrapping the ID in commas makes ",1," match category 1 but not 11 or 21 in the comma-wrapped
    // PIDs chain; the escape clause makes backslash the escape character of the pattern that
    // Db::likeContains builds.
    return {QStringLiteral("select ") + listColumns()
                + QStringLiteral(" from ShangPin where PIDs like :Path escape '\\'"),
            {{QStringLiteral("Path"), Db::likeContains(QLatin1Char(',') + categoryId + QLatin1Char(','))}}};
}

SqlStatement GoodsCatalogue::searchGoods(const QString &keyword)
{
    return GoodsSearch::select(listColumns(), keyword);
}

bool GoodsCatalogue::isChainStore()
{
    return SystemSettings::ChainEdition();
}

GoodsHighlight GoodsCatalogue::highlight(double ShuLiang, const QString &YuDing, const QVariant &EndCuXiaoDt,
                                         const QDateTime &now)
{
    // A promotion that ends now or later wins over stock; an unreadable end counts as no
    // promotion. Otherwise stock at or below zero is out of stock unless YuDing is "是", the text
    // that yesNo writes. So stock 0, YuDing "否" and an end already past give OutOfStock.
    const QDateTime end = Db::parseDateTime(EndCuXiaoDt);
    if (end.isValid() && end >= now)
        return GoodsHighlight::Promotion;
    if (ShuLiang <= 0 && YuDing != QStringLiteral("是"))
        return GoodsHighlight::OutOfStock;
    return GoodsHighlight::None;
}

QString GoodsCatalogue::addRefusal(const QString &categoryId)
{
    // An empty answer means goods may be added; goods go only into a chosen category that has no
    // sub-categories.
    if (categoryId.isEmpty())
        return QStringLiteral("请选择该产品的所属分类！");
    const int children = ScalarValue(QStringLiteral("select count(*) from FenLei where PID = :ID"),
                                     {{QStringLiteral("ID"), categoryId}})
                             .toInt();
    if (children > 0)
        return QStringLiteral("该分类已经有下属分类，无法添加详细产品信息！");
    return {};
}

QString GoodsCatalogue::suggestedCode()
{
    const QVariant max = ScalarValue(QStringLiteral("select max(ID) from ShangPin"));
    // Suggests the next ID, not the next BianHao, padded to four digits: an empty table gives
    // "0001", a max ID of 41 gives "0042", and 12345 gives "12346", since rightJustified does not
    // cut.
    const qint64 next = max.isNull() ? 1 : max.toLongLong() + 1;
    return QString::number(next).rightJustified(4, QLatin1Char('0'));
}

GoodsSaveResult GoodsCatalogue::checkFields(const GoodsFields &fields)
{
    // Checks stop at the first problem, and that field is the one the dialog focuses: the name
    // first, then the required fields in table order.
    const QString name = fields.Name.trimmed();
    if (name.isEmpty())
        return refused(QStringLiteral("商品名称不能为空！"), GoodsField::Name);
    // toUcs4 counts a character outside the Basic Multilingual Plane once, where the UTF-16 length
    // would count it twice.
    if (name.toUcs4().size() > MaxNameLength)
        return refused(QStringLiteral("商品名称不能超过25个汉字，7个汉字以内显示最好。"), GoodsField::Name);
    const std::pair<const QString *, std::pair<const char *, GoodsField>> required[] = {
        {&fields.DanJia, {"单价不能为空！", GoodsField::DanJia}},
        {&fields.ChengBenJia, {"成本价不能为空！", GoodsField::ChengBenJia}},
        {&fields.ShuLiang, {"数量不能为空！", GoodsField::ShuLiang}},
        {&fields.BaoZhiQi, {"保质期不能为空！", GoodsField::BaoZhiQi}},
        {&fields.BianHao, {"商品编号不能为空！", GoodsField::BianHao}},
        {&fields.DanWei, {"商品单位不能为空！", GoodsField::DanWei}},
    };
    for (const auto &[text, problem] : required) {
        if (text->trimmed().isEmpty())
            return refused(QString::fromUtf8(problem.first), problem.second);
    }
    // A pass is reported as Saved with no id; addGoods and updateGoods test it through saved().
    GoodsSaveResult ok;
    ok.outcome = GoodsSaveResult::Outcome::Saved;
    return ok;
}

GoodsSaveResult GoodsCatalogue::addGoods(const GoodsFields &fields, const QString &PIDs)
{
    if (GoodsSaveResult check = checkFields(fields); !check.saved())
        return check;
    const QString code = fields.BianHao.trimmed();
    // The code must not be used by any other goods; this count runs before the transaction opens.
    if (ScalarValue(QStringLiteral("select count(*) from ShangPin where BianHao = :BianHao"),
                    {{QStringLiteral("BianHao"), code}})
            .toInt()
        > 0)
        return refused(QStringLiteral("商品编号重复，请修改编号！"), GoodsField::BianHao);
    GoodsSaveResult problem;
    const std::optional<Numbers> numbers = readNumbers(fields, true, &problem);
    if (!numbers)
        return problem;
    const QString name = fields.Name.trimmed();
    // New goods start with member and promotion prices equal to the unit price, with Flag 0 and an
    // empty ChiCun.
    QVariantMap values{{QStringLiteral("PIDs"), PIDs},
                       {QStringLiteral("PinYin"), PinYinInitials(name)},
                       {QStringLiteral("Name"), name},
                       {QStringLiteral("DanWei"), fields.DanWei.trimmed()},
                       {QStringLiteral("DanJia"), numbers->DanJia.toDb()},
                       {QStringLiteral("HuiYuanJia"), numbers->DanJia.toDb()},
                       {QStringLiteral("CuXiaoJia"), numbers->DanJia.toDb()},
                       {QStringLiteral("ShuLiang"), numbers->ShuLiang},
                       {QStringLiteral("BianHao"), code},
                       {QStringLiteral("BaoZhiQi"), numbers->BaoZhiQi},
                       {QStringLiteral("BeiZhu"), fields.BeiZhu.trimmed()},
                       {QStringLiteral("UID"), App().CurrentUser.UserName},
                       {QStringLiteral("ChengBenJia"), numbers->ChengBenJia.toDb()},
                       {QStringLiteral("YuDing"), yesNo(fields.YuDing)},
                       {QStringLiteral("ChiCun"), QString()}};
    // The width check runs before any ID is drawn, so a refused save never calls NextID.
    if (std::optional<GoodsSaveResult> refusal = tooLong(values))
        return *refusal;
    try {
        WriteGuard tx;
        // The ID is drawn from MyDataModule()->NextID in the same transaction as the insert; a
        // DbError skips commit and becomes a Failed result that carries the database text.
        const qint64 id = MyDataModule()->NextID(QStringLiteral("ShangPin")).toLongLong();
        values.insert(QStringLiteral("ID"), id);
        Exec(QStringLiteral("Insert into ShangPin (ID, PIDs, PinYin, Name, DanWei, DanJia, HuiYuanJia, CuXiaoJia, "
                            "ShuLiang, BianHao, BaoZhiQi, BeiZhu, UID, ChengBenJia, YuDing, Flag, ChiCun) Values (:ID, "
                            ":PIDs, :PinYin, :Name, :DanWei, :DanJia, :HuiYuanJia, :CuXiaoJia, :ShuLiang, :BianHao, "
                            ":BaoZhiQi, :BeiZhu, :UID, :ChengBenJia, :YuDing, 0, :ChiCun)"),
             values);
        tx.commit();
        GoodsSaveResult result;
        result.outcome = GoodsSaveResult::Outcome::Saved;
        result.id = id;
        return result;
    } catch (const DbError &e) {
        return failed(e.text());
    }
}

GoodsSaveResult GoodsCatalogue::updateGoods(qint64 id, const GoodsFields &fields)
{
    if (GoodsSaveResult check = checkFields(fields); !check.saved())
        return check;
    GoodsSaveResult problem;
    const std::optional<Numbers> numbers = readNumbers(fields, false, &problem);
    if (!numbers)
        return problem;
    const QString name = fields.Name.trimmed();
    // HuiYuanJia and CuXiaoJia are not among these values, so a new unit price leaves the member
    // and promotion prices unchanged.
    const QVariantMap values{{QStringLiteral("YuDing"), yesNo(fields.YuDing)},
                             {QStringLiteral("PinYin"), PinYinInitials(name)},
                             {QStringLiteral("Name"), name},
                             {QStringLiteral("DanWei"), fields.DanWei.trimmed()},
                             {QStringLiteral("DanJia"), numbers->DanJia.toDb()},
                             {QStringLiteral("ChengBenJia"), numbers->ChengBenJia.toDb()},
                             {QStringLiteral("BaoZhiQi"), numbers->BaoZhiQi},
                             {QStringLiteral("BeiZhu"), fields.BeiZhu.trimmed()},
                             {QStringLiteral("ChiCun"), QString()},
                             {QStringLiteral("UID"), App().CurrentUser.UserName},
                             {QStringLiteral("ID"), id}};
    if (std::optional<GoodsSaveResult> refusal = tooLong(values))
        return *refusal;
    try {
        WriteGuard tx;
        // The code and the stock are not edited here.
        SqlQuery update = Exec(
            QStringLiteral("Update ShangPin Set YuDing = :YuDing, PinYin = :PinYin, Name = :Name, DanWei = :DanWei, "
                           "DanJia = :DanJia, ChengBenJia = :ChengBenJia, BaoZhiQi = :BaoZhiQi, BeiZhu = :BeiZhu, "
                           "ChiCun = :ChiCun, UID = :UID, Flag = -1 where ID = :ID"),
            values);
        // Anything other than exactly one changed row returns Failed before commit is reached.
        if (update.rowsAffected() != 1)
            return failed(QStringLiteral("goods item %1 does not exist").arg(id));
        tx.commit();
        GoodsSaveResult result;
        result.outcome = GoodsSaveResult::Outcome::Saved;
        result.id = id;
        return result;
    } catch (const DbError &e) {
        return failed(e.text());
    }
}

std::optional<GoodsItem> GoodsCatalogue::loadGoods(qint64 id)
{
    SqlQuery query = Exec(QStringLiteral("select ") + GoodsSearch::itemColumns()
                              + QStringLiteral(" from ShangPin where ID = :ID"),
                          {{QStringLiteral("ID"), id}});
    // No row for the ID gives nullopt; the columns read are GoodsSearch::itemColumns, the layout
    // that itemFromQuery expects.
    if (!query.next())
        return std::nullopt;
    return GoodsSearch::itemFromQuery(query);
}

void GoodsCatalogue::deleteGoods(qint64 id)
{
    const std::optional<GoodsItem> goods = loadGoods(id);
    // An unknown ID returns quietly. Otherwise the log line, with the name, user and time, and the
    // delete run in one transaction. A DbError is not caught here and goes to the caller.
    if (!goods)
        return;
    WriteGuard tx;
    MyDataModule()->WriteLog(QStringLiteral("删除商品，商品名称：") + goods->Name + QStringLiteral(" 操作人：")
                             + App().CurrentUser.UserName + QStringLiteral(" 操作时间：")
                             + DateTimeDisplayText(Clock::now()));
    Exec(QStringLiteral("Delete from ShangPin where ID = :ID"), {{QStringLiteral("ID"), id}});
    tx.commit();
}

bool GoodsCatalogue::moveGoods(qint64 id, const QString &PIDs)
{
    // Empty PIDs is refused without touching the table; the answer is true only when exactly one
    // row changed.
    if (PIDs.isEmpty())
        return false;
    return Exec(QStringLiteral("UpDate ShangPin Set PIDs = :PIDs where ID = :ID"),
                {{QStringLiteral("PIDs"), PIDs}, {QStringLiteral("ID"), id}})
               .rowsAffected()
           == 1;
}

PromotionResult GoodsCatalogue::setPromotion(qint64 id, const QString &priceText, const QDateTime &end)
{
    // Text that is not a number answers "请输入数字！" and a price beyond range answers
    // AmountOutOfRangeText; on success the message ends with the short date of end.
    AmountError error = AmountError::None;
    const std::optional<Money> price = Money::parse(priceText, &error);
    if (!price)
        return {false, error == AmountError::OutOfRange ? QString::fromUtf8(AmountOutOfRangeText) : QStringLiteral("请输入数字！")};
    // CuXiaoJia and EndCuXiaoDt are set in one statement; if no row changes, for an unknown ID,
    // the answer is the failure message.
    const int changed = Exec(QStringLiteral("Update ShangPin Set CuXiaoJia = :CuXiaoJia, EndCuXiaoDt = :EndCuXiaoDt "
                                            "Where ID = :ID"),
                             {{QStringLiteral("CuXiaoJia"), price->toDb()},
                              {QStringLiteral("EndCuXiaoDt"), Db::dateTimeText(end)},
                              {QStringLiteral("ID"), id}})
                            .rowsAffected();
    if (changed != 1)
        return {false, QStringLiteral("促销信息设置失败！")};
    return {true, QStringLiteral("促销信息设置成功！本次促销将于") + ShortDateText(end.date()) + QStringLiteral("结束")};
}

QDateTime GoodsCatalogue::defaultPromotionEnd()
{
    // Midnight at the start of the seventh day after Clock::today.
    return QDateTime(Clock::today().addDays(7), QTime(0, 0));
}

QString GoodsCatalogue::categoryPath(const QString &categoryId)
{
    // Walks from the category up through PID until "0" or an empty ID, adding each ID to the
    // comma-wrapped path: category 7 under 3, under the top, gives ",7,3,". The seen set stops a
    // PID loop and returns the path built so far.
    QString path = QStringLiteral(",");
    QString id = categoryId;
    QSet<QString> seen;
    while (!id.isEmpty() && id != QLatin1String("0") && !seen.contains(id)) {
        seen.insert(id);
        const QVariant parent = ScalarValue(QStringLiteral("select PID from FenLei where ID = :ID"),
                                            {{QStringLiteral("ID"), id}});
        // A starting ID that has no PID row gives an empty string; a missing ancestor further up
        // keeps the path built so far. An empty or "0" start gives ",".
        if (!parent.isValid())
            return seen.size() == 1 ? QString() : path;
        path += id + QLatin1Char(',');
        id = parent.toString();
    }
    return path;
}

qint64 GoodsCatalogue::addCategory(const QString &parentId, const QString &name)
{
    // ColumnWidths::require checks the name against the FenLei width before the transaction opens;
    // the ID is drawn from NextID inside it, and an empty parent makes a top-level category with
    // PID "0".
    ColumnWidths::require(QStringLiteral("FenLei"), {{QStringLiteral("Name"), name}});
    WriteGuard tx;
    const qint64 id = MyDataModule()->NextID(QStringLiteral("FenLei")).toLongLong();
    Exec(QStringLiteral("Insert Into FenLei(ID, PID, Name, Flag)values(:ID, :PID, :Name, 0)"),
         {{QStringLiteral("ID"), id},
          {QStringLiteral("PID"), parentId.isEmpty() ? QStringLiteral("0") : parentId},
          {QStringLiteral("Name"), name}});
    tx.commit();
    return id;
}

bool GoodsCatalogue::renameCategory(const QString &categoryId, const QString &name)
{
    ColumnWidths::require(QStringLiteral("FenLei"), {{QStringLiteral("Name"), name}});
    // The PID <> 0 condition keeps top-level categories from being renamed; for those, and for an
    // unknown ID, the answer is false.
    return Exec(QStringLiteral("Update FenLei set Name = :Name where ID = :ID and PID <> 0"),
                {{QStringLiteral("Name"), name}, {QStringLiteral("ID"), categoryId}})
               .rowsAffected()
           == 1;
}

void GoodsCatalogue::deleteCategory(const QString &categoryId)
{
    DeleteCategoryTree(categoryId, QStringLiteral("FenLei"));
}

bool GoodsCatalogue::isTopLevelCategory(const QString &categoryId)
{
    const QVariant parent = ScalarValue(QStringLiteral("select PID from FenLei where ID = :ID"),
                                        {{QStringLiteral("ID"), categoryId}});
    // The answer is false for an unknown ID as well as for a sub-category, and true only when the
    // stored PID reads as 0.
    return parent.isValid() && parent.toLongLong() == 0;
}
