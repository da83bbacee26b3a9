/*
 * Data-driven QtTest cases for the shared helpers: password hashing, pinyin initials from text or
 * raw GBK bytes, number formatting and rounding, digit filtering and splitting of comma lists.
 * Each check pairs a _data method, which declares columns and adds named rows, with a test method
 * that reads those columns through QFETCH and compares the helper's result. QtTest calls init
 * before every row, and init calls ResetApp, so each row starts from the same global state even
 * after formatNumberTextUsesShopFormat has changed App().NumberFormat.
 */
#include "AppGlobals.h"
#include "Utils.h"

#include <QTest>

#include <stdexcept>

// QtTest pairs each slot with the slot of the same name plus _data and runs the test once per row
// that the _data method adds.
class tst_Utils : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void passwordHash_data();
    void passwordHash();

    void pinYinInitials_data();
    void pinYinInitials();
    void pinYinInitialsOfBytes_data();
    void pinYinInitialsOfBytes();
    void level1Boundaries_data();
    void level1Boundaries();
    void level2RowBeginnings_data();
    void level2RowBeginnings();

    void formatNumber_data();
    void formatNumber();
    void formatNumberTextUsesShopFormat();
    void formatNumberTextRejects_data();
    void formatNumberTextRejects();
    void roundHalfUp_data();
    void roundHalfUp();

    void digitsOnly_data();
    void digitsOnly();
    void splitText_data();
    void splitText();
};

void tst_Utils::init()
{
    // Runs before each data row, not only once per function, so a setting changed inside one row
    // cannot reach the next.
    ResetApp();
}

void tst_Utils::passwordHash_data()
{
    QTest::addColumn<QString>("text");
    // The seed is the starting register value, so hashing empty text gives a result that depends
    // only on the seed.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("hash");

    // The empty text is the complement of the seed: ~27350914 = ~0x01A15782.
    QTest::newRow("empty, program seed") << QString() << PasswordSeed << QStringLiteral("FE5EA87D");
    // With the usual initial value this is the standard CRC-32 (check value of "123456789").
    QTest::newRow("standard check value") << QStringLiteral("123456789") << 0xFFFFFFFFu << QStringLiteral("CBF43926");
    // Chinese text hashes its GBK bytes C3 E6 B0 FC (zlib.crc32 of those bytes is B81D2269).
    QTest::newRow("GBK bytes, standard seed") << QStringLiteral("面包") << 0xFFFFFFFFu << QStringLiteral("B81D2269");
    // Same bytes as the previous row, with only the start value changed to the program seed.
    QTest::newRow("GBK bytes, program seed") << QStringLiteral("面包") << PasswordSeed << QStringLiteral("881EF931");
    QTest::newRow("digits, program seed") << QStringLiteral("123456") << PasswordSeed << QStringLiteral("6A113F62");
    // The expected text is always eight uppercase hex digits, so a hash below 0x10000000 keeps its
    // leading zeros.
    QTest::newRow("leading zeros kept") << QStringLiteral("47") << PasswordSeed << QStringLiteral("00D29638");
}

void tst_Utils::passwordHash()
{
    QFETCH(QString, text);
    QFETCH(quint32, seed);
    QFETCH(QString, hash);
    // Compares strings, which checks the digits together with their uppercase, zero-padded form.
    QCOMPARE(PasswordHash(text, seed), hash);
}

