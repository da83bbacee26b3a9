#pragma once

#include "Unit_DialogTemplate.h"

#include <functional>

class QLabel;

// "每日提醒": today's delivery orders due and birthdays, each count a link. Stays on
// top, not modal, at the bottom right of the desktop; disposed of when closed.
class TForm_TiXing : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_TiXing(QWidget *owner = nullptr);

    void setOrdersDue(int count);
    void setBirthdays(int count);

    // What the birthday link opens (the greeting window); set by the registration.
    static std::function<void(QWidget *)> &openGreetings();

    // The links' actions, with their permission checks.
    void PeiSongClick();
    void ZhuFuClick();

    static constexpr int OrdersRight = 64;
    static constexpr int GreetingsRight = 70;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeAtBottomRight();

    QLabel *m_peiSong;
    QLabel *m_zhuFu;
};

// Counts today's birthdays and orders due; when either is not zero, shows the
// reminder window (returned; nullptr when none is shown). A database failure is
// shown as a message.
TForm_TiXing *DailyReminderCheck(QWidget *owner);
