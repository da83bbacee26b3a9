#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>

#include <functional>

class DataGrid;
class QAction;
class QIcon;
class QLabel;
class QSystemTrayIcon;
class QTimer;
class QMenu;
class QToolBar;
class QToolBox;
class QToolButton;

// The MDI client: draws the background picture stretched over the whole area.
class MainBackground : public QMdiArea
{
    Q_OBJECT

public:
    using QMdiArea::QMdiArea;
    void setPicture(const QPixmap &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

// The main window: MDI frame with the menu, tool bar, navigation bar and status bar.
// Windows of the subsystems hang themselves on it through its menus and hooks.
class TForm_Main : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm_Main(QWidget *parent = nullptr);
    ~TForm_Main() override;

    // The one main window (nullptr when none exists).
    static TForm_Main *instance();

    QMdiArea *mdiArea() const { return m_mdi; }

    // Single-instance list windows: an open window of that class is maximised and
    // returned; otherwise create() makes one, which is shown maximised.
    template <class T>
    T *OpenListWindow(const std::function<T *()> &create = [] { return new T; })
    {
        const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            if (T *existing = qobject_cast<T *>((*it)->widget())) {
                (*it)->showMaximized();
                m_mdi->setActiveSubWindow(*it);
                return existing;
            }
        }
        T *window = create();
        addListWindow(window);
        return window;
    }
    QMdiSubWindow *addListWindow(QWidget *window);

    // Till entry: the last shift of this workstation decides what happens.
    void TillEntryCheck();

    // Commands of the menus, tool bar and navigation bar, by the item's object name
    // ("MenuItem_ShangPinManager", "MenuItem_OpenCashDrawer", "Nav_QuickStockIn", …).
    // The subsystems provide theirs before the main window is created; an item
    // without a command is not shown.
    using Command = std::function<void(TForm_Main *)>;
    static void Provide(const QString &name, Command command);
    static void ClearProvided();
    Command command(const QString &name) const;
    // Runs the command when the user holds its right (the one that hides its menu
    // item or tool button), whichever way it is asked for: menu, tool bar,
    // navigation bar or hot key. Without the right the user is told so.
    bool run(const QString &name);   // false when nothing provides the command
    // The right a command needs, -1 for none.
    int permissionFor(const QString &name) const;
    bool isAvailable(const QString &name) const;

    // The steps of the till entry and of the first activation.
    struct Hooks
    {
        std::function<bool(QWidget *)> openShift;      // petty-cash count; true when a shift was opened
        std::function<void(QWidget *)> openTill;       // the counter window, modal
        std::function<void(QWidget *)> dailyReminder;  // once, at the first activation
        std::function<void()> suspendUpload;           // the head-office upload, around a backup from the menu
        std::function<void()> resumeUpload;
        std::function<void()> stopUpload;              // before a restore replaces the database
        std::function<void(TForm_Main *)> startUpload; // after a restore was refused
        // "导出数据": writes the list the user clicked last into a workbook.
        std::function<void(QWidget *owner, DataGrid *grid)> exportGrid;
        std::function<void(TForm_Main *)> mainShown;   // once, when the main window is first shown
        // Once, right after mainShown (member work goes where the edition keeps members).
        std::function<void(TForm_Main *)> memberWorkReady;
    };
    static Hooks &hooks();

    // Backup with its save dialog; true when a copy was written.
    bool BackupDatabase();
    // Chooses the backup target (a save dialog); replaceable for tests.
    static void SetBackupFileChooser(std::function<QString(QWidget *, const QString &proposed)> chooser);
    // The restore's open dialog (tests replace it so that nothing blocks); empty
    // restores the file dialog. start is the last backup file of the user.
    static void SetRestoreFileChooser(std::function<QString(QWidget *, const QString &start)> chooser);

    // "恢复数据": three confirmations, the open dialog, then the restore, which
    // ends in a restart of the program.
    void RestoreDatabase();
    // "清空测试数据": one confirmation, the clearing, then a restart.
    void ClearTestData();

    QAction *action(const QString &objectName) const;
    QMenu *menu(const QString &objectName) const;

    // Closing without any question (the program is about to be replaced by an update).
    void closeWithoutQuestions();

    // True from the upload thread's first status line until it ends.
    bool UploadRunning() const { return m_uploadRunning; }

    // The tray icon takes the hint and the on/off state the display settings chose.
    void applyTraySettings();

    // None: the tool bars come and go only through "显示导航" (a tool bar hidden through
    // such a menu could not be brought back).
    QMenu *createPopupMenu() override;

    // The program's own mark, for the application, its windows and the tray.
    static QIcon ApplicationIcon();
    // The application title until the shop's title is read: the default shop title.
    static QString StartUpTitle();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildNavigation();
    void buildStatusBar();
    void buildShortcuts();
    void applyPermissions();
    void applyHasClear();
    void applyEdition();
    void loadBackground();
    void runExternal(const QString &settingKey, const QStringList &candidates);
    void openHelpFile();
    static void openLogFolder();
    void configureFocusedList();
    void exportFocusedList();
    DataGrid *focusedListGrid(const QString &noListText, const QString &clickFirstText);
    void compactDatabase();
    // Closes every list window and deletes the closed ones at once, so that none
    // works on the database any more when it is taken as a whole.
    void closeListWindows();
    void buildTrayIcon();
    void showFromTray();
    void updateNavigationGroups();
    void scheduleNavigationUpdate();
    void statusPanelClicked();

    QMdiArea *m_mdi = nullptr;
    MainBackground *m_background = nullptr;
    QToolBar *ToolBar_Main = nullptr;
    QToolBox *RzGroupBar_Left = nullptr;
    QWidget *RzPanel_left = nullptr;
    QToolBar *m_navigationHost = nullptr;   // the tool bar on the left that holds RzPanel_left
    QLabel *m_statusPanels[3] = {nullptr, nullptr, nullptr};
    QTimer *m_statusClick = nullptr;   // a single click on panel 2, unless a double click follows
    bool m_statusDoubleClicked = false;
    QSystemTrayIcon *RzTrayIcon_Main = nullptr;
    struct NavigationGroup
    {
        QWidget *page;
        QString title;
    };
    QList<NavigationGroup> m_navigationGroups;   // in their order, shown or not
    bool m_navigationUpdatePending = false;
    QHash<QAction *, int> m_permissionOf;
    QHash<QString, int> m_commandPermission;   // command name -> its right
    QHash<QString, Command> m_builtIn;
    bool m_shownOnce = false;
    bool m_activatedOnce = false;
    bool m_closeWithoutQuestions = false;
    bool m_uploadRunning = false;
};

// "系统快捷键": the till's key list.
class TForm_Help : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_Help(QWidget *owner = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// "关于本软件".
class TForm_About : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_About(QWidget *owner = nullptr);
};
