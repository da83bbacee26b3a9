/*
 * Base for the program's dialogs: the constructor sets the program font and a white background,
 * and the first showEvent fixes the size and centres the dialog on its owner's window or on the
 * screen. Each show also installs the dialog as event filter on its line edits, spin boxes and
 * combo boxes. eventFilter then turns a plain Enter in them into a move to the next control.
 * dialogButton and buttonRow build the bottom button row for subclasses.
 */
#include "Unit_DialogTemplate.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "UiStyle.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace {

// Spin boxes include date and time edits, which derive from QAbstractSpinBox.
bool isInputControl(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
        || qobject_cast<const QComboBox *>(object);
}

} // namespace

TForm_DialogTemplate::TForm_DialogTemplate(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setFont(ProgramFont());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

void TForm_DialogTemplate::reject()
{
    // Esc and the close box both end here, so they give ResultCancel (2) instead of
    // QDialog::Rejected (0).
    done(ResultCancel);
}

void TForm_DialogTemplate::showEvent(QShowEvent *event)
{
    installKeyPreview();
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The size the subclass gave before the first show becomes fixed; later shows skip both
        // steps, so the dialog is not centred again.
        setFixedSize(size());
        centreOnOwner();
    }
    QDialog::showEvent(event);
}

// Controls created after the dialog is first shown are picked up at the next show.
void TForm_DialogTemplate::installKeyPreview()
{
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (isInputControl(child))
            child->installEventFilter(this);   // installing again does not duplicate it
    }
}

void TForm_DialogTemplate::centreOnOwner()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen *current = screen())
        area = current->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

bool TForm_DialogTemplate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isInputControl(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, and masking it out lets it count as a plain Enter;
        // Shift+Enter and other combinations pass through untouched.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && modifiers == Qt::NoModifier) {
            const auto *combo = qobject_cast<const QComboBox *>(watched);
            // An open combo popup keeps Enter, so it still picks the highlighted entry.
            if (!(combo && combo->view() && combo->view()->isVisible())) {
                focusNextChild();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QPushButton *TForm_DialogTemplate::dialogButton(const char *objectName, const QString &text, QStyle::StandardPixmap icon)
{
    auto *button = new QPushButton(style()->standardIcon(icon), text, this);
    button->setObjectName(QLatin1String(objectName));
    button->setMinimumSize(88, 30);
    // Without auto-default, a focused button does not become the one Enter presses.
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout *TForm_DialogTemplate::buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right. The row has no parent, so the caller
    // must add it to a layout.
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}
