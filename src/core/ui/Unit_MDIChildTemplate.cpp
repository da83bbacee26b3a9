/*
 * Base widget for list windows in the main MDI area: it sets the program font and a white
 * background and deletes itself when closed. registerGrid restores a grid's column layout under
 * the section that gridSection names, and the destructor saves it again. keepPanelWidth does the
 * same for a splitter's first pane width through the setting key it is given. The tool bar
 * helpers, closeForm and Esc close the window through its sub-window when it has one.
 */
#include "Unit_MDIChildTemplate.h"

#include <QStyle>

#include "DataGrid.h"
#include "Database.h"
#include "GridLayout.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "UiStyle.h"

#include <QAction>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

TForm_MDIChildTemplate::TForm_MDIChildTemplate(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ProgramFont());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

TForm_MDIChildTemplate::~TForm_MDIChildTemplate()
{
    // QPointer skips grids that were deleted before the form.
    for (const QPointer<DataGrid> &grid : std::as_const(m_grids)) {
        if (grid)
            SaveGridLayout(grid, gridSection(grid));
    }
    for (const PanelWidth &panel : std::as_const(m_panels)) {
        try {
            // A splitter with no panes gives no sizes and is skipped. A database error is logged,
            // so the destructor goes on with the other panels.
            if (panel.splitter && !panel.splitter->sizes().isEmpty() && MyDataModule())
                MyDataModule()->SetConfigInt(panel.settingKey, panel.splitter->sizes().constFirst(), 0);
        } catch (const DbError &error) {
            qCWarning(lcUi).noquote().nospace() << "panel width " << panel.settingKey << ": " << error.text();
        }
    }
}

void TForm_MDIChildTemplate::keepPanelWidth(QSplitter *splitter, const QString &settingKey, int defaultWidth)
{
    int width = defaultWidth;
    try {
        if (MyDataModule())
            width = MyDataModule()->GetConfigInt(settingKey, defaultWidth, 0);
    } catch (const DbError &error) {
        qCWarning(lcUi).noquote().nospace() << "panel width " << settingKey << ": " << error.text();
    }
    // A stored width of 0 or less falls back to defaultWidth. A database error is logged and also
    // leaves defaultWidth.
    splitter->setSizes({width > 0 ? width : defaultWidth, 1000});
    m_panels << PanelWidth{splitter, settingKey};
}

QMdiSubWindow *TForm_MDIChildTemplate::showIn(QMdiArea *area)
{
    QMdiSubWindow *window = area->addSubWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showMaximized();
    return window;
}

void TForm_MDIChildTemplate::closeForm()
{
    // Closing the QMdiSubWindow frame, which is deleted on close, takes this widget with it;
    // without a frame the widget closes itself.
    if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget()))
        window->close();
    else
        close();
}

QString TForm_MDIChildTemplate::gridSection(const DataGrid *grid) const
{
    // Example: form Form_Goods with grid DBGrid1 gives the section Form_Goods_DBGrid1.
    return objectName() + QLatin1Char('_') + grid->objectName();
}

void TForm_MDIChildTemplate::registerGrid(DataGrid *grid)
{
    // A second registration of the same grid is ignored, so its layout is restored once and saved
    // once.
    if (!grid || m_grids.contains(grid))
        return;
    m_grids << grid;
    try {
        RestoreGridLayout(grid, gridSection(grid));
    } catch (const DbError &error) {
        // The window still opens with the grid's own layout.
        qCWarning(lcUi).noquote().nospace() << "grid layout of " << gridSection(grid) << ": " << error.text();
    }
}

QToolBar *TForm_MDIChildTemplate::createToolBar(const QString &objectName)
{
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(objectName);
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setIconSize(QSize(24, 24));
    return toolBar;
}

QAction *TForm_MDIChildTemplate::addToolButton(QToolBar *toolBar, const char *objectName, const QString &text,
                                               QStyle::StandardPixmap icon, const std::function<void()> &handler)
{
    QAction *action = toolBar->addAction(style()->standardIcon(icon), text);
    action->setObjectName(QLatin1String(objectName));
    // The tool button gets the same objectName, so findChild finds either the action or its button
    // by that name.
    if (QWidget *button = toolBar->widgetForAction(action))
        button->setObjectName(QLatin1String(objectName));
    // An empty handler leaves the action unconnected.
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

QAction *TForm_MDIChildTemplate::addExitButton(QToolBar *toolBar)
{
    QAction *action = toolBar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("退出"));
    action->setObjectName(QStringLiteral("Action_Exit"));
    if (QWidget *button = toolBar->widgetForAction(action))
        button->setObjectName(QStringLiteral("ToolButton_Exit"));
    connect(action, &QAction::triggered, this, &TForm_MDIChildTemplate::closeForm);
    return action;
}

void TForm_MDIChildTemplate::keyPressEvent(QKeyEvent *event)
{
    // Only a plain Esc closes; Shift+Esc and other combinations go on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeForm();
        return;
    }
    QWidget::keyPressEvent(event);
}
