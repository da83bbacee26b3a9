#pragma once

#include <QObject>

class QLineEdit;

// Amount and quantity boxes: only the digits, "." and the editing keys get
// through; any other character is dropped with "请输入数字！". Keys without a
// character (arrows, Tab, Delete, shortcuts) pass. Input methods are switched off
// for the box, so composed text cannot slip in either.
class NumberKeyFilter : public QObject
{
    Q_OBJECT

public:
    // Installs one filter (owned by the edit) on the edit.
    static void install(QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