void tst_Utils::pinYinInitials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");

    // Hanzi become uppercase initials, while digits and Latin letters pass through unchanged: 面→M,
    // 包→B, 2, 号→H, then Cake.
    QTest::newRow("mixed name") << QStringLiteral("面包2号Cake") << QStringLiteral("MB2HCake");
    QTest::newRow("ASCII keeps case") << QStringLiteral("a-B_c 1") << QStringLiteral("a-B_c 1");
    // 参 gives S both here and alone in the next row, although its neighbours give C;
    // level1Boundaries checks the same one-code S inside the C range.
    QTest::newRow("参 is S") << QStringLiteral("人参") << QStringLiteral("RS");
    QTest::newRow("neighbours of 参 are C") << QStringLiteral("餐参蚕惨") << QStringLiteral("CSCC");
    // Full-width punctuation gives no letter at all rather than a placeholder.
    QTest::newRow("punctuation dropped") << QStringLiteral("面、包，") << QStringLiteral("MB");
    // GB2312 level-2 characters (lead bytes D8 to F7) are ordered by radical, not by reading, so
    // these rows test per-character lookup rather than range boundaries.
    QTest::newRow("level 2") << QStringLiteral("沐岚川") << QStringLiteral("MLC");
    QTest::newRow("level 2 more") << QStringLiteral("鑫淼琪") << QStringLiteral("XMQ");
    // Level-2 characters take a current standard reading, not an older secondary one.
    QTest::newRow("level 2 standard 豉") << QStringLiteral("豆豉") << QStringLiteral("DC");
    QTest::newRow("level 2 standard 蹒") << QStringLiteral("蹒跚") << QStringLiteral("PS");
    QTest::newRow("level 2 standard 龈") << QStringLiteral("牙龈") << QStringLiteral("YY");
    // GBK characters outside GB2312 (trail byte below 0xA1).
    QTest::newRow("GBK, single-letter lead B1") << QStringLiteral("盤子") << QStringLiteral("BZ");
    // A lead byte whose whole level-1 row shares one initial gives that letter even for a trail
    // outside GB2312 (all of B1 is B and all of D7 is Z, per level1Boundaries).
    QTest::newRow("GBK, single-letter lead D7") << QStringLiteral("譖") << QStringLiteral("Z");
    // When the lead's row spans two initials (B0 holds both A and B), lies in level 2, or lies
    // outside level 1, the character gives nothing and only the A remains.
    QTest::newRow("GBK, mixed lead B0") << QStringLiteral("癙A") << QStringLiteral("A");
    QTest::newRow("GBK, level-2 lead D8") << QStringLiteral("豍A") << QStringLiteral("A");
    QTest::newRow("GBK, lead F8") << QStringLiteral("鳳A") << QStringLiteral("A");
    QTest::newRow("GBK, lead A0") << QStringLiteral("犇A") << QStringLiteral("A");
    // Lead bytes below 160 are copied byte by byte, so the character comes back whole.
    QTest::newRow("GBK, lead 81 copied") << QStringLiteral("丂A") << QStringLiteral("丂A");
    // Empty input gives empty output.
    QTest::newRow("empty") << QString() << QString();
}

void tst_Utils::pinYinInitials()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    QCOMPARE(PinYinInitials(text), initials);
}

void tst_Utils::pinYinInitialsOfBytes_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("initials");

    // A lone last byte stays; as text it is that byte read as Latin-1.
    QTest::newRow("trailing lone lead byte") << QByteArray("AB\xC3") << QStringLiteral("AB\u00C3");
    QTest::newRow("only a lead byte") << QByteArray("\xB0") << QStringLiteral("\u00B0");
    // C3 E6 is 面 and gives M; the lone B0 that follows stays as the Latin-1 character.
    QTest::newRow("after a character") << QByteArray("\xC3\xE6\xB0") << QStringLiteral("M\u00B0");
    // A level-2 lead with trail FF, which lies outside GB2312's A1–FE trail range, uses up both
    // bytes and gives nothing, which leaves only A.
    QTest::newRow("level-2 trail 0xFF") << QByteArray("\xD8\xFF" "A") << QStringLiteral("A");
}

void tst_Utils::pinYinInitialsOfBytes()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QString, initials);
    QCOMPARE(PinYinInitialsOfGbk(gbk), initials);
}

void tst_Utils::level1Boundaries_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("initial");

    // Codes on either side of each change of letter: B0C4 is the last A and B0C5 the first B, B2CE
    // is a single S between C codes, and C5B6 to C5BD is the short O range.
    const struct { int code; const char *letter; } rows[] = {
        {0xB0A1, "A"}, {0xB0C4, "A"}, {0xB0C5, "B"}, {0xB2C0, "B"}, {0xB2C1, "C"},
        {0xB2CD, "C"}, {0xB2CE, "S"}, {0xB2CF, "C"}, {0xB4ED, "C"}, {0xB4EE, "D"},
        {0xC5B5, "N"}, {0xC5B6, "O"}, {0xC5BD, "O"}, {0xC5BE, "P"}, {0xC8BA, "Q"},
        {0xC8BB, "R"}, {0xD4D0, "Y"}, {0xD4D1, "Z"}, {0xD7F9, "Z"},
    };
    // Row names are the code as four hex digits, for example "B0C5".
    for (const auto &row : rows)
        QTest::addRow("%04X", row.code) << row.code << QString::fromLatin1(row.letter);
}

void tst_Utils::level1Boundaries()
{
    QFETCH(int, code);
    QFETCH(QString, initial);
    // Splits the int into lead and trail bytes in the order GBK stores them: 0xB0C5 becomes B0
    // then C5.
    const char bytes[] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    QCOMPARE(PinYinInitialsOfGbk(QByteArray(bytes, 2)), initial);
}

