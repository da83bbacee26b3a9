/*
 * Prompt dialog: callers set a title, a text or lines, a button set and a picture number, then
 * show or exec it. prepare() clamps the button set, sizes the dialog to its text within the
 * screen, places the fixed panels by hand and centres the visible buttons. showEvent prepares on
 * the first show, centres the dialog, plays a sound and focuses a button. The buttons and reject()
 * end the dialog through finishWith, so exec() returns their code.
 */
#include "Unit_TiShi.h"

#include "AppGlobals.h"
#include "Messages.h"
#include "Sound.h"
#include "UiStyle.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
// Fixed sizes in pixels; prepare() builds the whole layout from them without layout managers.
constexpr int BottomHeight = 35;
constexpr int LeftWidth = 75;
constexpr int TopHeight = 12;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
} // namespace

TForm_TiShi::TForm_TiShi(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form_TiShi"));
    // Closing only hides the dialog, so the caller can still read it after exec() returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(ProgramFont());
    resize(320, 130);

    Panel_Bottom = new QFrame(this);
    Panel_Bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    Panel_Left = new QFrame(this);
    Panel_Left->setObjectName(QStringLiteral("Panel_Left"));
    Panel_Main = new QFrame(this);
    Panel_Main->setObjectName(QStringLiteral("Panel_Main"));
    Panel_Top = new QFrame(Panel_Main);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));

    Image1 = new QLabel(Panel_Left);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/info.png")));
    Image1->setGeometry(10, 12, 56, 56);
    Image1->setAlignment(Qt::AlignCenter);

    Label_Info = new QLabel(Panel_Main);
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    Label_Info->setWordWrap(true);
    Label_Info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label_Info->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Button_Yes = new QPushButton(Panel_Bottom);
    Button_Yes->setObjectName(QStringLiteral("Button_Yes"));
    BitBtn_No = new QPushButton(QStringLiteral("否(&N)"), Panel_Bottom);
    BitBtn_No->setObjectName(QStringLiteral("BitBtn_No"));
    BitBtn_Cancel = new QPushButton(QStringLiteral("取消"), Panel_Bottom);
    BitBtn_Cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    for (QPushButton *button : {Button_Yes, BitBtn_No, BitBtn_Cancel}) {
        button->setAutoDefault(true);   // Enter presses the focused button
        button->resize(ButtonWidth, ButtonHeight);
    }
    Panel_Bottom->setStyleSheet(QStringLiteral("#Panel_Bottom { background: #f0f0f0; border-top: 1px solid #d0d0d0; }"));
    // The prompt keeps its own look whatever the calling window's style sheet says
    // (a window's own sheet wins over the ones it inherits): the sizes below are
    // worked out for the program font and 25-pixel buttons.
    setStyleSheet(QStringLiteral(
        "TForm_TiShi { background: white; }"
        "TForm_TiShi #Panel_Top, TForm_TiShi #Panel_Left, TForm_TiShi #Panel_Main { background: transparent; border: none; }"
        "TForm_TiShi QLabel { font-size: %1px; font-weight: normal; padding: 0px; margin: 0px; }"
        "TForm_TiShi QPushButton { font-size: %1px; font-weight: normal; color: black; min-height: 0px; "
        "  min-width: 0px; padding: 0px 4px; border: 1px solid #a0a0a0; border-radius: 3px; "
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #e6e6e6); }"
        "TForm_TiShi QPushButton:focus { border-color: #2f7fd8; }"
        "TForm_TiShi QPushButton:pressed { background: #d8d8d8; }")
                      .arg(ProgramFont().pixelSize()));

    // Yes answers 1 when it is the lone OK button and 6 when it is Yes; No gives 7 and Cancel 2.
    connect(Button_Yes, &QPushButton::clicked, this, [this] { finishWith(m_buttons == 0 ? 1 : 6); });
    connect(BitBtn_No, &QPushButton::clicked, this, [this] { finishWith(7); });
    connect(BitBtn_Cancel, &QPushButton::clicked, this, [this] { finishWith(2); });
}

