#pragma once

#include "Users.h"

#include <QDialog>
#include <QPoint>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The login window: at start-up (mode 0) and to unlock the screen (ReLoginMode).
// Tag reports the start-up outcome: 0 while open, 1 after a login, -1 when closed without one.
class TForm_Login : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ReLoginMode = 100;

    explicit TForm_Login(QWidget *owner = nullptr);

    int Mode = 0;
    int Tag = 0;

    // Login button "登陆".
    void BitBtn_LoginClick();

signals:
    void tagChanged(int tag);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setTag(int tag);
    void updateThrottle();

    QLabel *Image_Login;
    QLabel *Label1;
    QLabel *Label_LoginInfo;
    QLabel *Label_Name;
    QLabel *Label_Pwd;
    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_Pwd;
    QPushButton *BitBtn_Login;
    QPushButton *BitBtn_Quit;
    QTimer *m_throttleTimer;
    LoginThrottle m_throttle;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// A translucent cover over the whole screen while the program is locked.
class TForm_Ceng : public QWidget
{
    Q_OBJECT

public:
    explicit TForm_Ceng(QWidget *owner = nullptr);
};

// Locks the program until the current user's password is entered again (or the
// program is ended from the unlock window).
void LockScreen(QWidget *owner);
