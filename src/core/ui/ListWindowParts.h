#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class DataGrid;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
class QWidget;
class TimeRangeBox;

// Pieces the list windows share.

// The left query panel: one tab page with the time box and, when keywordCaption
// is not empty, a keyword edit under its caption.
struct QueryPanel
{
    QTabWidget *tabs = nullptr;
    TimeRangeBox *time = nullptr;
    QLineEdit *keyword = nullptr;    // objectName "Edit_KeyWord"; nullptr without a caption
    QVBoxLayout *pageLayout = nullptr;
};
QueryPanel BuildQueryPanel(QWidget *owner, const QString &tabsName, const QString &tabTitle, const QString &timeTitle,
                           const QDateTime &start, const QDateTime &end, const QString &keywordCaption);

// The window's layout: the tool bar on top, the left panel beside the grid in a
// splitter. The panel's width is the per-user setting widthKey (default 249),
// restored now and stored whenever the user moves the splitter.
QSplitter *LayOutListWindow(QWidget *window, QToolBar *toolBar, QWidget *leftPanel, QWidget *grid,
                            const QString &widthKey);

// IDs (field "ID") of the rows the grid shows, in their shown order.
QList<qint64> ShownRowIds(const DataGrid *grid);

// Runs a step of a window; a database failure is logged and shown, never thrown on.
void RunShowingDbError(const char *what, const std::function<void()> &step);
