// A store registers with a real PostgreSQL head office (headoffice/migrate.sql), is
// opened there, and sends replenishment requests whose state it reads back.

#include "AppGlobals.h"
#include "ChainTestSupport.h"
#include "HeadOfficeLink.h"
#include "MyDataModule.h"
#include "Registration.h"
#include "Replenishment.h"
#include "TestFixture.h"
#include "Uploader.h"

#include <QTest>

namespace {

// The name carries spaces on both sides, so head office and the shop are expected to store it
// trimmed ("南门店"). The note carries a quote and a semicolon, so it must come back verbatim.
Registration::StoreDetails sampleDetails()
{
    Registration::StoreDetails details;
    details.name = QStringLiteral("  南门店 ");
    details.manager = QStringLiteral("王店长");
    details.address = QStringLiteral("南门路1号");
    details.shopPhone = QStringLiteral("0571-1234567");
    details.managerPhone = QStringLiteral("13800000000");
    details.note = QStringLiteral("单引号' 和 ; 分号");
    return details;
}

// Pairs a test shop with a head-office database. The head-office functions are loaded only when
// the database opened, and loadError keeps their failure.
struct Chain
{
    TestShop shop;
    PgDatabase pg;
    QString loadError;
    Chain()
    {
        if (pg.isOpen())
            loadError = LoadHeadOfficeFunctions(pg.db());
    }
    bool ready() const { return pg.isOpen() && loadError.isEmpty(); }
    // Returns the database's open error when it did not open, and the load error otherwise.
    QString why() const { return pg.isOpen() ? loadError : pg.error(); }
    QSqlDatabase head() const { return pg.db(); }
};

// Declares the chain and fails the test at once, returning from it, when the head office is
// unusable; the message gives why().
#define CHAIN(var)                                                                                              \
    Chain var;                                                                                                  \
    QVERIFY2(var.ready(), qPrintable(QStringLiteral("head office: ") + var.why()))

// A connection of the test's thread under a store's login.
QSqlDatabase openAs(const Db::ConnectionSpec &store)
{
    // The connection name is "As_" plus the login, so each store login gets its own connection in
    // the test's thread.
    return Db::open(store, QStringLiteral("As_") + store.user);
}

QString localVersions(const char *column)
{
    // The column is spliced into the statement unquoted; it is only ever given literal column
    // names.
    return ScalarValue(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM Versions")).toString();
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void requiredFields_data();
    void requiredFields();
    void registrationGivesTheStoreNumberEverywhere();
    void changingDetailsTouchesOnlyTheOwnRow();
    void unreachableHeadOfficeLeavesTheShopAsItWas();
    void quantitiesAddUpWhileOpen_data();
    void quantitiesAddUpWhileOpen();
    void requestReachesHeadOfficeWithItsState();
};

void TestRegistration::requiredFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("message");
    using F = Registration::Field;
    QTest::newRow("blank name") << QStringLiteral("  ") << QStringLiteral("王") << QStringLiteral("路") << int(F::Name) << QStringLiteral("店铺名不能为空！");
    QTest::newRow("no manager") << QStringLiteral("店") << QString() << QStringLiteral("路") << int(F::Manager) << QStringLiteral("店长名不能为空！");
    QTest::newRow("no address") << QStringLiteral("店") << QStringLiteral("王") << QStringLiteral(" ") << int(F::Address) << QStringLiteral("店铺地址不能为空！");
    QTest::newRow("complete") << QStringLiteral("店") << QStringLiteral("王") << QStringLiteral("路") << int(F::None) << QString();
}

void TestRegistration::requiredFields()
{
    QFETCH(QString, name);
    QFETCH(QString, manager);
    QFETCH(QString, address);
    QFETCH(int, field);
    QFETCH(QString, message);
    Registration::StoreDetails details;
    details.name = name;
    details.manager = manager;
    details.address = address;
    const Registration::Refusal refusal = Registration::Check(details);
    QCOMPARE(int(refusal.field), field);
    QCOMPARE(refusal.message, message);
}

void TestRegistration::registrationGivesTheStoreNumberEverywhere()
{
    CHAIN(chain);
    // A store that exists before this one, which is why DianPuList holds 2 rows after
    // registration.
    RegisterStore(chain.head(), QStringLiteral("S-OLD"));
    // Head office made the store's login and gave it its number; registering from
    // the store (twice, as after a lost reply) fills in its details and answers that number.
    QString given;
    // given receives the number head office assigned to the new login.
    const Db::ConnectionSpec store = AddNewStoreLogin(chain.head(), QStringLiteral("store_south"), &given);
    QString first;
    QString second;
    // RunOffThread returns an empty string on success and gives the lambda a connection under the
    // store's login.
    const QString failure = HeadOfficeLink::RunOffThread(store, [&](const QSqlDatabase &head) {
        first = Registration::Register(head, sampleDetails());
        // Registering again must answer the same number and add no row.
        second = Registration::Register(head, sampleDetails());
    });
    QCOMPARE(failure, QString());
    QVERIFY(!given.isEmpty());
    QCOMPARE(first, given);
    QCOMPARE(second, given);
    QCOMPARE(RowCount(QStringLiteral("DianPuList"), {}, {}, chain.head()), 2);
    // The trimmed name is recorded locally, as head office stores it.
    Registration::RecordLocally(first, sampleDetails().name.trimmed(), Db::connection());

    // At head office: the details, not yet opened whatever the store sends.
    const QVariantMap row = FirstRow(QStringLiteral("SELECT * FROM DianPuList WHERE DianPuBianHao = :b"),
                                     {{QStringLiteral("b"), first}}, chain.head());
    QCOMPARE(row.value(QStringLiteral("dianpuname")).toString(), QStringLiteral("南门店"));
    QCOMPARE(row.value(QStringLiteral("addr")).toString(), QStringLiteral("南门路1号"));
    QCOMPARE(row.value(QStringLiteral("beizhu")).toString(), sampleDetails().note);
    // Flag 0 means not yet opened; only head office changes it (see the UPDATE in
    // requestReachesHeadOfficeWithItsState).
    QCOMPARE(row.value(QStringLiteral("flag")).toInt(), 0);
    // In the shop at once: memory, Versions and the user's setting.
    QCOMPARE(App().StoreNumber, first);
    QCOMPARE(App().StoreName, QStringLiteral("南门店"));
    QCOMPARE(localVersions("DianPuBianHao"), first);
    QCOMPARE(localVersions("DianPuName"), QStringLiteral("南门店"));
    QCOMPARE(chain.shop.dm().GetConfigStr(QLatin1String(Registration::KeyStoreNumber), QString(), 0), first);
    // Read back as the dialog does when it opens.
    Registration::StoreDetails read;
    QCOMPARE(HeadOfficeLink::RunOffThread(store, [&](const QSqlDatabase &head) { read = Registration::Read(head, first); }),
             QString());
    // An id above 0 means the row was found; Read gives id 0 for a row it cannot see.
    QVERIFY(read.id > 0);
    QCOMPARE(read.manager, QStringLiteral("王店长"));
    QCOMPARE(read.managerPhone, QStringLiteral("13800000000"));
}

void TestRegistration::changingDetailsTouchesOnlyTheOwnRow()
{
    CHAIN(chain);
    QString mine;
    QString other;
    // Two logins, each registering its own store, so each has its own number and row.
    const Db::ConnectionSpec myLogin = AddNewStoreLogin(chain.head(), QStringLiteral("store_north"));
    const Db::ConnectionSpec otherLogin = AddNewStoreLogin(chain.head(), QStringLiteral("store_south"));
    QCOMPARE(HeadOfficeLink::RunOffThread(myLogin, [&](const QSqlDatabase &head) { mine = Registration::Register(head, sampleDetails()); }),
             QString());
    QCOMPARE(HeadOfficeLink::RunOffThread(otherLogin, [&](const QSqlDatabase &head) { other = Registration::Register(head, sampleDetails()); }),
             QString());
    QVERIFY(mine != other);
    // Connection in the test's thread, used without RunOffThread.
    const QSqlDatabase head = openAs(myLogin);
    Registration::StoreDetails details = Registration::Read(head, mine);
    details.name = QStringLiteral("北门店");
    details.address = QStringLiteral("北门路2号");
    Registration::Update(head, mine, details);
    Registration::RecordNameLocally(details.name, Db::connection());
    // Read back over the head-office connection, not the store's, to see what was really written.
    QCOMPARE(Registration::Read(chain.head(), mine).address, QStringLiteral("北门路2号"));
    QCOMPARE(localVersions("DianPuName"), QStringLiteral("北门店"));
    QCOMPARE(App().StoreName, QStringLiteral("北门店"));

    // Another store's row is not read, nor rewritten with this store's number or its own.
    QCOMPARE(Registration::Read(head, other).id, 0);
    Registration::StoreDetails foreign = Registration::Read(chain.head(), other);
    foreign.name = QStringLiteral("改名");
    // Both ways of touching the other row must throw: this store's number with the other row's
    // details, and the other store's number.
    QVERIFY_THROWS_EXCEPTION(DbError, Registration::Update(head, mine, foreign));
    QVERIFY_THROWS_EXCEPTION(DbError, Registration::Update(head, other, foreign));
    // The other row keeps the trimmed name it was registered with.
    QCOMPARE(Registration::Read(chain.head(), other).name, QStringLiteral("南门店"));
}

void TestRegistration::unreachableHeadOfficeLeavesTheShopAsItWas()
{
    CHAIN(chain);
    const QString before = localVersions("DianPuBianHao");
    Db::ConnectionSpec dead = AddNewStoreLogin(chain.head(), QStringLiteral("store_south"));
    dead.port = 1;   // nothing listens there
    bool called = false;
    const QString failure = HeadOfficeLink::RunOffThread(dead, [&](const QSqlDatabase &head) {
        called = true;
        Registration::Register(head, sampleDetails());
    });
    QVERIFY(!failure.isEmpty());
    // The lambda never runs when the connection fails, so nothing is attempted.
    QVERIFY(!called);
    QCOMPARE(localVersions("DianPuBianHao"), before);
    // Only named rows are counted, so a row without details is not taken for a registration.
    QCOMPARE(RowCount(QStringLiteral("DianPuList"), QStringLiteral("DianPuName IS NOT NULL"), {}, chain.head()), 0);
}

void TestRegistration::quantitiesAddUpWhileOpen_data()
{
    QTest::addColumn<QStringList>("quantities");
    QTest::addColumn<QString>("refusal");     // of the last quantity
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("total");
    // The same goods twice give one open line holding 2 + 3.5 = 5.5.
    QTest::newRow("twice the same goods") << QStringList{QStringLiteral("2"), QStringLiteral("3.5")} << QString() << 1 << 5.5;
    QTest::newRow("zero refused") << QStringList{QStringLiteral("0")} << QStringLiteral("请输入正确的配货数量！") << 0 << 0.0;
    QTest::newRow("empty refused") << QStringList{QStringLiteral(" ")} << QStringLiteral("请输入正确的配货数量！") << 0 << 0.0;
    // The accepted 1 stays as one line; the refusal checked is that of "abc".
    QTest::newRow("not a number refused") << QStringList{QStringLiteral("1"), QStringLiteral("abc")} << QStringLiteral("请输入正确的配货数量！") << 1 << 1.0;
    // "0.0" is accepted with quantity 0, unlike "0", which is refused.
    QTest::newRow("0.0 accepted") << QStringList{QStringLiteral("0.0")} << QString() << 1 << 0.0;
    // Stored as 1.23 for an input of 1.234.
    QTest::newRow("formatted like the shop's numbers") << QStringList{QStringLiteral("1.234")} << QString() << 1 << 1.23;
}

void TestRegistration::quantitiesAddUpWhileOpen()
{
    QFETCH(QStringList, quantities);
    QFETCH(QString, refusal);
    QFETCH(int, lines);
    QFETCH(double, total);
    TestShop shop;
    const Replenishment::Goods milk{QStringLiteral("奶粉"), QStringLiteral("N1"), QStringLiteral("箱")};
    QString last;
    for (const QString &quantity : quantities)
        last = Replenishment::Add(milk, quantity, QStringLiteral("店员"), Db::connection());
    QCOMPARE(last, refusal);
    const QList<Replenishment::Line> open = Replenishment::OpenLines(Db::connection());
    QCOMPARE(open.size(), lines);
    // Line fields are checked only when exactly one line is open.
    if (lines == 1) {
        QCOMPARE(open.first().quantity, total);
        QCOMPARE(open.first().unit, QStringLiteral("箱"));
        QCOMPARE(open.first().user, QStringLiteral("店员"));
        QVERIFY(!open.first().requestNumber.isEmpty());
    }
}

void TestRegistration::requestReachesHeadOfficeWithItsState()
{
    CHAIN(chain);
    QString store;
    const Db::ConnectionSpec login = AddNewStoreLogin(chain.head(), QStringLiteral("store_south"));
    QCOMPARE(HeadOfficeLink::RunOffThread(login, [&](const QSqlDatabase &head) {
                 store = Registration::Register(head, sampleDetails());
             }),
             QString());
    Registration::RecordLocally(store, QStringLiteral("南门店"), Db::connection());
    // Head office opens the store.
    Exec(QStringLiteral("UPDATE DianPuList SET Flag = 1 WHERE DianPuBianHao = :b"), {{QStringLiteral("b"), store}}, chain.head());

    const Replenishment::Goods milk{QStringLiteral("奶粉"), QStringLiteral("N1"), QStringLiteral("箱")};
    const Replenishment::Goods cups{QStringLiteral("杯子"), QStringLiteral("C1"), QStringLiteral("条")};
    QCOMPARE(Replenishment::Add(milk, QStringLiteral("2"), QStringLiteral("店员"), Db::connection()), QString());
    QCOMPARE(Replenishment::Add(cups, QStringLiteral("10"), QStringLiteral("店员"), Db::connection()), QString());
    // Milk again, so milk's open line reaches 2 + 1 = 3 and cups stays at 10.
    QCOMPARE(Replenishment::Add(milk, QStringLiteral("1"), QStringLiteral("店员"), Db::connection()), QString());
    const QSqlDatabase head = openAs(login);
    // Nothing has been uploaded yet, so head office has no request for the store.
    QVERIFY(Replenishment::LastRequest(head, store).isEmpty());

    const Db::ConnectionSpec spec = login;
    // The factory opens its own connection, named UploaderUnderTest, under the store's login; spec
    // is captured by value.
    Uploader up(Db::connection(), [spec] { return Db::open(spec, QStringLiteral("UploaderUnderTest")); }, store, {});
    QVERIFY(up.UploadPeiHuo());
    // A successful upload leaves no open lines in the shop.
    QVERIFY(Replenishment::OpenLines(Db::connection()).isEmpty());

    QList<Replenishment::Line> last = Replenishment::LastRequest(head, store);
    // Two lines, milk first with 3 and cups second with 10; the open lines were summed per goods.
    QCOMPARE(last.size(), 2);
    QCOMPARE(last.at(0).name, QStringLiteral("奶粉"));
    QCOMPARE(last.at(0).quantity, 3.0);
    QCOMPARE(last.at(0).state, QStringLiteral("未处理"));
    QCOMPARE(last.at(1).quantity, 10.0);
    // Head office ships; the store sees the new state. Another store's requests never show.
    Exec(QStringLiteral("UPDATE upload.peihuo SET flag = 2 WHERE dianpubianhao = :b"), {{QStringLiteral("b"), store}}, chain.head());
    // A row of another store, S-X, which must not appear in this store's request.
    Exec(QStringLiteral("INSERT INTO upload.peihuo(dianpubianhao, id, peihuobianhao, name, flag) VALUES ('S-X', 99, '2099-1-1', '别家', 0)"),
         {}, chain.head());
    last = Replenishment::LastRequest(head, store);
    QCOMPARE(last.size(), 2);
    QCOMPARE(last.at(1).state, QStringLiteral("已发货"));
    // A line added after the upload opens a new one.
    QCOMPARE(Replenishment::Add(milk, QStringLiteral("4"), QStringLiteral("店员"), Db::connection()), QString());
    QCOMPARE(Replenishment::OpenLines(Db::connection()).size(), 1);
    QCOMPARE(Replenishment::OpenLines(Db::connection()).first().quantity, 4.0);
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
