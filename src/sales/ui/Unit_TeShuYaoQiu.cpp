/*
 * Builds the special-requirements picker for one basket line: a checkable list laid out by the
 * requirement catalogue's groups, where the itemChanged handler keeps at most one tick per group.
 * The constructor ticks the names found in the incoming comma-joined text. Result() reads the
 * ticks back into the same comma-joined form. Return, Enter and Escape end the dialog directly.
 */
#include "Unit_TeShuYaoQiu.h"

#include "SpecialRequirements.h"   // the catalogue of requirements (stock)

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Item data role that holds a requirement's group name; Qt::UserRole holds its bare name, so the
// two never collide.
constexpr int GroupRole = Qt::UserRole + 1;
}

TForm_TeShuYaoQiu::TForm_TeShuYaoQiu(const QString &current, QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_TeShuYaoQiu"));
    setWindowTitle(QStringLiteral("特殊要求"));
    auto *layout = new QVBoxLayout(this);
    CheckListBox_TeShuYaoQiu = new QListWidget(this);
    CheckListBox_TeShuYaoQiu->setObjectName(QStringLiteral("CheckListBox_TeShuYaoQiu"));
    CheckListBox_TeShuYaoQiu->setStyleSheet(QStringLiteral("QListWidget::item { padding: 4px; }"));
    layout->addWidget(CheckListBox_TeShuYaoQiu);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn_OK = new QPushButton(QStringLiteral("确定"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_Cancel = new QPushButton(QStringLiteral("取消"), this);
    BitBtn_Cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    for (QPushButton *button : {BitBtn_OK, BitBtn_Cancel}) {
        button->setMinimumSize(90, 34);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // A line's requirements are the names joined by ",".
    const QString trimmed = current.trimmed();
    // Empty or whitespace-only text ticks nothing, because splitting an empty string would give
    // one empty entry; otherwise "A,B" gives ["A","B"], each matched exactly against catalogue
    // names.
    const QStringList chosen = trimmed.isEmpty() ? QStringList() : trimmed.split(QLatin1Char(','));
    QFont headingFont = font();
    headingFont.setBold(true);
    for (const QString &groupName : SpecialRequirements::groups()) {
        auto *heading = new QListWidgetItem(groupName, CheckListBox_TeShuYaoQiu);
        // Headings are enabled but neither checkable nor selectable, which is how the exclusivity
        // handler and Result() tell them apart from requirements.
        heading->setFlags(Qt::ItemIsEnabled);
        heading->setFont(headingFont);
        heading->setBackground(QColor(0xE8, 0xF0, 0xFA));
        for (const QString &name : SpecialRequirements::namesOf(groupName)) {
            // The indent is for display only; the bare name goes into Qt::UserRole, so matching
            // and Result() never see the four spaces.
            auto *item = new QListWidgetItem(QStringLiteral("    ") + name, CheckListBox_TeShuYaoQiu);
            item->setData(Qt::UserRole, name);
            item->setData(GroupRole, groupName);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // A group holds at most one choice: ticking an item unticks the others of its group.
    connect(CheckListBox_TeShuYaoQiu, &QListWidget::itemChanged, this, [this](QListWidgetItem *changed) {
        // This handler is connected after the list is filled, so the states set from current do
        // not pass through it. Each untick raises itemChanged again; m_updating and the Checked
        // test make those nested calls return at once.
        if (m_updating || changed->checkState() != Qt::Checked)
            return;
        m_updating = true;
        const QString group = changed->data(GroupRole).toString();
        for (int i = 0; i < CheckListBox_TeShuYaoQiu->count(); ++i) {
            QListWidgetItem *item = CheckListBox_TeShuYaoQiu->item(i);
            if (item != changed && item->data(GroupRole).toString() == group
                && (item->flags() & Qt::ItemIsUserCheckable))
                item->setCheckState(Qt::Unchecked);
        }
        m_updating = false;
    });
    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { done(ResultOK); });
    connect(BitBtn_Cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    setFixedSize(320, 460);
    BitBtn_OK->setFocus();
}

// Scans the rows in list order, so the result follows catalogue group order rather than the order
// of ticking; nothing ticked gives an empty string.
QString TForm_TeShuYaoQiu::Result() const
{
    QStringList names;
    for (int i = 0; i < CheckListBox_TeShuYaoQiu->count(); ++i) {
        const QListWidgetItem *item = CheckListBox_TeShuYaoQiu->item(i);
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            names << item->data(Qt::UserRole).toString();
    }
    return names.join(QLatin1Char(','));
}

void TForm_TeShuYaoQiu::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter accept and Escape cancels before the base class sees the key; every other
    // key goes on to TForm_DialogTemplate.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(ResultOK);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        done(ResultCancel);
        return;
    }
    TForm_DialogTemplate::keyPressEvent(event);
}
