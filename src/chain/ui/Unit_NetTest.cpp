#include "Unit_NetTest.h"

#include "HeadOfficeLink.h"
#include "Messages.h"
#include "MyDataModule.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Tries the connection on a worker thread, so the window keeps painting while a
// server that does not answer is waited for; empty on success.
QString tryConnection(const Db::ConnectionSpec &spec)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("HeadOfficeProbe_%1").arg(++serial);
    QString failure;
    QThread *worker = QThread::create([&] {
        try {
            Db::open(spec, name).close();
        } catch (const DbError &error) {
            failure = error.text();
        }
        QSqlDatabase::removeDatabase(name);
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    return failure;
}

} // namespace

TForm_NetTest::TForm_NetTest(QWidget *owner) : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_NetTest"));
    setWindowTitle(QStringLiteral("网络测试"));

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(220);
        return e;
    };
    LabeledEdit_DBName = edit("LabeledEdit_DBName");
    LabeledEdit_DBID = edit("LabeledEdit_DBID");
    LabeledEdit_DBPwd = edit("LabeledEdit_DBPwd");
    LabeledEdit_DBPwd->setEchoMode(QLineEdit::Password);
    LabeledEdit_IP = edit("LabeledEdit_IP");
    LabeledEdit_IP->setText(QStringLiteral("(local)"));
    ComboBox_SslMode = new QComboBox(this);
    ComboBox_SslMode->setObjectName(QStringLiteral("ComboBox_SslMode"));
    for (const char *mode : {"prefer", "require", "verify-ca", "verify-full", "disable"})
        ComboBox_SslMode->addItem(QLatin1String(mode));

    BitBtn_Test = dialogButton("BitBtn_Test", QStringLiteral("测试连接"), QStyle::SP_DialogApplyButton);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("数据库名："), LabeledEdit_DBName);
    form->addRow(QStringLiteral("用户名："), LabeledEdit_DBID);
    form->addRow(QStringLiteral("密码："), LabeledEdit_DBPwd);
    form->addRow(QStringLiteral("服务器IP地址："), LabeledEdit_IP);
    form->addRow(QStringLiteral("加密连接："), ComboBox_SslMode);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addLayout(buttonRow({BitBtn_Test}));

    connect(BitBtn_Test, &QPushButton::clicked, this, &TForm_NetTest::BitBtn_TestClick);
}

void TForm_NetTest::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    try {
        const HeadOfficeLink::Params params = HeadOfficeLink::Load();
        LabeledEdit_DBName->setText(params.database);
        LabeledEdit_DBID->setText(params.login);
        LabeledEdit_DBPwd->setText(params.password);
        LabeledEdit_IP->setText(params.server);
        ComboBox_SslMode->setCurrentText(params.sslMode);
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
    }
}

void TForm_NetTest::BitBtn_TestClick()
{
    HeadOfficeLink::Params params;
    params.database = LabeledEdit_DBName->text();
    params.login = LabeledEdit_DBID->text();
    params.password = LabeledEdit_DBPwd->text();
    params.server = LabeledEdit_IP->text();
    params.sslMode = ComboBox_SslMode->currentText();

    HeadOfficeLink::CloseSessionConnection();
    BitBtn_Test->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure = tryConnection(HeadOfficeLink::ConnectionSpec(params));
    if (failure.isEmpty())
        failure = HeadOfficeLink::OpenSessionConnection(params);
    QApplication::restoreOverrideCursor();
    BitBtn_Test->setEnabled(true);
    if (!failure.isEmpty()) {
        LogError("head office connection test", failure);
        HeadOfficeLink::CloseSessionConnection();
        ShowMsg(QStringLiteral("数据库链接失败，请检查相关参数是否正确！"));
        return;
    }
    try {
        const QString notSaved = HeadOfficeLink::Save(params);
        if (!notSaved.isEmpty())
            LogError("head office password", notSaved);
        if (TMyDataModule *dm = MyDataModule())
            dm->SetConfigStr(QLatin1String(HeadOfficeLink::KeySslMode), params.sslMode, 1);
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
        return;
    }
    ShowMsg(QStringLiteral("数据库链接正常，相关参数已经保存！"));
    done(ResultOK);
}
