#pragma once

#include "GoodsItem.h"
#include "SqlStatement.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// The fields of the goods dialog as typed.
struct GoodsFields
{
    bool YuDing = false;                       // made to order
    QString Name;
    QString DanJia;
    QString ChengBenJia = QStringLiteral("0");
    QString ShuLiang;                          // opening stock (adding only)
    QString BianHao;
    QString DanWei = QStringLiteral("个");
    QString BaoZhiQi;                          // shelf life in days
    QString BeiZhu;
};

// The dialog's fields in the order they are checked.
enum class GoodsField { None, Name, DanJia, ChengBenJia, ShuLiang, BaoZhiQi, BianHao, DanWei };

struct GoodsSaveResult
{
    enum class Outcome {
        Saved,
        Refused,   // message names the problem; field is the one to focus
        Failed,    // nothing written; silent for the user, error says why
    };
    Outcome outcome = Outcome::Failed;
    QString message;
    GoodsField field = GoodsField::None;
    qint64 id = -1;     // the saved row
    QString error;

    bool saved() const { return outcome == Outcome::Saved; }
};

struct PromotionResult
{
    bool ok = false;
    QString message;    // "促销信息设置成功！本次促销将于…结束" / "促销信息设置失败！" / "请输入数字！"
};

// How a row of the goods list is highlighted.
enum class GoodsHighlight { None, OutOfStock, Promotion };

// The goods catalogue: goods rows (ShangPin) and their category tree (FenLei).
// Nothing here shows a prompt; each operation returns what the window shows.
// Database failures throw DbError unless a result says otherwise.
class GoodsCatalogue
{
public:
    // Columns of the goods list, with the two computed values.
    static QString listColumns();   // "*, DanJia*ShuLiang as JiaZhi, ChengBenJia*ShuLiang as ChengBenJiaZhi"
    static SqlStatement allGoods();
    // Goods of the category and of every category below it.
    static SqlStatement goodsOfCategory(const QString &categoryId);
    // Goods matching the keyword (GoodsSearch); every row for an empty keyword.
    static SqlStatement searchGoods(const QString &keyword);

    // True in a chain store ("连锁版"): the catalogue is read-only there.
    static bool isChainStore();

    // Out of stock: no stock and not made to order; a running promotion wins.
    static GoodsHighlight highlight(double ShuLiang, const QString &YuDing, const QVariant &EndCuXiaoDt,
                                    const QDateTime &now);

    // Adding goods: "请选择该产品的所属分类！" without a category,
    // "该分类已经有下属分类，无法添加详细产品信息！" when it has children, else empty.
    static QString addRefusal(const QString &categoryId);

    // Initial code of a new item: largest ID + 1 with at least four digits ("0012");
    // "0001" for an empty table.
    static QString suggestedCode();

    // The first failing check of the dialog (texts trimmed), or a result with
    // outcome Saved when every field is filled.
    static GoodsSaveResult checkFields(const GoodsFields &fields);

    // Adds a goods item in category path PIDs: checks, duplicate code, then one
    // transaction. Member and promotion price start equal to the retail price.
    static GoodsSaveResult addGoods(const GoodsFields &fields, const QString &PIDs);
    // Saves the dialog's fields over goods item id; stock, code, member price and
    // promotion stay as they are. Flag becomes -1.
    static GoodsSaveResult updateGoods(qint64 id, const GoodsFields &fields);

    static std::optional<GoodsItem> loadGoods(qint64 id);

    // Deletes one goods item and logs it (no deletion record for head office).
    static void deleteGoods(qint64 id);

    // Moves the goods item to the category path; false for an empty path or no row.
    static bool moveGoods(qint64 id, const QString &PIDs);

    // Sets promotion price and end; the price text must be a number.
    static PromotionResult setPromotion(qint64 id, const QString &priceText, const QDateTime &end);
    // The promotion dialog's initial end: today + 7 days at 00:00.
    static QDateTime defaultPromotionEnd();

    // Category path ",id,parent,…,top," of a category; empty when it does not exist.
    static QString categoryPath(const QString &categoryId);
    // A new category below parentId (0 for none) with ID NextID("FenLei"); returns the ID.
    static qint64 addCategory(const QString &parentId, const QString &name);
    // Renames a category; top-level categories keep their name (false).
    static bool renameCategory(const QString &categoryId, const QString &name);
    // The category and everything below it; a top-level category itself stays.
    static void deleteCategory(const QString &categoryId);
    static bool isTopLevelCategory(const QString &categoryId);
};
