#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

// Member categories (table HuiYuanFenLei): one level of categories below the root
// row (PID 0, ID 1). A category's name is the member's level and its ZheKou the
// discount shown at the counter (10 = full price).

inline constexpr auto CategoryNameEmptyText = "请输入分类名称！";
inline constexpr auto ChooseCategoryToDeleteText = "请选择要删除的分类！";
inline constexpr auto CategoryDiscountText = "享受折扣请输入0到10之间的数字！";

struct MemberCategory
{
    QString ID;
    QString PID;
    QString Name;
    QVariant ZheKou;
    QString BeiZhu;
};

struct CategoryWrite
{
    QString refusal;   // empty when written
    QString id;        // the category's ID
    QString focus;     // object name of the box to focus on a refusal (may be empty)
    explicit operator bool() const { return refusal.isEmpty(); }
};

class MemberCategories
{
public:
    static std::optional<MemberCategory> byId(const QSqlDatabase &db, const QString &id);

    // Saves a category: id empty or "-1" adds one below the root, else updates that
    // row. Refuses an empty name, and a discount that is no number from 0 to 10
    // (CategoryDiscountText); an empty discount is 10.
    static CategoryWrite save(const QSqlDatabase &db, const QString &id, const QString &name, const QString &zheKou,
                              const QString &beiZhu);

    // Deletes the category, every category below it and their members, in one
    // write. The root cannot be deleted ("请选择要删除的分类！"). Returns the refusal.
    struct Removal
    {
        QString refusal;
        int categories = 0;   // category rows deleted
        int members = 0;      // member rows deleted
    };
    static Removal remove(const QSqlDatabase &db, const QString &id);
};
