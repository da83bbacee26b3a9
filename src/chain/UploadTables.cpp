/*
 * Holds the fixed, ordered list of tables the store uploads and derives from each entry the SQL
 * fragments and parameter names that the uploader sends. Each entry carries its head-office
 * procedure names, its uploaded columns and its status texts. build() runs once, on the first call
 * to UploadTables::all(), and find() and every later caller share that static list. Parameter
 * names end in a 1-based position ("Name_3"). ParamColumn() strips that suffix, and
 * HeadOfficeName() lower-cases the name for PostgreSQL.
 */
#include "UploadTables.h"

namespace {

// Appends '_' and a running position to each name, counting from first. For example, {"Name",
// "DanWei"} with first 3 gives {"Name_3", "DanWei_4"}. An empty list gives an empty list.
QStringList numbered(const QStringList &names, int first)
{
    QStringList out;
    for (int i = 0; i < names.size(); ++i)
        out << names.at(i) + QLatin1Char('_') + QString::number(first + i);
    return out;
}

// Values that no longer live in the uploaded row itself. A sold line's payment means
// and member card are its ticket's (Sell), its pick-up time is its delivery order's
// (PeiSong); a line is made to order when it belongs to a delivery order. The
// operator of a top-up is its UserName.
QString sourceOf(const QString &table, const QString &column)
{
    if (table == QLatin1String("SellRecord")) {
        if (column == QLatin1String("ZhiFuShouDuan") || column == QLatin1String("HuiYuanKaHao"))
            return QStringLiteral("(SELECT s.%1 FROM Sell s WHERE s.SellNum = r.SellNum ORDER BY s.ID LIMIT 1)").arg(column);
        if (column == QLatin1String("TiHuoDt"))
            return QStringLiteral("(SELECT p.TiHuoDt FROM PeiSong p WHERE p.PeiSongNum = r.PeiSongNum ORDER BY p.ID LIMIT 1)");
        if (column == QLatin1String("DingZuo"))
            return QStringLiteral("(CASE WHEN COALESCE(r.PeiSongNum, '') <> '' THEN '是' ELSE '否' END)");
    }
    if (table == QLatin1String("ChongZhiRecord") && column == QLatin1String("UName"))
        return QStringLiteral("r.UserName");
    // Check is quoted because CHECK is an SQL keyword and cannot stand unquoted as a column name.
    if (column == QLatin1String("Check"))
        return QStringLiteral("r.\"Check\"");
    // Every other column is read as it stands from the uploaded row.
    return QStringLiteral("r.") + column;
}

QList<UploadTable> build()
{
    // Every table gets the procedure insert_<table>_1; only tables built with update true get
    // update_<table>_1. The start and progress texts are set for both passes, so a table needs its
    // own update texts only when they differ.
    auto t = [](const char *table, bool update, std::initializer_list<const char *> columns, const char *start, const char *prefix,
                const char *done, const char *error) {
        UploadTable u;
        u.table = QString::fromUtf8(table);
        u.insertProc = QStringLiteral("insert_") + u.table + QStringLiteral("_1");
        if (update)
            u.updateProc = QStringLiteral("update_") + u.table + QStringLiteral("_1");
        for (const char *column : columns)
            u.columns << QString::fromUtf8(column);
        u.startText = u.updateStartText = QString::fromUtf8(start);
        u.progressPrefix = u.updateProgressPrefix = QString::fromUtf8(prefix);
        u.doneText = QString::fromUtf8(done);
        u.errorText = QString::fromUtf8(error);
        return u;
    };
    QList<UploadTable> list;
    // The order of the list is the order of upload, since fullUpload() walks all() front to back.
    list << t("ChongZhiRecord", false, {"ChongZhi", "CreateDt", "UName", "CID", "Name"}, "开始传输充值记录",
              "正在传输充值记录，共", "充值记录更新完毕", "充值记录传输过程中发生错误~");
    list << t("RiZhi", false, {"MiaoShu", "CreateDt"}, "开始传输日志数据", "正在传输日志数据，共", "日志数据传输完毕",
              "日志数据传输过程中发生错误~");
    list << t("SellRecord", true,
              {"Name", "ShuLiang", "ZheKou", "JinE", "Seller", "CreateDt", "BeiZhu", "Check", "BianHao", "DanJia",
               "DanWei", "DaoGou", "Nian", "Yue", "Ri", "DingZuo", "TiHuoDt", "SellNum", "ZhiFuShouDuan",
               "HuiYuanKaHao"},
              "开始传输销售数据", "正在传输销售数据，共", "", "销售数据传输过程中发生错误~");
    list << t("ShangHuoCheHuo", false, {"Name", "ShuLiang", "UID", "CreateDt", "Operate", "Check", "DanWei", "BianHao"},
              "开始传输上货撤货数据", "正在传输上货撤货数据，共", "上货撤货数据更新完毕", "上货撤货数据传输过程中发生错误~");
    UploadTable goods = t("ShangPin", true,
                          {"Name", "DanWei", "DanJia", "HuiYuanJia", "CuXiaoJia", "ShuLiang", "BianHao", "BaoZhiQi",
                           "BeiZhu", "ImgName", "UID", "CreateDt", "Check", "TiCheng", "YuDing", "PIDs", "PinYin"},
                          "开始传新输物品数据", "正在传输新物品数据，共", "", "物品数据传输过程中发生错误~");
    // Only the goods table overrides the update-pass texts that the lambda copied from the insert
    // texts.
    goods.updateStartText = QStringLiteral("正在传输更新物品数据");
    goods.updateProgressPrefix = QStringLiteral("正在传输更新物品数据，共");
    list << goods;
    list << t("Users", true,
              {"Name", "Pwd", "Phone", "QQ", "MSN", "Email", "CreateDt", "BeiZhu", "ICOIndex", "QuanXian", "NeiZhi"},
              "开始传输用户数据", "正在传输用户数据，共", "", "用户数据传输过程中发生错误~");
    list << t("YuanGong", true,
              {"Name", "Phone", "ShenFenZhengHao", "QQ", "Email", "CreateDt", "BeiZhu", "ICOIndex", "Sex"},
              "开始传输员工数据", "正在传输员工数据，共", "", "员工数据传输过程中发生错误~");
    list << t("ZhangWu", true, {"JinE", "CreateDt", "Name", "UName", "LeiBie", "FaShengDt", "BeiZhu"},
              "开始传输账务数据", "正在传输账务数据，共", "", "账务数据传输过程中发生错误~");
    return list;
}

} // namespace