void tst_Utils::level2RowBeginnings_data()
{
    QTest::addColumn<int>("lead");
    QTest::addColumn<QString>("beginning");
    // One expected initial for each trail byte from A1 on; the length of the string sets how many
    // characters are built.
    QTest::newRow("D8") << 0xD8 << QStringLiteral("CJWGNSPGCGNESYPBTYYZ");
    QTest::newRow("F7") << 0xF7 << QStringLiteral("AQTGYLBXMMYGSZLDYDQM");
}

void tst_Utils::level2RowBeginnings()
{
    QFETCH(int, lead);
    QFETCH(QString, beginning);
    QByteArray gbk;
    // Builds lead A1, lead A2, and so on, one pair per expected letter: 20 letters here, so trails
    // A1 to B4.
    for (int trail = 0xA1; trail < 0xA1 + beginning.size(); ++trail)
        gbk.append(static_cast<char>(lead)).append(static_cast<char>(trail));
    QCOMPARE(PinYinInitialsOfGbk(gbk), beginning);
}

void tst_Utils::formatNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    // A # digit is optional, so trailing zeros and a bare decimal point are left out: 3.0 with
    // "0.##" prints 3, not 3.00.
    QTest::newRow("whole") << 3.0 << QStringLiteral("0.##") << QStringLiteral("3");
    QTest::newRow("one decimal") << 2.5 << QStringLiteral("0.##") << QStringLiteral("2.5");
    // Rounding follows the decimal value as written, not the nearby binary double, as the 1.005
    // and 1.15 rows also require.
    QTest::newRow("half up on decimal value") << 2.345 << QStringLiteral("0.##") << QStringLiteral("2.35");
    QTest::newRow("2.346, two places") << 2.346 << QStringLiteral("0.##") << QStringLiteral("2.35");
    QTest::newRow("2.346, one place") << 2.346 << QStringLiteral("0.#") << QStringLiteral("2.3");
    QTest::newRow("12.36, one place") << 12.36 << QStringLiteral("0.#") << QStringLiteral("12.4");
    // Negative halves round away from zero here, unlike RoundHalfUp below, which sends -2.5 to -2.
    QTest::newRow("negative away from zero") << -12.35 << QStringLiteral("0.#") << QStringLiteral("-12.4");
    QTest::newRow("1.005 stored below") << 1.005 << QStringLiteral("0.##") << QStringLiteral("1.01");
    QTest::newRow("1.15 stored below") << 1.15 << QStringLiteral("0.#") << QStringLiteral("1.2");
    QTest::newRow("sum of lines") << 1.25 + 1.25 << QStringLiteral("0.#") << QStringLiteral("2.5");
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << QStringLiteral("0.##") << QStringLiteral("0.3");
    // -0.04 rounds to zero at one place and must print with no minus sign.
    QTest::newRow("no minus zero") << -0.04 << QStringLiteral("0.#") << QStringLiteral("0");
    // Without a comma in the pattern, no grouping separators are added.
    QTest::newRow("no separators") << 1234567.891 << QStringLiteral("0.##") << QStringLiteral("1234567.89");
    // Characters other than the pattern's digits, # and point are copied as a literal prefix or
    // suffix.
    QTest::newRow("money suffix") << 2.5 << QStringLiteral("0.##元") << QStringLiteral("2.5元");
    QTest::newRow("money prefix") << 12.36 << QStringLiteral("￥0.#") << QStringLiteral("￥12.4");
    // A comma in the integer part groups digits by threes, and the minus sign goes before the
    // first group.
    QTest::newRow("thousands") << 1234567.891 << QStringLiteral("#,##0.##元") << QStringLiteral("1,234,567.89元");
    QTest::newRow("thousands, negative") << -123456.0 << QStringLiteral("#,##0.##") << QStringLiteral("-123,456");
    // Below 1000 no separator appears, even with the grouping pattern.
    QTest::newRow("thousands, three digits") << 999.5 << QStringLiteral("#,##0.##元") << QStringLiteral("999.5元");
}

void tst_Utils::formatNumber()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(FormatNumber(value, format), text);
}

