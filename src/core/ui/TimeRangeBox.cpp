/*
 * Builds the time box of the list windows and reads it back: the constructor lays the pickers,
 * choices and button out in one column, range, start and end report what the user set, and
 * queryClicked forwards the button's click so the owner runs its query.
 */
#include "TimeRangeBox.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Pickers show date and time to the minute and open a calendar pop-up.
QDateTimeEdit *makePicker(QWidget *parent, const char *name, const QDateTime &value)
{
    auto *picker = new QDateTimeEdit(value, parent);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    picker->setCalendarPopup(true);
    picker->setMinimumHeight(26);
    return picker;
}

QRadioButton *makeChoice(QWidget *parent, const char *name, const QString &text)
{
    auto *choice = new QRadioButton(text, parent);
    choice->setObjectName(QLatin1String(name));
    return choice;
}
} // namespace

TimeRangeBox::TimeRangeBox(const QString &title, const QDateTime &start, const QDateTime &end, QWidget *parent)
    : QGroupBox(title, parent)
{
    setObjectName(QStringLiteral("GroupBox_Time"));
    DateTimePicker_Start = makePicker(this, "DateTimePicker_Start", start);
    DateTimePicker_End = makePicker(this, "DateTimePicker_End", end);
    RadioButton_Before = makeChoice(this, "RadioButton_Before", QStringLiteral("早于起始时间"));
    RadioButton_After = makeChoice(this, "RadioButton_After", QStringLiteral("晚于起始时间"));
    RadioButton_Between = makeChoice(this, "RadioButton_Between", QStringLiteral("在两个时间之间"));
    // Between is the starting choice, so range() gives Between until the user picks another.
    RadioButton_Between->setChecked(true);
    BitBtn_Query = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("查询"), this);
    BitBtn_Query->setObjectName(QStringLiteral("BitBtn_Query"));
    BitBtn_Query->setMinimumHeight(30);
    // The click is re-emitted as the box's own signal, so owners can connect to queryClicked
    // without reaching into the button.
    connect(BitBtn_Query, &QPushButton::clicked, this, &TimeRangeBox::queryClicked);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addWidget(new QLabel(QStringLiteral("起始时间："), this));
    layout->addWidget(DateTimePicker_Start);
    layout->addWidget(new QLabel(QStringLiteral("结束时间："), this));
    layout->addWidget(DateTimePicker_End);
    layout->addSpacing(6);
    layout->addWidget(RadioButton_Before);
    layout->addWidget(RadioButton_After);
    layout->addWidget(RadioButton_Between);
    layout->addSpacing(6);
    layout->addWidget(BitBtn_Query);
}

// The three radio buttons share this group box as parent and so exclude each other; Between also
// covers the case where none is checked.
TimeRange TimeRangeBox::range() const
{
    if (RadioButton_Before->isChecked())
        return TimeRange::Before;
    if (RadioButton_After->isChecked())
        return TimeRange::After;
    return TimeRange::Between;
}

// start and end return the pickers' values as they are; nothing here checks that start lies before
// end.
QDateTime TimeRangeBox::start() const
{
    return DateTimePicker_Start->dateTime();
}

QDateTime TimeRangeBox::end() const
{
    return DateTimePicker_End->dateTime();
}
