#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QToolBar;

// A tool button's drop-down menu of radio items ("查看": "全部", "收入", …).
// items are object name and caption; the item at checked starts selected;
// chosen gets the index of the item picked (which then shows as selected).
QMenu *AttachChoiceMenu(QToolBar *toolBar, QAction *toolAction, const QList<QPair<QString, QString>> &items,
                        int checked, const std::function<void(int)> &chosen);
// Selects the item at index without running chosen.
void SetChoice(QMenu *menu, int index);
