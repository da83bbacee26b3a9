#pragma once

#include <QList>
#include <QStyle>
#include <QPointer>
#include <QWidget>

#include <functional>

class DataGrid;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QSplitter;
class QToolBar;

// Base of the list windows shown inside the main window's MDI area: white
// background, the program font, opened maximised, freed when closed; Esc and
// the tool button "退出" close it. Grids registered with registerGrid get their
// column layout restored at once and saved when the window is destroyed, in the
// section objectName() + "_" + grid objectName().
class TForm_MDIChildTemplate : public QWidget
{
    Q_OBJECT

public:
    explicit TForm_MDIChildTemplate(QWidget *parent = nullptr);
    ~TForm_MDIChildTemplate() override;

    // Puts the window into the area as a maximised sub-window and shows it.
    QMdiSubWindow *showIn(QMdiArea *area);
    // Closes the window (its sub-window when it has one).
    void closeForm();

    QString gridSection(const DataGrid *grid) const;

protected:
    // Call after the grid has its columns and objectName (and the form its objectName).
    void registerGrid(DataGrid *grid);
    // The width of the splitter's first pane (the left panel) comes from the
    // user's setting settingKey at once (defaultWidth when there is none) and is
    // stored back when the window is destroyed.
    void keepPanelWidth(QSplitter *splitter, const QString &settingKey, int defaultWidth);
    // A tool bar in the program's style (text under icon).
    QToolBar *createToolBar(const QString &objectName = QStringLiteral("ToolBar1"));
    // Appends a tool button; the action and its button both carry objectName.
    QAction *addToolButton(QToolBar *toolBar, const char *objectName, const QString &text, QStyle::StandardPixmap icon,
                           const std::function<void()> &handler = {});
    // Appends the tool button "退出" (objectName ToolButton_Exit) that closes the window.
    QAction *addExitButton(QToolBar *toolBar);

    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QPointer<DataGrid>> m_grids;
    struct PanelWidth
    {
        QPointer<QSplitter> splitter;
        QString settingKey;
    };
    QList<PanelWidth> m_panels;
};
