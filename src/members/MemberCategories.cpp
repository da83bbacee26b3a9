/*
 * Reads, saves and deletes rows of HuiYuanFenLei. save checks the name, the discount and the
 * column widths before it opens a write, then inserts or updates the row. remove reads the
 * category and refuses the root. Inside one write it then collects the subtree's IDs, deletes the
 * categories and finally deletes each category's members. Both commit only as their last step.
 */
#include "MemberCategories.h"

#include "CategoryTree.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "Money.h"

#include <functional>

namespace {

const QString Table = QStringLiteral("HuiYuanFenLei");

// Depth first: each node's ID is appended before the IDs of its children.
void collectIds(const QList<CategoryNode> &nodes, QStringList &ids)
{
    for (const CategoryNode &node : nodes) {
        ids << node.ID;
        collectIds(node.children, ids);
    }
}

} // namespace

std::optional<MemberCategory> MemberCategories::byId(const QSqlDatabase &db, const QString &id)
{
    SqlQuery query(db);
    // toLongLong binds 0 for an id that is not a number.
    query.prepare(QStringLiteral("Select * from HuiYuanFenLei where ID = :ID"))
        .bind(QStringLiteral(":ID"), id.toLongLong())
        .exec();
    if (!query.next())
        return std::nullopt;
    return MemberCategory{query.value(QStringLiteral("ID")).toString(), query.value(QStringLiteral("PID")).toString(),
                          query.value(QStringLiteral("Name")).toString(), query.value(QStringLiteral("ZheKou")),
                          query.value(QStringLiteral("BeiZhu")).toString()};
}

CategoryWrite MemberCategories::save(const QSqlDatabase &db, const QString &id, const QString &name,
                                     const QString &zheKou, const QString &beiZhu)
{
    if (name.trimmed().isEmpty())
        return CategoryWrite{QString::fromUtf8(CategoryNameEmptyText), {}};
    // " 9.5 " is kept as 9.5 and an empty box means 10. "11" or "abc" is refused, with the focus
    // set to LabeledEdit_ZheKou.
    const QString discountText = zheKou.trimmed().isEmpty() ? QStringLiteral("10") : zheKou.trimmed();
    // On the ten-point scale: 0 (free) to 10 (full price).
    const std::optional<Money> discount = Money::parse(discountText);
    if (!discount || discount->isNegative() || Money::fromYuan(10) < *discount)
        return CategoryWrite{QString::fromUtf8(CategoryDiscountText), {}, QStringLiteral("LabeledEdit_ZheKou")};
    QVariantMap values{{QStringLiteral("Name"), name},
                       {QStringLiteral("ZheKou"), discount->toDb()},
                       {QStringLiteral("BeiZhu"), beiZhu}};
    // Runs before the write begins; the message becomes the refusal and the focus stays empty.
    if (const auto excess = ColumnWidths::tooLong(Table, values))
        return CategoryWrite{excess->message, {}};
    CategoryWrite result;
    WriteGuard guard(db);
    if (id.isEmpty() || id == QStringLiteral("-1")) {
        // A new category always hangs from PID 1, the root.
        values.insert(QStringLiteral("PID"), 1);
        result.id = QString::number(Db::InsertReturningId(
            db,
            QStringLiteral("Insert Into HuiYuanFenLei(PID, Name, ZheKou, BeiZhu)values(:PID, :Name, :ZheKou, :BeiZhu)"),
            values));
    } else {
        values.insert(QStringLiteral("ID"), id.toLongLong());
        Exec(QStringLiteral("Update HuiYuanFenLei Set Name = :Name, ZheKou = :ZheKou, BeiZhu = :BeiZhu Where ID = :ID"),
             values, db);
        result.id = id;
    }
    guard.commit();
    return result;
}

MemberCategories::Removal MemberCategories::remove(const QSqlDatabase &db, const QString &id)
{
    Removal removal;
    const std::optional<MemberCategory> category = byId(db, id);
    // An unknown ID gives an empty Removal: no refusal and zero counts.
    if (!category)
        return removal;
    if (category->PID.toLongLong() == 0) {
        removal.refusal = QString::fromUtf8(ChooseCategoryToDeleteText);
        return removal;
    }
    WriteGuard guard(db);
    // The category's subtree as it stands inside the write.
    QStringList ids{id};
    // This read must come after the write starts and before DeleteCategoryTree, which removes the
    // rows it reads. ids already holds id itself, so the subtree's IDs follow it.
    collectIds(LoadCategoryNodes(id, Table, QStringLiteral("HuiYuan"), CategoryCounting::ByParent, db), ids);
    DeleteCategoryTree(db, id, Table);
    // Counts the IDs that were read, not the rows the tree delete reported.
    removal.categories = int(ids.size());
    SqlQuery members(db);
    members.prepare(QStringLiteral("Delete From HuiYuan where PID = :PID"));
    // One prepared delete is re-bound for each category, and rowsAffected adds up the members
    // removed.
    for (const QString &categoryId : std::as_const(ids))
        removal.members += members.bind(QStringLiteral(":PID"), categoryId.toLongLong()).exec().rowsAffected();
    guard.commit();
    return removal;
}
