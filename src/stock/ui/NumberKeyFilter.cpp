/*
 * Key filter for a line edit that swallows typed printable characters other than digits and '.',
 * showing a message for each one, while keys that carry no printable character or are pressed with
 * Ctrl, Alt or Meta pass through.
 */
#include "NumberKeyFilter.h"

#include "Messages.h"

#include <QKeyEvent>
#include <QLineEdit>

void NumberKeyFilter::install(QLineEdit *edit)
{
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The filter is parented to the edit, so it is deleted along with the edit.
    edit->installEventFilter(new NumberKeyFilter(edit));
}

bool NumberKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // A key pressed with any of these modifiers, such as Ctrl+V, is treated as a command and
        // skips the digit check.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && !text.isEmpty() && text.at(0).isPrint()) {
            const QChar c = text.at(0);
            if (!(c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))) {
                ShowMsg(QStringLiteral("请输入数字！"));
                // Returning true consumes the key, so the edit never receives the character.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
