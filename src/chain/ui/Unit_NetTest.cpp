/*
 * Lets the user enter, test and save the head-office connection parameters. The fields are filled
 * from the saved link on the first show only. Test closes the session connection, then probes the
 * typed parameters on a worker thread, then opens the session connection with them. Only when both
 * the probe and the open succeed does it show and record the link's protection, save the
 * parameters and finish with ResultOK. The CA-file chooser is a static std::function returned by
 * reference, so it can be replaced.
 */
#include "Unit_NetTest.h"

#include "HeadOfficeLink.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Tries the connection on a worker thread, so the window keeps painting while a
// server that does not answer is waited for; empty on success, and link tells how
// the connection was protected.
QString tryConnection(const Db::ConnectionSpec &spec, const QString &sslMode, HeadOfficeLink::LinkSecurity *link)
{
    // The counter gives each probe its own Qt connection name; the third test, for example, uses
    // HeadOfficeProbe_3.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("HeadOfficeProbe_%1").arg(++serial);
    QString failure;
    // The lambda captures the locals failure, link, name and spec by reference. They outlive the
    // thread because the function waits for it before returning.
    QThread *worker = QThread::create([&] {
        try {
            // The connection is opened, used, closed and removed on the worker thread, because a
            // Qt SQL connection may be used only from the thread that created it.
            QSqlDatabase db = Db::open(spec, name);
            *link = HeadOfficeLink::ReadLinkSecurity(db, sslMode);
            db.close();
        } catch (const DbError &error) {
            failure = error.text();
        }
        // By this point db has left its scope, so no QSqlDatabase handle to the named connection
        // remains when it is removed.
        QSqlDatabase::removeDatabase(name);
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The local loop keeps the window painting while the probe runs. ExcludeUserInputEvents holds
    // back clicks and keys, so the dialog is not driven during the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal ends the loop. wait then ensures the thread has fully ended before it is
    // deleted.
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
    // "(local)" is only the initial text; showEvent replaces it with the saved server once loading
    // succeeds.
    LabeledEdit_IP->setText(QStringLiteral("(local)"));
    ComboBox_SslMode = new QComboBox(this);
    ComboBox_SslMode->setObjectName(QStringLiteral("ComboBox_SslMode"));
    for (const char *mode : {"verify-full", "verify-ca", "require", "prefer", "disable"})
        ComboBox_SslMode->addItem(QLatin1String(mode));
    LabeledEdit_CaFile = edit("LabeledEdit_CaFile");
    LabeledEdit_CaFile->setPlaceholderText(QStringLiteral("总部服务器证书的CA证书文件（.crt）"));
    BitBtn_CaFile = new QPushButton(QStringLiteral("浏览…"), this);
    BitBtn_CaFile->setObjectName(QStringLiteral("BitBtn_CaFile"));
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(LabeledEdit_CaFile, 1);
    caRow->addWidget(BitBtn_CaFile);
    Label_LinkState = new QLabel(QString::fromUtf8(HeadOfficeLink::LinkNotTestedText), this);
    Label_LinkState->setObjectName(QStringLiteral("Label_LinkState"));
    Label_LinkState->setWordWrap(true);

    BitBtn_Test = dialogButton("BitBtn_Test", QStringLiteral("测试连接"), QStyle::SP_DialogApplyButton);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("数据库名："), LabeledEdit_DBName);
    form->addRow(QStringLiteral("用户名："), LabeledEdit_DBID);
    form->addRow(QStringLiteral("密码："), LabeledEdit_DBPwd);
    form->addRow(QStringLiteral("服务器IP地址："), LabeledEdit_IP);
    form->addRow(QStringLiteral("加密连接："), ComboBox_SslMode);
    form->addRow(QStringLiteral("CA证书："), caRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addWidget(Label_LinkState);
    layout->addLayout(buttonRow({BitBtn_Test}));

    connect(BitBtn_Test, &QPushButton::clicked, this, &TForm_NetTest::BitBtn_TestClick);
    connect(BitBtn_CaFile, &QPushButton::clicked, this, &TForm_NetTest::BitBtn_CaFileClick);
}

std::function<QString(QWidget *, const QString &)> &TForm_NetTest::caFileChooser()
{
    // The dialog starts in the current file's folder, or the home folder when the field is empty.
    // It returns an empty string when cancelled, which BitBtn_CaFileClick treats as keeping the
    // field unchanged.
    static std::function<QString(QWidget *, const QString &)> chooser = [](QWidget *owner, const QString &current) {
        const QString folder = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
        QFileDialog dialog(owner, QStringLiteral("选择CA证书文件"), folder,
                           QStringLiteral("证书文件 (*.crt *.pem *.cer);;所有文件 (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    return chooser;
}

void TForm_NetTest::BitBtn_CaFileClick()
{
    const QString chosen = caFileChooser()(this, LabeledEdit_CaFile->text().trimmed());
    if (!chosen.isEmpty())
        LabeledEdit_CaFile->setText(QDir::toNativeSeparators(chosen));
}

void TForm_NetTest::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // showEvent runs on every show. m_loaded limits the load to the first show, so the user's
    // edits are not overwritten. It is set before the try, so a failed load is not retried.
    if (m_loaded)
        return;
    m_loaded = true;
    try {
        const HeadOfficeLink::Params params = HeadOfficeLink::Load();
        LabeledEdit_DBName->setText(params.database);
        LabeledEdit_DBID->setText(params.login);
        LabeledEdit_DBPwd->setText(params.password);
        LabeledEdit_IP->setText(params.server);
        // setCurrentText selects only a listed item; a saved mode that is not in the list leaves
        // the current selection.
        ComboBox_SslMode->setCurrentText(params.sslMode);
        LabeledEdit_CaFile->setText(params.caFile);
        // The link the program holds now, as its connection test found it.
        if (const auto link = HeadOfficeLink::SessionLinkSecurity())
            Label_LinkState->setText(HeadOfficeLink::LinkSecurityText(*link));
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
    params.caFile = LabeledEdit_CaFile->text().trimmed();

    // The old session connection is closed first. After the test it is therefore either open with
    // these parameters or closed.
    HeadOfficeLink::CloseSessionConnection();
    BitBtn_Test->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    HeadOfficeLink::LinkSecurity link;
    // The probe runs first. Only when it succeeds is the session connection opened with the same
    // parameters, and that step's failure text takes the probe's empty result.
    QString failure = tryConnection(HeadOfficeLink::ConnectionSpec(params), params.sslMode, &link);
    if (failure.isEmpty())
        failure = HeadOfficeLink::OpenSessionConnection(params);
    QApplication::restoreOverrideCursor();
    BitBtn_Test->setEnabled(true);
    if (!failure.isEmpty()) {
        qCWarning(lcChain).noquote() << "head office connection test:" << failure;
        // A failure in either step closes the session connection and leaves the dialog open for
        // another try.
        HeadOfficeLink::CloseSessionConnection();
        Label_LinkState->setText(QStringLiteral("连接状态：连接失败"));
        ShowMsg(QStringLiteral("数据库链接失败，请检查相关参数是否正确！"));
        return;
    }
    Label_LinkState->setText(HeadOfficeLink::LinkSecurityText(link));
    HeadOfficeLink::SetSessionLinkSecurity(link);
    try {
        // A non-empty result is only logged, and the test still counts as passed.
        const QString notSaved = HeadOfficeLink::Save(params);
        if (!notSaved.isEmpty())
            qCWarning(lcChain).noquote() << "head office password:" << notSaved;
    } catch (const std::exception &error) {
        // A save that throws keeps the dialog open. The session connection and the link security
        // are already set by then.
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
        return;
    }
    ShowMsg(QStringLiteral("数据库链接正常，相关参数已经保存！"));
    // ResultOK is the result the NetTest menu command checks before it starts the upload.
    done(ResultOK);
}
