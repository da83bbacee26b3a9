#pragma once

#include "TimeRange.h"

#include <QGroupBox>

class QDateTimeEdit;
class QPushButton;
class QRadioButton;

// The time box of the list windows: start and end pickers, the three choices
// "早于起始时间", "晚于起始时间", "在两个时间之间", and the "查询" button.
class TimeRangeBox : public QGroupBox
{
    Q_OBJECT

public:
    TimeRangeBox(const QString &title, const QDateTime &start, const QDateTime &end, QWidget *parent = nullptr);

    TimeRange range() const;
    QDateTime start() const;
    QDateTime end() const;

    QDateTimeEdit *DateTimePicker_Start;
    QDateTimeEdit *DateTimePicker_End;
    QRadioButton *RadioButton_Before;
    QRadioButton *RadioButton_After;
    QRadioButton *RadioButton_Between;
    QPushButton *BitBtn_Query;

signals:
    void queryClicked();
};
