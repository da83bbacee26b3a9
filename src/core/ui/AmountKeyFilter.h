#pragma once

#include <QObject>

class QLineEdit;

// Amount boxes take only the digits, '.', Backspace, Enter and Esc as typed
// characters; any other character is dropped with "请输入数字！". Keys without a
// character (arrows, Tab, Delete) pass. Pasted text is held to digits and '.'.
class AmountKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit AmountKeyFilter(QObject *parent = nullptr, bool allowMinus = false);

    // Installs one shared filter (owned by the edit) and the paste validator.
    static void install(QLineEdit *edit, bool allowMinus = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_allowMinus = false;
};

inline constexpr auto NumbersOnlyText = "请输入数字！";
