// A store's upload as its own process, for the tests that kill it part-way:
//   chain_uploader <shop database> <host> <port> <head-office database> <user> <store> [reupload]
// With "reupload" the store asks for a re-upload first. Exit code 0 when the full
// upload succeeded, 1 when it failed.
#include "Database.h"
#include "Uploader.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7 && !(args.size() == 8 && args.at(7) == QLatin1String("reupload")))
        return 2;
    Db::ConnectionSpec head;
    head.driver = QStringLiteral("QPSQL");
    head.host = args.at(2);
    head.port = args.at(3).toInt();
    head.databaseName = args.at(4);
    head.user = args.at(5);
    try {
        QSqlDatabase local = Db::open(args.at(1), QStringLiteral("Shop"));
        Uploader up(local, [head] { return Db::open(head, QStringLiteral("Head")); }, args.at(6), {});
        up.setMode(Uploader::Mode::Batched);
        up.setBatchSize(100);
        if (args.size() == 8) {
            Uploader::RequestReUpload(local);
            if (!up.ReUploadReset())
                return 1;
        }
        return up.FullUpload() ? 0 : 1;
    } catch (const std::exception &) {
        return 1;
    }
}
