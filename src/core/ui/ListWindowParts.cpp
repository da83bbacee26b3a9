/*
 * Helpers the list windows share: they build the query panel and the splitter layout, read the
 * shown row IDs, and run steps that report database errors instead of throwing them.
 * LayOutListWindow itself uses RunShowingDbError for its first width read.
 */
#include "ListWindowParts.h"

#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TimeRangeBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

QueryPanel BuildQueryPanel(QWidget *owner, const QString &tabsName, const QString &tabTitle, const QString &timeTitle,
                           const QDateTime &start, const QDateTime &end, const QString &keywordCaption)
{
    QueryPanel panel;
    // Every widget is parented to the tabs or to their page, so they live as long as wherever the
    // caller puts tabs.
    panel.tabs = new QTabWidget(owner);
    panel.tabs->setObjectName(tabsName);
    auto *page = new QWidget(panel.tabs);
    panel.time = new TimeRangeBox(timeTitle, start, end, page);
    panel.pageLayout = new QVBoxLayout(page);
    panel.pageLayout->addWidget(panel.time);
    if (!keywordCaption.isEmpty()) {
        panel.keyword = new QLineEdit(page);
        panel.keyword->setObjectName(QStringLiteral("Edit_KeyWord"));
        panel.pageLayout->addWidget(new QLabel(keywordCaption, page));
        panel.pageLayout->addWidget(panel.keyword);
    }
    panel.pageLayout->addStretch();
    panel.tabs->addTab(page, tabTitle);
    return panel;
}

QSplitter *LayOutListWindow(QWidget *window, QToolBar *toolBar, QWidget *leftPanel, QWidget *grid,
                            const QString &widthKey)
{
    auto *splitter = new QSplitter(Qt::Horizontal, window);
    splitter->setObjectName(QStringLiteral("Splitter_") + window->objectName());
    splitter->addWidget(leftPanel);
    splitter->addWidget(grid);
    // Only the grid has stretch factor 1, so extra window width goes to the grid and the panel
    // keeps its width.
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    RunShowingDbError("panel width", [&] {
        const int width = MyDataModule() ? MyDataModule()->GetConfigInt(widthKey, 249, 0) : 249;
        // A stored width of zero or less falls back to 249. The 1000 is only the grid's share,
        // which the splitter scales to the space it has.
        splitter->setSizes({width > 0 ? width : 249, 1000});
    });
    // The splitter is the context object, so the connection ends with it. A failed store is only
    // logged, with no message box while the user drags.
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [splitter, widthKey] {
        try {
            if (MyDataModule() && !splitter->sizes().isEmpty())
                MyDataModule()->SetConfigInt(widthKey, splitter->sizes().constFirst(), 0);
        } catch (const DbError &error) {
            qCWarning(lcUi).noquote() << "panel width:" << error.text();
        }
    });
    return splitter;
}

QList<qint64> ShownRowIds(const DataGrid *grid)
{
    QList<qint64> ids;
    ids.reserve(grid->rowCount());
    for (int row = 0; row < grid->rowCount(); ++row)
        ids << grid->value(row, QStringLiteral("ID")).toLongLong();
    return ids;
}

void RunShowingDbError(const char *what, const std::function<void()> &step)
{
    try {
        step();
    } catch (const DbError &error) {
        qCWarning(lcUi).noquote().nospace() << what << ": " << error.text();
        ShowMsg(error.text());
    }
}
