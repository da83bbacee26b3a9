/*
 * Login dialog used in two ways. At start-up it checks the name and password with CheckLogin,
 * loads the user's settings and reports the outcome through Tag and tagChanged. In ReLoginMode,
 * run by LockScreen under a full-screen TForm_Ceng cover, it checks the password again and refuses
 * to close unless the program is ended. Failed attempts feed a LoginThrottle whose waitMs drives a
 * countdown on the login button, refreshed by a 250 ms timer. The window is frameless and drawn by
 * paintEvent, so mouse handlers and a filter on its labels let the user drag it.
 */
#include "Unit_Login.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "ProgramControl.h"
#include "UiStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>

namespace {
constexpr int WindowWidth = 430;
constexpr int WindowHeight = 290;

// Reads Config/<key> as a bool; without an ini file the fallback is returned.
bool iniBool(const QString &key, bool fallback)
{
    return App().IniFile ? App().IniFile->value(QStringLiteral("Config/") + key, fallback).toBool() : fallback;
}
} // namespace

TForm_Login::TForm_Login(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_Login"));
    setWindowTitle(QStringLiteral("用户登录"));
    setFont(ProgramFont());
    setFixedSize(WindowWidth, WindowHeight);

    Image_Login = new QLabel(this);
    Image_Login->setObjectName(QStringLiteral("Image_Login"));
    Image_Login->setGeometry(0, 0, WindowWidth, 86);
    // The picture and the labels lie over the painted header and body, and their filter passes
    // presses and moves on to the drag handlers.
    Image_Login->installEventFilter(this);

    // The shop's own title, as every window of the program shows it.
    Label1 = new QLabel(App().SystemTitle, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    Label1->setStyleSheet(QStringLiteral("color: white;"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, 22, WindowWidth, 40);
    Label1->installEventFilter(this);

    Label_Name = new QLabel(QStringLiteral("用户名："), this);
    Label_Name->setGeometry(70, 112, 70, 26);
    Label_Name->installEventFilter(this);
    LabeledEdit_Name = new QLineEdit(QStringLiteral("管理员"), this);
    LabeledEdit_Name->setObjectName(QStringLiteral("LabeledEdit_Name"));
    LabeledEdit_Name->setGeometry(140, 112, 210, 26);

    Label_Pwd = new QLabel(QStringLiteral("密  码："), this);
    Label_Pwd->setGeometry(70, 150, 70, 26);
    Label_Pwd->installEventFilter(this);
    LabeledEdit_Pwd = new QLineEdit(this);
    LabeledEdit_Pwd->setObjectName(QStringLiteral("LabeledEdit_Pwd"));
    LabeledEdit_Pwd->setEchoMode(QLineEdit::Password);
    LabeledEdit_Pwd->setGeometry(140, 150, 210, 26);

    Label_LoginInfo = new QLabel(QStringLiteral("默认用户名是“管理员”，密码为空 点击登陆按钮直接进入"), this);
    Label_LoginInfo->setObjectName(QStringLiteral("Label_LoginInfo"));
    Label_LoginInfo->setStyleSheet(QStringLiteral("color: #808080;"));
    Label_LoginInfo->setAlignment(Qt::AlignCenter);
    Label_LoginInfo->setGeometry(20, 186, WindowWidth - 40, 22);
    Label_LoginInfo->installEventFilter(this);

    BitBtn_Login = new QPushButton(QStringLiteral("登陆"), this);
    BitBtn_Login->setObjectName(QStringLiteral("BitBtn_Login"));
    BitBtn_Login->setGeometry(120, 226, 90, 32);
    BitBtn_Quit = new QPushButton(QStringLiteral("退出"), this);
    BitBtn_Quit->setObjectName(QStringLiteral("BitBtn_Quit"));
    BitBtn_Quit->setGeometry(230, 226, 90, 32);
    for (QPushButton *button : {BitBtn_Login, BitBtn_Quit}) {
        // Neither button takes Enter on its own; keyPressEvent decides what Enter does.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid #9db3cf; border-radius: 3px; padding: 2px 6px; background: white; }"
        "QLineEdit:focus { border-color: #2f7fd8; }"
        "QLineEdit[readOnly=\"true\"] { background: #f0f0f0; }"
        "QPushButton { border: 1px solid #2a6cb8; border-radius: 4px; color: white;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4d97e6, stop:1 #2f7fd8); }"
        "QPushButton:hover { background: #3a8ae0; }"
        "QPushButton:disabled { background: #a9c4e4; border-color: #a9c4e4; }"
        "#BitBtn_Quit { color: #333; border-color: #b9b9b9;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e6e6e6); }"));

    m_throttleTimer = new QTimer(this);
    m_throttleTimer->setInterval(250);
    connect(m_throttleTimer, &QTimer::timeout, this, &TForm_Login::updateThrottle);
    connect(BitBtn_Login, &QPushButton::clicked, this, &TForm_Login::BitBtn_LoginClick);
    connect(BitBtn_Quit, &QPushButton::clicked, this, &QDialog::close);

    // Remember the last user name when the installation asks for it.
    if (iniBool(QStringLiteral("SaveLastUID"), true))
        LabeledEdit_Name->setText(App().IniFile ? App().IniFile->value(QStringLiteral("Config/LastUID")).toString()
                                                : QString());
    else
        LabeledEdit_Name->clear();

    // Centred on the primary screen. For 430x290, rect().center() is (214,144), which is
    // subtracted from the screen centre.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    move(screen.center() - rect().center());
}

void TForm_Login::showEvent(QShowEvent *event)
{
    // The hint about the default user shows until the ini file records HasLogin.
    Label_LoginInfo->setVisible(!iniBool(QStringLiteral("HasLogin"), false));
    if (Mode == ReLoginMode) {
        LabeledEdit_Name->setReadOnly(true);
        // Setting the property and repolishing makes the style sheet's QLineEdit[readOnly="true"]
        // rule apply; property selectors are not re-evaluated on their own after a change.
        LabeledEdit_Name->setProperty("readOnly", true);
        LabeledEdit_Name->style()->unpolish(LabeledEdit_Name);
        LabeledEdit_Name->style()->polish(LabeledEdit_Name);
        // Keeps a name already in the edit; otherwise it fills in the user who is logged in.
        if (LabeledEdit_Name->text().trimmed().isEmpty())
            LabeledEdit_Name->setText(App().CurrentUser.UserName);
    }
    QDialog::showEvent(event);
    // The name edit gets the focus only at start-up with no remembered name; otherwise the
    // password edit gets it.
    if (LabeledEdit_Name->text().isEmpty() && Mode != ReLoginMode)
        LabeledEdit_Name->setFocus();
    else
        LabeledEdit_Pwd->setFocus();
}

void TForm_Login::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The header gradient ends at 86 pixels, the height of Image_Login, and the body gradient
    // fills the rest.
    QLinearGradient header(0, 0, 0, 86);
    header.setColorAt(0, QColor(0x3d, 0x8b, 0xe0));
    header.setColorAt(1, QColor(0x1f, 0x5f, 0xb0));
    painter.fillRect(QRect(0, 0, width(), 86), header);
    QLinearGradient body(0, 86, 0, height());
    body.setColorAt(0, QColor(0xf7, 0xfa, 0xfe));
    body.setColorAt(1, QColor(0xe3, 0xec, 0xf7));
    painter.fillRect(QRect(0, 86, width(), height() - 86), body);
    painter.setPen(QColor(0x1f, 0x5f, 0xb0));
    // Shrinking the rectangle by one pixel keeps the right and bottom border lines inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm_Login::setTag(int tag)
{
    Tag = tag;
    // Listeners learn the start-up outcome here: 1 after a login, -1 after closing without one.
    emit tagChanged(tag);
}

void TForm_Login::updateThrottle()
{
    const qint64 wait = m_throttle.waitMs();
    if (wait <= 0) {
        m_throttleTimer->stop();
        BitBtn_Login->setEnabled(true);
        BitBtn_Login->setText(QStringLiteral("登陆"));
        return;
    }
    BitBtn_Login->setEnabled(false);
    // (wait + 999) / 1000 rounds milliseconds up to whole seconds. So 2300 ms shows 3 and 1000 ms
    // shows 1, and the count never reads 0 while the button is off.
    BitBtn_Login->setText(QStringLiteral("登陆(%1)").arg((wait + 999) / 1000));
    // Started once; each timeout calls this method again until the wait runs out.
    if (!m_throttleTimer->isActive())
        m_throttleTimer->start();
}

void TForm_Login::BitBtn_LoginClick()
{
    // A call during the countdown only refreshes the button.
    if (m_throttle.waitMs() > 0) {
        updateThrottle();
        return;
    }
    const LoginResult result = CheckLogin(LabeledEdit_Name->text(), LabeledEdit_Pwd->text());
    switch (result.outcome) {
    case LoginOutcome::UnknownUser:
        // An unknown name and a wrong password both count as failures; the field at fault is
        // cleared and focused.
        m_throttle.recordFailure();
        ShowMsg(result.message);
        LabeledEdit_Name->clear();
        LabeledEdit_Name->setFocus();
        updateThrottle();
        return;
    case LoginOutcome::WrongPassword:
        m_throttle.recordFailure();
        ShowMsg(result.message);
        LabeledEdit_Pwd->clear();
        LabeledEdit_Pwd->setFocus();
        updateThrottle();
        return;
    case LoginOutcome::Failed:
        // Database trouble: the window stays open and says why.
        ShowMsgIcon(result.error, 2);
        return;
    case LoginOutcome::Ok:
        break;
    }
    m_throttle.recordSuccess();
    App().CurrentUser = result.user;

    if (Mode == ReLoginMode) {
        Mode = 0;
        done(QDialog::Accepted);
        return;
    }

    TMyDataModule *dm = MyDataModule();
    try {
        dm->LoadDisplaySettings();
        // A copy of the installation's ini file kept in the database replaces the local one.
        RestoreUserFile(App().AppDir + App().UserConfigName, App().UserConfigName);
        if (App().IniFile)
            App().IniFile->sync();
        // UserConfigName changes only after RestoreUserFile has used the previous name. UserID "7"
        // gives CONFIG007.ini, and a UserID that is not a number converts to 0 and gives
        // CONFIG000.ini.
        App().UserConfigName = QStringLiteral("CONFIG%1.ini").arg(App().CurrentUser.UserID.toInt(), 3, 10, QLatin1Char('0'));
        // LastUID is written only while SaveLastUID is on (default true), and the constructor
        // reads it back next time.
        if (iniBool(QStringLiteral("SaveLastUID"), true) && App().IniFile) {
            App().IniFile->setValue(QStringLiteral("Config/LastUID"), App().CurrentUser.UserName);
            App().IniFile->sync();
        }
        if (dm->GetConfigBool(QStringLiteral("Form_Config_CheckBox_KeXian"), false, 0))
            dm->InitCustomerDisplay();
    } catch (const std::exception &error) {
        // Any failure in these steps leaves the dialog open with Tag still 0, so the user can try
        // again or quit.
        const QString text = QString::fromUtf8(error.what());
        qCWarning(lcUi).noquote() << "login:" << text;
        ShowMsgIcon(text, 2);
        return;
    }
    // Tag becomes 1 before close(), so closeEvent does not turn it into -1.
    setTag(1);
    close();
}

void TForm_Login::closeEvent(QCloseEvent *event)
{
    if (Mode == ReLoginMode) {
        // In ReLoginMode the window stays up. Only an answer of 6 leads anywhere, and then the
        // program is asked to exit.
        event->ignore();
        if (AskMsg(QStringLiteral("是否要退出系统？"), 1, 1) == 6)
            RequestProgramExit();
        return;
    }
    // Only an unset Tag becomes -1: quitting, Esc or any other close before a login.
    if (Tag == 0)
        setTag(-1);
    QDialog::closeEvent(event);
}

void TForm_Login::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The login button is off during the countdown; Enter says why nothing happens.
        const qint64 wait = m_throttle.waitMs();
        // The message uses the same rounding as the button, e.g. 2300 ms gives 3 seconds.
        if (focusWidget() == LabeledEdit_Pwd && wait > 0)
            ShowMsg(QStringLiteral("登陆失败次数过多，请%1秒后再试！").arg((wait + 999) / 1000));
        else if (focusWidget() == LabeledEdit_Pwd)
            BitBtn_LoginClick();
        else if (focusWidget() == BitBtn_Login)
            BitBtn_Login->click();
        else if (focusWidget() == BitBtn_Quit)
            BitBtn_Quit->click();
        else
            focusNextChild();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Esc goes through close(), so closeEvent's rules apply to it just as to the 退出 button:
        // the question in ReLoginMode, and Tag -1 at start-up.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_Login::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The offset from the frame's top-left is kept. A press at (500,300) on a frame at
        // (400,200) gives (100,100), and a move to (600,350) then puts the frame at (500,250).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void TForm_Login::mouseMoveEvent(QMouseEvent *event)
{
    // The button check stops the drag once the left button is up, even when the release went
    // elsewhere.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

bool TForm_Login::eventFilter(QObject *watched, QEvent *event)
{
    // The picture and the labels drag the window too.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress)
            mousePressEvent(mouse);
        else
            mouseMoveEvent(mouse);
        // Consumed, so the labels themselves do not handle the press or move.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease)
        m_dragging = false;
    return QDialog::eventFilter(watched, event);
}

TForm_Ceng::TForm_Ceng(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_Ceng"));
    setAttribute(Qt::WA_DeleteOnClose);
    // 180 of 255 gives about 71% opacity.
    setWindowOpacity(180.0 / 255.0);
    setStyleSheet(QStringLiteral("background: #1e2a38;"));
    setAutoFillBackground(true);
    const QScreen *screen = owner ? owner->screen() : QApplication::primaryScreen();
    // Covers the whole screen of the owner, or the primary screen when there is no owner.
    setGeometry(screen->geometry());
}

void LockScreen(QWidget *owner)
{
    // The cover is shown first, so the login dialog, also kept on top, is raised above it.
    auto *cover = new TForm_Ceng(owner);
    cover->showFullScreen();
    TForm_Login login(owner);
    login.Mode = TForm_Login::ReLoginMode;
    login.raise();
    // exec() lasts until a successful login ends the dialog with Accepted. Closing is refused in
    // ReLoginMode, and an answer of 6 there asks the program to exit instead.
    login.exec();
    cover->close();
}
