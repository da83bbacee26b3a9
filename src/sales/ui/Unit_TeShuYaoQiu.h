#pragma once

#include "Unit_DialogTemplate.h"

class QListWidget;
class QPushButton;

// "特殊要求": pick at most one requirement of each group for a basket line.
class TForm_TeShuYaoQiu : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_TeShuYaoQiu(const QString &current, QWidget *owner = nullptr);

    // The ticked requirements in list order, joined by ",".
    QString Result() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QListWidget *CheckListBox_TeShuYaoQiu;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;
    bool m_updating = false;
};