void tst_Utils::formatNumberTextUsesShopFormat()
{
    // FormatNumberText and the one-argument FormatNumber use App().NumberFormat, so changing it in
    // the middle of the test changes the next results.
    App().NumberFormat = QStringLiteral("0.#");
    // Surrounding blanks are trimmed before parsing, and -12.36 at one place gives -12.4.
    QCOMPARE(FormatNumberText(QStringLiteral("  -12.36 ")), QStringLiteral("-12.4"));
    QCOMPARE(FormatNumber(2.346), QStringLiteral("2.3"));
    App().NumberFormat = QStringLiteral("0.##");
    QCOMPARE(FormatNumberText(QStringLiteral("12.36")), QStringLiteral("12.36"));
    // Exponent notation is accepted: 1e2 parses to 100, which prints without decimals.
    QCOMPARE(FormatNumberText(QStringLiteral("1e2")), QStringLiteral("100"));
}

void tst_Utils::formatNumberTextRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("  ");
    QTest::newRow("letters") << QStringLiteral("abc");
    // Trailing text after the number makes the parse fail instead of being ignored.
    QTest::newRow("unit") << QStringLiteral("12元");
    // Only a dot is taken as a decimal point.
    QTest::newRow("decimal comma") << QStringLiteral("1,5");
    // Non-finite values are refused, like the unparsable rows.
    QTest::newRow("nan") << QStringLiteral("nan");
    QTest::newRow("inf") << QStringLiteral("inf");
}

void tst_Utils::formatNumberTextRejects()
{
    QFETCH(QString, text);
    // Each row must throw std::invalid_argument; returning any string fails the row.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FormatNumberText(text));
}

void tst_Utils::roundHalfUp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");

    QTest::newRow("2.5") << 2.5 << qint64(3);
    // The negative rows match adding 0.5 and truncating toward zero: -2.5+0.5 = -2, and -2.6+0.5 =
    // -2.1 → -2.
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("2.4999") << 2.4999 << qint64(2);
    QTest::newRow("2.49") << 2.49 << qint64(2);
    QTest::newRow("-2.6 truncates") << -2.6 << qint64(-2);
    QTest::newRow("0.5") << 0.5 << qint64(1);
    QTest::newRow("zero") << 0.0 << qint64(0);
    // 0.285 * 100 is 28.499999999999996 in binary; its decimal value is 28.5.
    QTest::newRow("decimal value") << 0.285 * 100 << qint64(29);
    // A value beyond int range must come back exactly as a qint64.
    QTest::newRow("large whole") << 1234567890123456.0 << qint64(1234567890123456);
}

void tst_Utils::roundHalfUp()
{
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QCOMPARE(RoundHalfUp(value), rounded);
}

void tst_Utils::digitsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    // Keeps ASCII digits and the dot, and drops currency signs, grouping commas and units.
    QTest::newRow("money text") << QStringLiteral("￥1,234.5元") << QStringLiteral("1234.5");
    QTest::newRow("sign dropped") << QStringLiteral("-3") << QStringLiteral("3");
    // Only ASCII 0–9 count: full-width digits are dropped along with letters.
    QTest::newRow("full-width digits dropped") << QStringLiteral("１２a7") << QStringLiteral("7");
    QTest::newRow("empty") << QString() << QString();
}

void tst_Utils::digitsOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QCOMPARE(DigitsOnly(text), digits);
}

void tst_Utils::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");

    QTest::newRow("commas") << QStringLiteral("少糖,加奶油") << QStringList{QStringLiteral("少糖"), QStringLiteral("加奶油")};
    // Unquoted blanks separate fields just as commas do, and a blank next to a comma does not add
    // an empty field.
    QTest::newRow("blanks split too") << QStringLiteral(" a b , c ")
                                      << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Inside double quotes, blanks and commas are kept and the quotes themselves are removed.
    QTest::newRow("quoted keeps blanks and commas") << QStringLiteral("\"少 糖,\",甜")
                                                    << QStringList{QStringLiteral("少 糖,"), QStringLiteral("甜")};
    // Two quotes inside a quoted field give one literal quote.
    QTest::newRow("doubled quote") << QStringLiteral("\"a\"\"b\"") << QStringList{QStringLiteral("a\"b")};
    // Adjacent commas give a null QString between them.
    QTest::newRow("empty between commas") << QStringLiteral("a,,b")
                                          << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // A trailing comma adds a final empty field, but blank-only text gives an empty list, not one
    // empty field.
    QTest::newRow("trailing comma") << QStringLiteral("a,") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("blank text") << QStringLiteral("   ") << QStringList();
}

void tst_Utils::splitText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QCOMPARE(SplitText(text), parts);
}

// Makes a main() without a GUI application; the moc include supplies the Q_OBJECT code for a class
// defined in this .cpp.
QTEST_GUILESS_MAIN(tst_Utils)
#include "tst_utils.moc"
