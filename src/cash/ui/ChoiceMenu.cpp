/*
 * Builds a tool button's drop-down of checkable items, of which only one can be checked at a time.
 * SetChoice finds items by position, so it relies on the menu's actions being in the same order as
 * items. A checked index outside the list leaves every item unchecked.
 */
#include "ChoiceMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

QMenu *AttachChoiceMenu(QToolBar *toolBar, QAction *toolAction, const QList<QPair<QString, QString>> &items,
                        int checked, const std::function<void(int)> &chosen)
{
    auto *menu = new QMenu(toolBar);
    menu->setObjectName(toolAction->objectName() + QStringLiteral("_Menu"));
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        QAction *item = menu->addAction(items.at(i).second);
        item->setObjectName(items.at(i).first);
        item->setCheckable(true);
        item->setChecked(i == checked);
        group->addAction(item);
        // i is captured by value, so each action reports its own index. The menu is the context
        // object, so the connection goes away with the menu.
        QObject::connect(item, &QAction::triggered, menu, [chosen, i] { chosen(i); });
    }
    toolAction->setMenu(menu);
    if (auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(toolAction)))
        button->setPopupMode(QToolButton::InstantPopup);
    return menu;
}

void SetChoice(QMenu *menu, int index)
{
    const QList<QAction *> items = menu->actions();
    if (index >= 0 && index < items.size())
        items.at(index)->setChecked(true);
}
