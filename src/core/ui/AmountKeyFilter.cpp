/*
 * Limits typing in line edits to amount characters. A per-edit event filter tests each key press
 * with allowedKey; a refused character shows the numbers-only message and is consumed. install
 * also sets a regular-expression validator, which holds text arriving other ways (pasting) to the
 * same characters. Both objects are parented to the edit, so they live as long as it does.
 */
#include "AmountKeyFilter.h"

#include "Messages.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// These keys pass before the character test, because they can carry a control character as text
// (Return gives "\r"), which that test would refuse.
bool allowedKey(const QKeyEvent *key, bool allowMinus)
{
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return true;   // no character: navigation, function and modifier keys
    // Only the first character is tested: '7' and '.' pass, 'a' is refused, and '-' passes only
    // when allowMinus was given.
    const QChar c = text.at(0);
    return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (allowMinus && c == QLatin1Char('-'));
}

} // namespace

AmountKeyFilter::AmountKeyFilter(QObject *parent, bool allowMinus)
    : QObject(parent)
    , m_allowMinus(allowMinus)
{
}

void AmountKeyFilter::install(QLineEdit *edit, bool allowMinus)
{
    edit->installEventFilter(new AmountKeyFilter(edit, allowMinus));
    // With allowMinus the minus may stand only at the very start, so "-12.5" is accepted and "1-2"
    // is not.
    const QString pattern = allowMinus ? QStringLiteral("-?[0-9.]*") : QStringLiteral("[0-9.]*");
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

bool AmountKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *edit = qobject_cast<const QLineEdit *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Read-only edits never show the message; their keys go on to the base filter. Returning
        // true consumes the key so the edit never receives it.
        if (edit && !edit->isReadOnly() && !allowedKey(key, m_allowMinus)) {
            ShowMsg(QString::fromUtf8(NumbersOnlyText));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
