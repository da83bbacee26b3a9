/*
 * Builds and places the daily reminder window and decides whether it appears at all.
 * DailyReminderCheck counts today's orders and birthdays, and only when either is non-zero does it
 * create the window, fill both link labels and show it. Each label holds one rich-text link, so
 * clicking a count fires linkActivated, which runs the matching click handler behind its
 * permission check. The window deletes itself when closed and moves to the bottom right of the
 * primary screen each time it is shown.
 */
#include "Unit_TiXing.h"

#include "Clock.h"
#include "DailyReminder.h"
#include "Messages.h"
#include "PermissionCheck.h"
#include "Unit_Main.h"
#include "Users.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

QString linkText(int count, const QString &unit)
{
    // The link target is never read, because the connected lambdas ignore it. Count 3 with unit 单
    // gives <a href="#">3单</a>.
    return QStringLiteral("<a href=\"#\">%1%2</a>").arg(count).arg(unit);
}

QLabel *linkLabel(const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    // Rich text together with the link interaction flags is what makes the label emit
    // linkActivated rather than show the markup as plain text.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

TForm_TiXing::TForm_TiXing(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_TiXing"));
    setWindowTitle(QStringLiteral("每日提醒"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_peiSong = linkLabel("Label_PeiSong", this);
    m_zhuFu = linkLabel("Label_ZhuFu", this);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    grid->addWidget(new QLabel(QStringLiteral("配送订单："), this), 0, 0);
    grid->addWidget(m_peiSong, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("生日提醒："), this), 1, 0);
    grid->addWidget(m_zhuFu, 1, 1);
    // Both labels start at 0 so the window never shows empty labels before DailyReminderCheck sets
    // the real counts.
    setOrdersDue(0);
    setBirthdays(0);
    connect(m_peiSong, &QLabel::linkActivated, this, [this] { PeiSongClick(); });
    connect(m_zhuFu, &QLabel::linkActivated, this, [this] { ZhuFuClick(); });
    // The fixed size keeps frameGeometry stable for the corner placement done on every show.
    setFixedSize(220, 110);
}

void TForm_TiXing::setOrdersDue(int count)
{
    m_peiSong->setText(linkText(count, QStringLiteral("单")));
}

void TForm_TiXing::setBirthdays(int count)
{
    m_zhuFu->setText(linkText(count, QStringLiteral("个")));
}

std::function<void(QWidget *)> &TForm_TiXing::openGreetings()
{
    // A function-local static, so there is one slot shared by every reminder window. It stays
    // empty until assigned, which is why ZhuFuClick tests it before calling.
    static std::function<void(QWidget *)> open;
    return open;
}

void TForm_TiXing::PeiSongClick()
{
    if (!RequirePermission(OrdersRight))
        return;
    // The delivery window is single-instance: an open one comes to the front maximised.
    if (TForm_Main *main = TForm_Main::instance()) {
        main->run(QStringLiteral("MenuItem_PeiSongManager"));
        main->activateWindow();
    }
}

void TForm_TiXing::ZhuFuClick()
{
    if (!RequirePermission(GreetingsRight))
        return;
    // The greeting window gets the reminder's parent when there is one, and the reminder itself
    // otherwise.
    if (openGreetings())
        openGreetings()(parentWidget() ? parentWidget() : this);
}

void TForm_TiXing::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    placeAtBottomRight();
}

void TForm_TiXing::placeAtBottomRight()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->availableGeometry();
    // Available area 0,0 1920x1040 and frame 230x140 give x = 1920-230-2 = 1688 and y =
    // 1040-140-30 = 870.
    move(desktop.left() + desktop.width() - frameGeometry().width() - 2,
         desktop.top() + desktop.height() - frameGeometry().height() - 30);
}

TForm_TiXing *DailyReminderCheck(QWidget *owner)
{
    DailyReminder::Counts counts;
    try {
        counts = DailyReminder::Check(Clock::today());
    } catch (const DbError &error) {
        ShowMsg(error.text());
        // A database error shows its text and returns nullptr, the same result as having nothing
        // to remind.
        return nullptr;
    }
    if (!counts.any())
        return nullptr;
    // WA_DeleteOnClose frees this window when the user closes it, so the returned pointer must not
    // be used after that.
    auto *window = new TForm_TiXing(owner);
    window->setBirthdays(counts.birthdays);
    window->setOrdersDue(counts.ordersDue);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