QStringList UploadTable::insertParams() const
{
    // ID and store number take positions 1 and 2, and the columns start at 3. For ChongZhiRecord
    // the columns run from ChongZhi_3 to Name_7.
    return QStringList{QStringLiteral("ID_1"), QStringLiteral("DianPuBianHao_2")} + numbered(columns, 3);
}

QStringList UploadTable::updateParams() const
{
    // The update procedure repeats ID and store number at positions 3 and 4, so the columns start
    // at 5. SellRecord's first column becomes Name_5 and its 20th, HuiYuanKaHao, becomes
    // HuiYuanKaHao_24.
    return QStringList{QStringLiteral("ID_1"), QStringLiteral("DianPuBianHao_2"), QStringLiteral("ID_3"),
                       QStringLiteral("DianPuBianHao_4")}
           + numbered(columns, 5);
}

QString UploadTable::selectList() const
{
    // The ID comes first so that a read row has its ID at index 0 and column i at index i + 1.
    QStringList parts{QStringLiteral("r.ID AS id")};
    for (const QString &column : columns)
        parts << sourceOf(table, column) + QStringLiteral(" AS \"") + column.toLower() + QLatin1Char('"');
    return parts.join(QStringLiteral(", "));
}

QString UploadTable::changeNoExpression(const QString &id) const
{
    // Both the table name and id are pasted into the SQL text, so id may be any SQL expression;
    // markStatements() passes a json_extract() call. A row with no UploadChange entry gives 0.
    return QStringLiteral("COALESCE((SELECT c.ChangeNo FROM UploadChange c WHERE c.TabName = '%1' AND c.ID = %2), 0)").arg(table, id);
}

QString UploadTable::pendingCondition() const
{
    // Tables with an update procedure also send rows at Flag -1, which are rows changed after
    // their upload.
    return updateProc.isEmpty() ? QStringLiteral("Flag = 0") : QStringLiteral("Flag IN (0, -1)");
}

bool UploadTable::isDateColumn(const QString &column) const
{
    // Any column whose name ends in "Dt" counts as a date, for example CreateDt, TiHuoDt and
    // FaShengDt.
    return column.endsWith(QLatin1String("Dt"));
}

namespace UploadTables {

const QList<UploadTable> &all()
{
    // The list is built on the first call only; C++ makes the initialisation of a function-local
    // static happen once, even across threads.
    static const QList<UploadTable> tables = build();
    return tables;
}

const UploadTable *find(const QString &table)
{
    for (const UploadTable &t : all()) {
        // The name is matched without regard to case. The pointer returned points into the static
        // list and stays valid; an unknown name gives nullptr.
        if (t.table.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QStringList resetTables()
{
    return {QStringLiteral("ChongZhiRecord"), QStringLiteral("RiZhi"), QStringLiteral("SellRecord"),
            QStringLiteral("ShangHuoCheHuo"), QStringLiteral("ShangPinTuiHuo"), QStringLiteral("ShangPin"),
            QStringLiteral("Users"), QStringLiteral("YuanGong"), QStringLiteral("ZhangWu")};
}

QString peiHuoProc()
{
    return QStringLiteral("insert_PeiHuo_1");
}

QList<QPair<QString, QString>> peiHuoParams()
{
    // DanWei carries no number; ID_1 (the store's own ID) lets head office ignore a repeated call.
    return {{QStringLiteral("DianPuBianHao_2"), QString()}, {QStringLiteral("PeiHuoBianHao_3"), QStringLiteral("PeiHuoBianHao")},
            {QStringLiteral("Name_4"), QStringLiteral("Name")},         {QStringLiteral("BianHao_5"), QStringLiteral("BianHao")},
            {QStringLiteral("ShuLiang_6"), QStringLiteral("ShuLiang")}, {QStringLiteral("DanWei"), QStringLiteral("DanWei")},
            {QStringLiteral("UName_7"), QStringLiteral("UName")},       {QStringLiteral("CreateDt_8"), QStringLiteral("CreateDt")},
            {QStringLiteral("Flag_9"), QStringLiteral("0")},            {QStringLiteral("ID_1"), QStringLiteral("ID")}};
}

} // namespace UploadTables

QString HeadOfficeName(const QString &protocolName)
{
    QString name = protocolName;
    if (name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);
    return name.toLower();
}

QString ParamColumn(const QString &param)
{
    // Only the final suffix is cut. "DianPuBianHao_2" gives "DianPuBianHao". A name without '_',
    // or with '_' only at position 0 such as "_2", comes back whole.
    const int underscore = param.lastIndexOf(QLatin1Char('_'));
    return underscore > 0 ? param.left(underscore) : param;
}
