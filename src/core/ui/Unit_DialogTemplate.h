#pragma once

#include <QDialog>
#include <QStyle>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;

// Base of the program's dialogs: fixed size, white background, the program
// font, centred on its owner when shown. Key preview: Enter in a line edit,
// spin box, date edit or combo box moves the focus to the next control and goes
// no further (so it never presses the default button).
class TForm_DialogTemplate : public QDialog
{
    Q_OBJECT

public:
    // Modal results of the program's dialogs.
    static constexpr int ResultOK = 1;       // "确定"
    static constexpr int ResultCancel = 2;   // cancelled: Esc or the close box
    static constexpr int ResultClose = 7;    // "关闭"

    explicit TForm_DialogTemplate(QWidget *owner = nullptr);

    void reject() override;   // ends with ResultCancel

protected:
    // A dialog button with its picture (objectName set, Enter does not press it by itself).
    QPushButton *dialogButton(const char *objectName, const QString &text, QStyle::StandardPixmap icon);
    // The buttons at the bottom right of the dialog, in order.
    static QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installKeyPreview();
    void centreOnOwner();

    bool m_shownOnce = false;
};