void TForm_TiShi::prepare()
{
    // Any other value is clamped: below 0 means OK only, and above 2 means Yes/No/Cancel.
    m_buttons = qBound(0, m_buttons, 2);
    setWindowTitle(m_title);

    // Picture n loads Files/Image/n.png under the program folder. A missing or unreadable file
    // keeps the built-in info picture; otherwise the label takes the picture's size.
    if (m_picture > 0) {
        const QString file = App().AppDir + QStringLiteral("Files/Image/%1.png").arg(m_picture);
        if (QFileInfo::exists(file)) {
            QPixmap picture(file);
            if (!picture.isNull()) {
                Image1->setPixmap(picture);
                Image1->resize(picture.size());
            }
        }
    }

    const QFontMetrics metrics(font());
    const QRect screen = (parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen())->availableGeometry();
    // At least 320, which is above every minimum width below, so qBound always gets a minimum no
    // larger than its maximum.
    const int maxWidth = qMax(320, screen.width() * 4 / 5);
    int width = 0;
    int height = 130;
    // Lines are laid out unwrapped: the widest line sets the width, and each line adds its font
    // height plus 2. With three lines and a font height of 17, the height is 19*3+35+12+30 = 134.
    if (!m_lines.isEmpty()) {
        Label_Info->setWordWrap(false);
        Label_Info->setText(m_lines.join(QStringLiteral("\n")));
        int longest = 0;
        for (const QString &line : std::as_const(m_lines))
            longest = qMax(longest, metrics.horizontalAdvance(line));
        width = longest + LeftWidth + 25;
        height = (metrics.height() + 2) * int(m_lines.size()) + BottomHeight + TopHeight + 30;
    } else {
        Label_Info->setWordWrap(true);
        Label_Info->setText(m_text);
        width = metrics.horizontalAdvance(m_text) + LeftWidth + 25;
    }

    const int minimumWidth = m_buttons == 0 ? 220 : (m_buttons == 1 ? 260 : 300);
    // Example: Yes/No with a 150-pixel text gives 150+75+25 = 250, which is raised to the 260
    // minimum.
    width = qBound(minimumWidth, width, maxWidth);
    if (m_lines.isEmpty()) {
        // A text wider than the screen wraps; the dialog grows to hold it.
        const int textWidth = width - LeftWidth - 25;
        // The text wraps at the width left beside the picture. At width 260 that is 160; a wrapped
        // height of 20 gives 97, so 130 stays.
        const QRect needed = metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_text);
        height = qMax(height, needed.height() + BottomHeight + TopHeight + 30);
    }
    height = qMax(height, 130);
    setFixedSize(width, height);

    // Panels.
    Panel_Bottom->setGeometry(0, height - BottomHeight, width, BottomHeight);
    Panel_Left->setGeometry(0, 0, LeftWidth, height - BottomHeight);
    Panel_Main->setGeometry(LeftWidth, 0, width - LeftWidth, height - BottomHeight);
    Panel_Top->setGeometry(0, 0, Panel_Main->width(), TopHeight);
    Label_Info->setGeometry(0, TopHeight, Panel_Main->width() - 15, Panel_Main->height() - TopHeight - 6);
    int imageTop = 12;
    if (!m_lines.isEmpty())
        imageTop = qMax(12, (Panel_Left->height() - Image1->height()) / 2 - 10);
    Image1->move(10, imageTop);

    // Buttons, centred, one pixel apart.
    QList<QPushButton *> shown;
    if (m_buttons == 0) {
        Button_Yes->setText(QStringLiteral("确定"));
        shown = {Button_Yes};
    } else {
        Button_Yes->setText(QStringLiteral("是(&Y)"));
        shown = {Button_Yes, BitBtn_No};
        if (m_buttons == 2)
            shown << BitBtn_Cancel;
    }
    for (QPushButton *button : {Button_Yes, BitBtn_No, BitBtn_Cancel})
        button->setVisible(shown.contains(button));
    // The buttons plus one-pixel gaps: two buttons take 2*75+1 = 151, so at width 260 they start
    // at 54 and 130, 5 pixels below the bottom panel's top.
    const int total = int(shown.size()) * ButtonWidth + int(shown.size() - 1);
    int left = (width - total) / 2;
    for (QPushButton *button : std::as_const(shown)) {
        button->setGeometry(left, (BottomHeight - ButtonHeight) / 2, ButtonWidth, ButtonHeight);
        left += ButtonWidth + 1;
    }
    shown.last()->setFocus();
    if (m_buttons == 0)
        Button_Yes->setFocus();
    // Marks the layout done; showEvent only calls prepare() while this is false.
    m_prepared = true;
}

void TForm_TiShi::showEvent(QShowEvent *event)
{
    // A dialog shown without an explicit prepare() is laid out here on its first show.
    if (!m_prepared)
        prepare();
    // Centre on the owner (or the screen).
    const QRect area = parentWidget() && parentWidget()->isVisible() ? parentWidget()->frameGeometry()
                                                                     : screen()->availableGeometry();
    move(area.center() - rect().center());
    // OK only plays Ding.wav and questions play TiShi.wav, both from Files/wav under the program
    // folder.
    PlaySoundFile(App().AppDir + (m_buttons == 0 ? QStringLiteral("Files/wav/Ding.wav")
                                                 : QStringLiteral("Files/wav/TiShi.wav")));
    QDialog::showEvent(event);
    // Set after QDialog::showEvent, so it replaces the focus chosen in prepare(). With
    // autoDefault, Enter on a question picks No or Cancel, never Yes.
    if (m_buttons == 0)
        Button_Yes->setFocus();
    else if (m_buttons == 1)
        BitBtn_No->setFocus();
    else
        BitBtn_Cancel->setFocus();
}

// Esc and the close box both land here; the code comes from CloseBoxResult for the current button
// set instead of QDialog's 0.
void TForm_TiShi::reject()
{
    // Close box or Esc: no button was used.
    finishWith(CloseBoxResult(m_buttons));
}

void TForm_TiShi::finishWith(int result)
{
    done(result);
}
