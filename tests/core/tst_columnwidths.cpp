/*
 * Checks ColumnWidths against the schema the program creates. width(table, column) must return
 * each text column's declared VARCHAR size and 0 for numbers, text without a declared size, and
 * unknown columns. tooLong scans a row's values and returns the first one too long for its column,
 * together with a user message; require throws DbError for the same input.
 */
#include "ColumnWidths.h"
#include "Database.h"
#include "TestFixture.h"

#include <QTest>

// The widths of the schema's text columns, and the message for a text too long.
class tst_ColumnWidths : public QObject
{
    Q_OBJECT

private slots:
    void schemaWidths_data();
    void schemaWidths();
    void firstTextTooLong();
};

void tst_ColumnWidths::schemaWidths_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("width");
    QTest::newRow("goods code") << "ShangPin" << "BianHao" << 50;
    QTest::newRow("goods remark") << "ShangPin" << "BeiZhu" << 255;
    // Table and column names match regardless of case.
    QTest::newRow("goods name, any case") << "shangpin" << "NAME" << 100;
    QTest::newRow("line requirements") << "SellRecord" << "KouWei" << 20;
    QTest::newRow("user e-mail") << "Users" << "Email" << 100;
    QTest::newRow("last column of a table") << "ZhangWu" << "BeiZhu" << 255;
    // Zero means no limit. Numeric columns, text without a size and missing columns all return it.
    QTest::newRow("number") << "ShangPin" << "DanJia" << 0;
    QTest::newRow("unbounded text") << "Config" << "CValue" << 0;
    QTest::newRow("no such column") << "ShangPin" << "Nothing" << 0;
}

void tst_ColumnWidths::schemaWidths()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, width);
    TestShop shop;
    QCOMPARE(ColumnWidths::width(table, column), width);
    // The database this program creates declares the same width.
    if (width > 0) {
        SqlQuery info;
        // table_info returns one row per column. Field 1 is the column name and field 2 its
        // declared type, for example VARCHAR(50) for BianHao.
        info.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
        QString declared;
        while (info.next()) {
            if (info.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
                declared = info.value(2).toString();
        }
        QCOMPARE(declared, QStringLiteral("VARCHAR(%1)").arg(width));
    }
}

void tst_ColumnWidths::firstTextTooLong()
{
    // Fifty emoji take 100 UTF-16 units, so they fit width 50 only when length is counted in
    // characters. The numeric column and the column unknown to the schema are not reported.
    const QVariantMap fits{{QStringLiteral("BianHao"), QStringLiteral("🍓").repeated(50)},
                           {QStringLiteral("DanJia"), 12.5},
                           {QStringLiteral("Unknown"), QString(1000, QLatin1Char('u'))}};
    QVERIFY(!ColumnWidths::tooLong(QStringLiteral("ShangPin"), fits));
    const QVariantMap tooLong{{QStringLiteral("BianHao"), QStringLiteral("0001")},
                              {QStringLiteral("BeiZhu"), QString(100000, QLatin1Char('r'))}};
    const std::optional<ColumnWidths::Excess> excess = ColumnWidths::tooLong(QStringLiteral("ShangPin"), tooLong);
    QVERIFY(excess);
    QCOMPARE(excess->column, QStringLiteral("BeiZhu"));
    // The message gives the column's width and the text's actual length.
    QCOMPARE(excess->message, QStringLiteral("备注不能超过255个字符（现有100000个）！"));
    QVERIFY_THROWS_EXCEPTION(DbError, ColumnWidths::require(QStringLiteral("ShangPin"), tooLong));
}

QTEST_GUILESS_MAIN(tst_ColumnWidths)
#include "tst_columnwidths.moc"
