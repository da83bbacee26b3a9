#pragma once

#include <QDialog>
#include <QStringList>

class QFrame;
class QLabel;
class QPushButton;

// The program's prompt dialog: a text (or lines), a picture and one of three
// button sets. Result: 1 for "确定"; 6, 7, 2 for "是", "否", "取消"; closing the
// window gives 1, 7 or 2 depending on the button set.
class TForm_TiShi : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_TiShi(QWidget *owner = nullptr);

    void setTitle(const QString &title) { m_title = title; }
    void setText(const QString &text) { m_text = text; }
    void setLines(const QStringList &lines) { m_lines = lines; }
    void setButtons(int buttons) { m_buttons = buttons; }
    void setPicture(int picture) { m_picture = picture; }

    // Lays the dialog out for its contents (done again when shown).
    void prepare();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void finishWith(int result);

    QString m_title;
    QString m_text;
    QStringList m_lines;
    int m_buttons = 0;
    int m_picture = 0;
    bool m_prepared = false;

    QFrame *Panel_Bottom;
    QFrame *Panel_Left;
    QFrame *Panel_Main;
    QFrame *Panel_Top;
    QLabel *Image1;
    QLabel *Label_Info;
    QPushButton *Button_Yes;
    QPushButton *BitBtn_No;
    QPushButton *BitBtn_Cancel;
};
