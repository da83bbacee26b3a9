/*
 * Main window of the program. The constructor builds the menu bar from menuTable, the tool bar,
 * the left navigation panel from navigationTable, a three-panel status bar, shortcuts and the tray
 * icon. Menu items, navigation buttons and most tool buttons and shortcuts name commands, which
 * run() finds among the built-in ones or those registered with Provide, starting each after
 * checking its permission. The first showEvent hides what is missing or not allowed and calls the
 * hooks. Backup, restore, clearing and compaction close the list windows before touching the
 * database.
 */
#include "Unit_Main.h"

#include "AppEvents.h"
#include "AppGlobals.h"
#include "Backup.h"
#include "Clock.h"
#include "DataGrid.h"
#include "GridLayout.h"
#include "Logging.h"
#include "Messages.h"
#include "ProgramHooks.h"
#include "Database.h"
#include "MyDataModule.h"
#include "PermissionCheck.h"
#include "ProgramControl.h"
#include "SystemSettings.h"
#include "TillEntry.h"
#include "UiStyle.h"
#include "Unit_ChangePwd.h"
#include "Unit_Login.h"
#include "Unit_UserManager.h"
#include "Users.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// Set by the constructor and cleared only by the destructor of that same window. So instance()
// gives nullptr before the first window exists and after it is gone.
TForm_Main *theMainWindow = nullptr;

// Empty until SetBackupFileChooser stores a function; while it is set, chooseBackupFile returns
// that function's answer and shows no dialog.
std::function<QString(QWidget *, const QString &)> &backupFileChooser()
{
    static std::function<QString(QWidget *, const QString &)> chooser;
    return chooser;
}

// The file dialogs' filter, in Qt's "name (pattern)" form.
QString databaseFileFilter()
{
    return QStringLiteral("数据库 (*.db)");
}

QString chooseBackupFile(QWidget *owner, const QString &proposed)
{
    if (backupFileChooser())
        return backupFileChooser()(owner, proposed);
    // The name is proposed in the folder of the user's last backup (else the home folder).
    const QString last = LastBackupFile();
    // Example: a last backup at /data/bk/a.db and the proposed name x.db open the dialog on
    // /data/bk/x.db.
    const QString folder = last.isEmpty() ? QDir::homePath() : QFileInfo(last).absolutePath();
    QFileDialog dialog(owner, QStringLiteral("备份数据"), QDir(folder).filePath(proposed), databaseFileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("db"));
    // The overwrite question is the program's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancelling gives an empty string, which BackupDatabase takes as nothing chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::function<QString(QWidget *, const QString &)> &restoreFileChooser()
{
    static std::function<QString(QWidget *, const QString &)> chooser;
    return chooser;
}

QString chooseRestoreFile(QWidget *owner, const QString &start)
{
    if (restoreFileChooser())
        return restoreFileChooser()(owner, start);
    QFileDialog dialog(owner, QStringLiteral("恢复数据"), start, databaseFileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile accepts only a file that is already there.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

// ---- background ------------------------------------------------------------------

void MainBackground::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // paintEvent draws on the viewport, so the viewport is what has to repaint.
    viewport()->update();
}

void MainBackground::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, QColor(0xe9, 0xf1, 0xfb));
    gradient.setColorAt(1, QColor(0xc9, 0xdb, 0xf1));
    painter.fillRect(area, gradient);
    // The picture is scaled to the whole viewport rectangle; a null picture leaves only the
    // gradient.
    if (!m_picture.isNull())
        painter.drawPixmap(area, m_picture);
    // Ended before the base paintEvent, which opens its own painter on the same viewport; a device
    // takes one active painter at a time.
    painter.end();
    QMdiArea::paintEvent(event);
}

// ---- main window -------------------------------------------------------------------

namespace {
// A separator shows only between two visible items.
void tidySeparators(const QList<QAction *> &actions)
{
    // Trace for [A, sep1, B hidden, sep2, C]: sep1 becomes pending after A, B is skipped, and sep2
    // stays hidden because one is already pending. C then shows sep1, giving A | C. A leading
    // separator never becomes pending and a trailing one is never flushed, so both stay hidden.
    QAction *pending = nullptr;
    bool itemBefore = false;
    for (QAction *item : actions) {
        if (item->isSeparator()) {
            item->setVisible(false);
            if (itemBefore && !pending)
                pending = item;
            continue;
        }
        // Hidden items neither show nor clear a pending separator, so the separators around a
        // hidden run collapse into one.
        if (!item->isVisible())
            continue;
        if (pending)
            pending->setVisible(true);
        pending = nullptr;
        itemBefore = true;
    }
}
} // namespace

TForm_Main::TForm_Main(QWidget *parent)
    : QMainWindow(parent)
{
    // Set first, so instance() already answers while the rest of the window is built.
    theMainWindow = this;
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(App().SystemTitle);
    setWindowIcon(ApplicationIcon());
    setFont(ProgramFont());

    m_background = new MainBackground(this);
    m_background->setObjectName(QStringLiteral("RzBackground_Main"));
    m_background->setFrameShape(QFrame::NoFrame);
    // With no background brush, QMdiArea paints nothing of its own under the sub-windows, so
    // MainBackground's gradient and picture stay visible.
    m_background->setBackground(Qt::NoBrush);
    // m_mdi and m_background are the same object; the rest of the class uses m_mdi for sub-window
    // work.
    m_mdi = m_background;
    setCentralWidget(m_mdi);

    // buildStatusBar must run before the connections below, which write to m_statusPanels[2].
    // buildToolBar's toggle handler checks for the navigation parts that buildNavigation creates
    // next.
    buildMenus();
    buildToolBar();
    buildNavigation();
    buildStatusBar();
    buildShortcuts();
    buildTrayIcon();

    // The upload thread reports from its own thread: queued onto this one.
    AppEvents *events = AppEvents::instance();
    connect(events, &AppEvents::syncStatus, this, [this](const QString &text) {
        // m_uploadRunning follows the upload thread: set with each status text and cleared when it
        // ends.
        m_uploadRunning = true;
        m_statusPanels[2]->setText(text);
    }, Qt::QueuedConnection);
    connect(events, &AppEvents::syncEnded, this, [this] {
        m_uploadRunning = false;
        m_statusPanels[2]->clear();
    }, Qt::QueuedConnection);
    // The updater replaces the program next: closing must not wait for an answer.
    connect(events, &AppEvents::updateAboutToReplace, this, [this] { m_closeWithoutQuestions = true; });
}

QIcon TForm_Main::ApplicationIcon()
{
    return QIcon(QStringLiteral(":/images/corvane.svg"));
}

QMenu *TForm_Main::createPopupMenu()
{
    // Returning nullptr removes QMainWindow's right-click menu of tool bars, so the user cannot
    // hide the tool bar or the navigation host that way.
    return nullptr;
}

QString TForm_Main::StartUpTitle()
{
    return App().SystemTitle;
}

TForm_Main::~TForm_Main()
{
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

TForm_Main *TForm_Main::instance()
{
    return theMainWindow;
}

TForm_Main::Hooks &TForm_Main::hooks()
{
    // One set of hooks for the whole program; each hook used here is checked for being set before
    // it is called.
    static Hooks all;
    return all;
}

void TForm_Main::SetBackupFileChooser(std::function<QString(QWidget *, const QString &)> chooser)
{
    backupFileChooser() = std::move(chooser);
}

void TForm_Main::SetRestoreFileChooser(std::function<QString(QWidget *, const QString &)> chooser)
{
    restoreFileChooser() = std::move(chooser);
}

QAction *TForm_Main::action(const QString &objectName) const
{
    // Searches all children by objectName, so it finds menu items and tool buttons alike; nullptr
    // when there is none.
    return findChild<QAction *>(objectName);
}

QMenu *TForm_Main::menu(const QString &objectName) const
{
    return findChild<QMenu *>(objectName);
}

QMdiSubWindow *TForm_Main::addListWindow(QWidget *window)
{
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the list window closes its frame too.
    connect(window, &QObject::destroyed, sub, [sub] { sub->close(); });
    sub->showMaximized();
    // The new window becomes the active one, which focusedListGrid later relies on.
    m_mdi->setActiveSubWindow(sub);
    return sub;
}

namespace {

QHash<QString, TForm_Main::Command> &providedCommands()
{
    // Shared by every main window and kept across them: Provide adds to it and ClearProvided
    // empties it.
    static QHash<QString, TForm_Main::Command> commands;
    return commands;
}

// The menus in their order: menu object name, title, and the items (object name,
// caption, permission code or -1; "-" is a separator, ">Name|Title|code" opens a
// sub-menu and "<" closes it).
struct MenuItemSpec
{
    const char *name;
    const char *text;
    // -1 means no permission. A code of 0 is a real permission, as for MenuItem_Restore.
    int permission;
};

struct MenuSpec
{
    const char *name;
    const char *title;
    std::initializer_list<MenuItemSpec> items;
};

// Example of the sub-menu markers: ">Menu_Sms" with code 70 makes a sub-menu that needs right 70.
// Its items GreetingSms and AdSms (code -1) take 70 as their command permission, and "<" returns
// to Menu_Member.
const MenuSpec menuTable[] = {
    {"Menu_System", "系统[&S]",
     {{"MenuItem_ReLogin", "重新登录", -1}, {"MenuItem_Lock", "暂时离开", -1}, {"-", "", -1},
      {"MenuItem_Backup", "备份数据", 71}, {"MenuItem_Restore", "恢复数据", 0}, {"-", "", -1},
      {"MenuItem_Quit", "退出", -1}}},
    {"Menu_ImportExport", "导入导出[&D]",
     {{"MenuItem_ExportMemberTemplate", "导出会员模版", -1}, {"MenuItem_ImportMembers", "导入会员信息", -1}}},
    {"Menu_BasicInfo", "基本信息[&B]",
     {{"MenuItem_Config", "系统配置", 2}, {"MenuItem_ChangePwd", "修改密码", -1}, {"-", "", -1},
      {"MenuItem_GoodsDownload", "获取商品资料", -1}, {"MenuItem_ClearTestData", "清空测试数据", -1}}},
    {"Menu_Shop", "店铺管理[&M]",
     {{"MenuItem_UserManager", "用户管理", 3}, {"MenuItem_YuanGongManager", "员工管理", 4},
      {"MenuItem_ZhangWuManager", "帐务管理", 27}, {"-", "", -1},
      {"MenuItem_ShangPinManager", "商品管理", 31}, {"MenuItem_TeShuYaoQiu", "特殊要求", -1},
      {"MenuItem_PanDian", "库存盘点", 41}, {"MenuItem_PeiSongManager", "配送管理", 64},
      {"MenuItem_DanGaoPeiManager", "蛋糕胚管理", 51},
      {"MenuItem_YueJie", "月结统计", 44}, {"MenuItem_DaiJinQuanManager", "代金券管理", 47}, {"-", "", -1},
      {">Menu_Query", "查询统计", -1},
      {"MenuItem_SellQuery", "销售查询统计", 10}, {"MenuItem_ShangHuoCheHuoQuery", "上货撤货查询", 11},
      {"MenuItem_JiaoBanJiLuQuery", "交班记录查询", 12}, {"MenuItem_TuiHuoQuery", "退货记录查询", 13},
      {"MenuItem_ChongZhiRecord", "充值记录查询", 26}, {"MenuItem_RiZhi", "操作日志查询", 28},
      {"MenuItem_PanDianQuery", "盘点记录查询", 42},
      {"<", "", -1}, {"-", "", -1},
      {"MenuItem_OpenCashDrawer", "打开钱箱", 29}}},
    {"Menu_Member", "会员管理[&V]",
     {{"MenuItem_FaXinKa", "发新卡", 22}, {"MenuItem_ChongZhi", "充值", 25}, {"MenuItem_JiFenDuiHuan", "积分兑换", 23},
      {"MenuItem_HuiYuanManager", "会员管理", 72}, {"-", "", -1},
      {">Menu_Sms", "短信群发", 70},
      {"MenuItem_GreetingSms", "祝福短信", -1}, {"MenuItem_AdSms", "广告短信", -1},
      {"<", "", -1}}},
    {"Menu_Network", "网络设置[&N]",
     {{"MenuItem_NetTest", "测试连接", -1}, {"MenuItem_TiJiaoShenQing", "提交申请", -1},
      {"MenuItem_PeiHuoShenQing", "配货申请", -1}, {"MenuItem_ReUpload", "重新上传", -1}}},
    {"Menu_Tools", "工具[&T]",
     {{"MenuItem_Notepad", "打开记事本", -1}, {"MenuItem_Calculator", "打开计算器", -1}, {"-", "", -1},
      {"MenuItem_Compact", "压缩与修复数据库", -1}}},
    {"Menu_Window", "窗口[&W]",
     {{"MenuItem_MinimizeAll", "最小化全部", -1}, {"MenuItem_MaximizeAll", "最大化全部", -1},
      {"MenuItem_CloseAll", "关闭全部", -1}}},
    {"Menu_Help", "使用说明[&A]",
     {{"MenuItem_Website", "官方网站", -1}, {"MenuItem_HelpFile", "详细说明", -1}, {"-", "", -1},
      {"MenuItem_LogFile", "查看日志文件", -1}, {"MenuItem_About", "关于本软件", -1}}},
};

// Navigation groups: caption and the command it runs (a menu item's, or its own).
struct NavigationGroupSpec
{
    const char *name;
    const char *title;
    std::initializer_list<std::pair<const char *, const char *>> items;
};

// Targets that are menu items share that item's command and permission. Nav_QuickStockIn,
// Nav_QuickStockOut and Nav_TiaoMa need a provided command, while Tool_Member, Nav_ConfigureList
// and Nav_ExportData are built in.
const NavigationGroupSpec navigationTable[] = {
    {"Group_ChangYongYeWu", "常用业务",
     {{"积分兑换", "MenuItem_JiFenDuiHuan"}, {"账务管理", "MenuItem_ZhangWuManager"},
      {"特殊要求", "MenuItem_TeShuYaoQiu"}, {"快速上货", "Nav_QuickStockIn"}, {"快速撤货", "Nav_QuickStockOut"},
      {"库存盘点", "MenuItem_PanDian"}, {"添加会员", "MenuItem_FaXinKa"}, {"会员管理", "Tool_Member"},
      {"条码打印", "Nav_TiaoMa"}, {"系统设置", "MenuItem_Config"}, {"配置列表", "Nav_ConfigureList"},
      {"导出数据", "Nav_ExportData"}}},
    {"Group_ChangYongGongJu", "常用工具",
     {{"祝福短信", "MenuItem_GreetingSms"}, {"广告短信", "MenuItem_AdSms"}, {"清空数据", "MenuItem_ClearTestData"}}},
    {"Group_FuZhuGongJu", "辅助工具",
     {{"计算器", "MenuItem_Calculator"}, {"记事本", "MenuItem_Notepad"}, {"使用说明", "MenuItem_HelpFile"}}},
};

} // namespace

void TForm_Main::Provide(const QString &name, Command command)
{
    // A second Provide under the same name replaces the first.
    providedCommands().insert(name, std::move(command));
}

void TForm_Main::ClearProvided()
{
    providedCommands().clear();
}

TForm_Main::Command TForm_Main::command(const QString &name) const
{
    // Built-in commands win, so a provided command with a built-in name is never found. A name
    // found nowhere gives an empty Command.
    if (const auto it = m_builtIn.constFind(name); it != m_builtIn.cend())
        return *it;
    return providedCommands().value(name);
}

bool TForm_Main::isAvailable(const QString &name) const
{
    // The member button counts as available when either of the windows it may open has a command.
    if (name == QStringLiteral("Tool_Member"))
        return bool(command(QStringLiteral("MenuItem_HuiYuanManager"))) || bool(command(QStringLiteral("MenuItem_FaXinKa")));
    // Export depends on the exportGrid hook, not on a command.
    if (name == QStringLiteral("Nav_ExportData"))
        return bool(hooks().exportGrid);
    return bool(command(name));
}

int TForm_Main::permissionFor(const QString &name) const
{
    // -1 when the command needs no right.
    return m_commandPermission.value(name, -1);
}

bool TForm_Main::run(const QString &name)
{
    const Command found = command(name);
    // false only when there is no command under the name.
    if (!found)
        return false;
    // A refused right still counts as handled: run returns true without running anything.
    if (const int code = permissionFor(name); code >= 0 && !RequirePermission(code))
        return true;
    found(this);
    return true;
}

void TForm_Main::buildMenus()
{
    const auto builtIn = [this](const char *name, std::function<void()> handler) {
        // Built-in handlers ignore the TForm_Main* argument that provided commands receive.
        m_builtIn.insert(QLatin1String(name), [handler](TForm_Main *) { handler(); });
    };
    builtIn("MenuItem_ReLogin", [] { RequestProgramRestart(); });
    builtIn("MenuItem_Lock", [this] { LockScreen(this); });
    builtIn("MenuItem_Backup", [this] { BackupDatabase(); });
    builtIn("MenuItem_Restore", [this] { RestoreDatabase(); });
    builtIn("MenuItem_ClearTestData", [this] { ClearTestData(); });
    builtIn("MenuItem_Quit", [this] { close(); });
    builtIn("MenuItem_ChangePwd", [this] {
        TForm_ChangePwd dialog(this);
        dialog.exec();
    });
    builtIn("MenuItem_UserManager", [this] {
        TForm_UserManager dialog(this);
        dialog.exec();
    });
    builtIn("MenuItem_Notepad", [this] {
        // Uses the NotepadCommand setting when set, else the first of these editors found on the
        // PATH.
        runExternal(QStringLiteral("NotepadCommand"),
                    {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("mousepad"),
                     QStringLiteral("kwrite"), QStringLiteral("xed"), QStringLiteral("pluma"), QStringLiteral("leafpad")});
    });
    builtIn("MenuItem_Calculator", [this] {
        runExternal(QStringLiteral("CalculatorCommand"),
                    {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                     QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")});
    });
    builtIn("MenuItem_Compact", [this] { compactDatabase(); });
    builtIn("MenuItem_MinimizeAll", [this] {
        const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
        // subWindowList() is in creation order by default, so these loops start from the newest
        // window.
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            (*it)->showMinimized();
    });
    builtIn("MenuItem_MaximizeAll", [this] {
        const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            (*it)->showMaximized();
    });
    builtIn("MenuItem_CloseAll", [this] {
        const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            (*it)->close();
    });
    builtIn("MenuItem_Website", [] {
        const QString site = MyDataModule()->GetConfigStr(QStringLiteral("OfficialSite"), QString(), 1);
        // With no OfficialSite setting nothing opens.
        if (!site.isEmpty())
            QDesktopServices::openUrl(QUrl(site));
    });
    builtIn("MenuItem_HelpFile", [this] { openHelpFile(); });
    builtIn("MenuItem_LogFile", [] { openLogFolder(); });
    builtIn("MenuItem_About", [this] {
        TForm_About about(this);
        about.exec();
    });
    builtIn("Nav_ConfigureList", [this] { configureFocusedList(); });
    builtIn("Nav_ExportData", [this] { exportFocusedList(); });
    builtIn("Tool_Member", [this] {
        // The member button's own right decides, whichever window it opens.
        const bool chain = SystemSettings::ChainEdition();
        const QString target = chain ? QStringLiteral("MenuItem_FaXinKa") : QStringLiteral("MenuItem_HuiYuanManager");
        // The target runs directly, not through run(), so only Tool_Member's right (72) is checked
        // and not the target's own.
        if (const Command open = command(target))
            open(this);
    });
    // Commands of tool buttons and navigation items that have no menu item.
    m_commandPermission.insert(QStringLiteral("Tool_Member"), 72);
    m_commandPermission.insert(QStringLiteral("Nav_QuickStockIn"), 8);    // the goods list's "上货"
    m_commandPermission.insert(QStringLiteral("Nav_QuickStockOut"), 9);   // and "撤货"

    for (const MenuSpec &spec : menuTable) {
        // Titles carry & shortcuts such as [&S], so Alt+S opens the system menu.
        QMenu *top = menuBar()->addMenu(QString::fromUtf8(spec.title));
        top->setObjectName(QLatin1String(spec.name));
        QMenu *current = top;
        int subMenuPermission = -1;   // the items of a sub-menu need its right too
        for (const MenuItemSpec &item : spec.items) {
            const QString name = QString::fromUtf8(item.name);
            if (name == QStringLiteral("-")) {
                current->addSeparator();
            } else if (name == QStringLiteral("<")) {
                // Back to the top menu; the sub-menu's right no longer applies to the items that
                // follow.
                current = top;
                subMenuPermission = -1;
            } else if (name.startsWith(QLatin1Char('>'))) {
                // Sub-menus always hang off the top menu, so the table supports one level of
                // nesting; mid(1) drops the '>' from the object name.
                current = top->addMenu(QString::fromUtf8(item.text));
                current->setObjectName(name.mid(1));
                subMenuPermission = item.permission;
                if (item.permission >= 0)
                    m_permissionOf.insert(current->menuAction(), item.permission);
            } else {
                // An item's own code wins, else the enclosing sub-menu's. MenuItem_SellQuery keeps
                // 10, while MenuItem_AdSms (-1 inside Menu_Sms) runs with 70.
                if (const int code = item.permission >= 0 ? item.permission : subMenuPermission; code >= 0)
                    m_commandPermission.insert(name, code);
                auto *entry = new QAction(QString::fromUtf8(item.text), this);
                entry->setObjectName(name);
                // The name is looked up when the item is triggered, so commands provided after the
                // menus are built still reach it.
                connect(entry, &QAction::triggered, this, [this, name] { run(name); });
                current->addAction(entry);
                // Items without their own code, including those of a sub-menu, stay out of
                // m_permissionOf and show or hide with their sub-menu.
                if (item.permission >= 0)
                    m_permissionOf.insert(entry, item.permission);
            }
        }
    }
}

void TForm_Main::buildToolBar()
{
    ToolBar_Main = addToolBar(QStringLiteral("工具栏"));
    ToolBar_Main->setObjectName(QStringLiteral("ToolBar_Main"));
    ToolBar_Main->setMovable(false);
    ToolBar_Main->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar_Main->setIconSize(QSize(32, 32));

    auto addButton = [this](const QString &objectName, const QString &text, QStyle::StandardPixmap icon,
                            int permission, const std::function<void()> &handler) {
        QAction *button = ToolBar_Main->addAction(style()->standardIcon(icon), text);
        button->setObjectName(objectName);
        connect(button, &QAction::triggered, this, handler);
        // m_permissionOf lets applyPermissions hide a button the user has no right to.
        if (permission >= 0)
            m_permissionOf.insert(button, permission);
        return button;
    };
    QAction *show = addButton(QStringLiteral("ToolButton_Show"), QStringLiteral("显示导航"),
                              QStyle::SP_FileDialogListView, -1, [] {});
    show->setCheckable(true);
    show->setChecked(true);
    // The panel sits in a tool bar of its own on the left: both come and go together
    // (a hidden tool bar would keep the panel out of sight even when it is shown).
    connect(show, &QAction::toggled, this, [this](bool on) {
        if (m_navigationHost)
            m_navigationHost->setVisible(on);
        if (RzPanel_left)
            RzPanel_left->setVisible(on);
    });
    ToolBar_Main->addSeparator();
    // The till button calls TillEntryCheck directly, which checks right 69 itself.
    addButton(QStringLiteral("ToolButton_POS"), QStringLiteral("销售收银"), QStyle::SP_DialogApplyButton, 69,
              [this] { TillEntryCheck(); });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_ShangPinManager"), QStringLiteral("商品管理"), QStyle::SP_DirIcon, 31,
              [this] { run(QStringLiteral("MenuItem_ShangPinManager")); });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_SellQuery"), QStringLiteral("销售查询统计"),
              QStyle::SP_FileDialogContentsView, 10, [this] { run(QStringLiteral("MenuItem_SellQuery")); });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_HuiYuanManager"), QStringLiteral("会员管理"), QStyle::SP_DirHomeIcon, 72,
              [this] { run(QStringLiteral("Tool_Member")); });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_Quit"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton, -1,
              [this] { close(); });
}

void TForm_Main::buildNavigation()
{
    RzPanel_left = new QWidget(this);
    RzPanel_left->setObjectName(QStringLiteral("RzPanel_left"));
    // 168 pixels wide, and hosted in the left tool bar created at the end of this method.
    RzPanel_left->setFixedWidth(168);
    auto *layout = new QVBoxLayout(RzPanel_left);
    layout->setContentsMargins(0, 0, 0, 0);
    RzGroupBar_Left = new QToolBox(RzPanel_left);
    RzGroupBar_Left->setObjectName(QStringLiteral("RzGroupBar_Left"));
    layout->addWidget(RzGroupBar_Left);
    RzPanel_left->setStyleSheet(QStringLiteral(
        "#RzPanel_left { background: #eef3fa; border-right: 1px solid #b8c9e0; }"
        "QToolBox::tab { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5d9de6, stop:1 #2f6fbf);"
        "  color: white; font-weight: bold; padding-left: 8px; }"
        "QToolBox > QScrollArea > QWidget > QWidget { background: #eef3fa; }"
        "QPushButton { border: none; text-align: left; padding: 6px 14px; color: #1b3a60; }"
        "QPushButton:hover { background: #d6e5f7; }"));

    for (const NavigationGroupSpec &group : navigationTable) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(group.name));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(4, 6, 4, 6);
        pageLayout->setSpacing(2);
        for (const auto &[caption, commandName] : group.items) {
            const QString text = QString::fromUtf8(caption);
            const QString target = QLatin1String(commandName);
            auto *button = new QPushButton(text, page);
            // Example: the caption 清空数据 gives Nav_清空数据, the name applyHasClear looks for.
            button->setObjectName(QStringLiteral("Nav_") + text);
            // The "command" property names the target. It also marks the button as a navigation
            // item for eventFilter and applyPermissions.
            button->setProperty("command", target);
            button->setCursor(Qt::PointingHandCursor);
            // The list the user clicked last keeps the focus ("配置列表", "导出数据").
            button->setFocusPolicy(Qt::NoFocus);
            // An item runs its command with the command's right.
            connect(button, &QPushButton::clicked, this, [this, target] { run(target); });
            // A group shows only while it has an item to show.
            button->installEventFilter(this);
            pageLayout->addWidget(button);
        }
        // The stretch keeps the buttons packed at the top of each page.
        pageLayout->addStretch();
        RzGroupBar_Left->addItem(page, QString::fromUtf8(group.title));
        // Pages and titles are kept so updateNavigationGroups can put a removed group back.
        m_navigationGroups.append({page, QString::fromUtf8(group.title)});
    }

    m_navigationHost = new QToolBar(QStringLiteral("导航"), this);
    m_navigationHost->setObjectName(QStringLiteral("ToolBar_Navigation"));
    m_navigationHost->setMovable(false);
    m_navigationHost->addWidget(RzPanel_left);
    // As a tool bar, the panel takes the left edge of the main window beside the MDI area.
    addToolBar(Qt::LeftToolBarArea, m_navigationHost);
}

void TForm_Main::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar_Main"));
    bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(bar);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel_%1").arg(i));
        m_statusPanels[i]->setContentsMargins(6, 0, 6, 0);
        // The filter is installed on all three panels, but eventFilter acts only on panel 2.
        m_statusPanels[i]->installEventFilter(this);
    }
    m_statusClick = new QTimer(this);
    m_statusClick->setObjectName(QStringLiteral("Timer_StatusClick"));
    m_statusClick->setSingleShot(true);
    // Fires once after a single click that no double click has cancelled. Status_SyncHealth has no
    // built-in, so it runs only when provided.
    connect(m_statusClick, &QTimer::timeout, this, [this] { run(QStringLiteral("Status_SyncHealth")); });
    m_statusPanels[0]->setMinimumWidth(260);
    m_statusPanels[1]->setMinimumWidth(160);
    // Three panels with a thin line between them.
    auto divider = [bar] {
        auto *line = new QFrame(bar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    bar->addWidget(m_statusPanels[0]);
    bar->addWidget(divider());
    bar->addWidget(m_statusPanels[1]);
    bar->addWidget(divider());
    bar->addWidget(m_statusPanels[2], 1);   // panel 2 takes the remaining width
}

void TForm_Main::buildShortcuts()
{
    auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &handler) {
        auto *sc = new QShortcut(keys, this);
        // Application-wide, so these keys also work while another of the program's windows is
        // active.
        sc->setContext(Qt::ApplicationShortcut);
        connect(sc, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F5), [this] { TillEntryCheck(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F6), [this] { run(QStringLiteral("MenuItem_ShangPinManager")); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F7), [this] { run(QStringLiteral("MenuItem_SellQuery")); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F8), [this] { run(QStringLiteral("Tool_Member")); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Escape), [this] { close(); });
    auto *drawer = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 opens the cash drawer only while the main window is active, leaving F5 to other windows
    // otherwise.
    drawer->setContext(Qt::WindowShortcut);
    connect(drawer, &QShortcut::activated, this, [this] { run(QStringLiteral("MenuItem_OpenCashDrawer")); });
}

void TForm_Main::applyPermissions()
{
    // Items whose windows are not part of this installation stay hidden.
    const QList<QAction *> items = findChildren<QAction *>();
    for (QAction *item : items) {
        if (!item->objectName().startsWith(QStringLiteral("MenuItem_")))
            continue;
        // setVisible(true) happens here too: this pass decides visibility from scratch, and the
        // passes after it only hide.
        item->setVisible(bool(command(item->objectName())));
    }
    // Covers menu items and sub-menus with their own code, and the tool buttons that carry a
    // right.
    for (auto it = m_permissionOf.cbegin(); it != m_permissionOf.cend(); ++it) {
        if (!HasPermission(it.value()))
            it.key()->setVisible(false);
    }
    // Tool buttons whose targets are missing are hidden: the till needs the openTill hook, the
    // others a command.
    const std::pair<const char *, bool> wired[] = {
        {"ToolButton_POS", bool(hooks().openTill)},
        {"ToolButton_ShangPinManager", bool(command(QStringLiteral("MenuItem_ShangPinManager")))},
        {"ToolButton_SellQuery", bool(command(QStringLiteral("MenuItem_SellQuery")))},
        {"ToolButton_HuiYuanManager", isAvailable(QStringLiteral("Tool_Member"))},
    };
    for (const auto &[name, available] : wired) {
        if (QAction *button = action(QLatin1String(name)); button && !available)
            button->setVisible(false);
    }
    const QList<QPushButton *> navigation = RzGroupBar_Left->findChildren<QPushButton *>();
    for (QPushButton *button : navigation) {
        const QString target = button->property("command").toString();
        const int code = permissionFor(target);
        // A navigation button needs its target and, when the target has a code, that right.
        button->setVisible(isAvailable(target) && (code < 0 || HasPermission(code)));
    }
    tidySeparators(ToolBar_Main->actions());
    // Menus without any visible item are not shown (sub-menus first).
    QList<QMenu *> menus = findChildren<QMenu *>();
    // Sub-menus come first. Their menuAction is hidden before the parent menu counts its visible
    // items, so a menu holding only an empty sub-menu hides too.
    std::sort(menus.begin(), menus.end(), [](QMenu *a, QMenu *b) {
        return qobject_cast<QMenu *>(a->parent()) && !qobject_cast<QMenu *>(b->parent());
    });
    for (QMenu *menu : std::as_const(menus)) {
        bool any = false;
        for (QAction *item : menu->actions())
            any = any || (item->isVisible() && !item->isSeparator());
        if (!any)
            menu->menuAction()->setVisible(false);
        tidySeparators(menu->actions());
    }
}

void TForm_Main::applyHasClear()
{
    // After the permission pass, which shows every item that has a command.
    if (!MyDataModule()->GetConfigBool(QStringLiteral("HasClear"), false, 0))
        return;
    if (QAction *clear = action(QStringLiteral("MenuItem_ClearTestData")))
        clear->setVisible(false);
    if (auto *button = RzGroupBar_Left->findChild<QPushButton *>(QStringLiteral("Nav_清空数据")))
        button->setVisible(false);
    // Tidied again so no separator is left dangling in the basic-info menu.
    if (QMenu *basic = menu(QStringLiteral("Menu_BasicInfo")))
        tidySeparators(basic->actions());
}

void TForm_Main::applyEdition()
{
    const bool chain = SystemSettings::ChainEdition();
    // Outside the chain edition, the network menu and the goods download go. In it, the member
    // button reads 发新卡 and the member manager item goes, matching Tool_Member opening
    // MenuItem_FaXinKa.
    if (!chain) {
        if (QMenu *network = menu(QStringLiteral("Menu_Network")))
            network->menuAction()->setVisible(false);
        if (QAction *download = action(QStringLiteral("MenuItem_GoodsDownload")))
            download->setVisible(false);
    } else if (QAction *member = action(QStringLiteral("ToolButton_HuiYuanManager"))) {
        member->setText(QStringLiteral("发新卡"));
        if (QAction *item = action(QStringLiteral("MenuItem_HuiYuanManager")))
            item->setVisible(false);
    }
}

void TForm_Main::loadBackground()
{
    const QString file = MyDataModule()->GetConfigStr(QStringLiteral("BGPIC"),
                                                      App().AppDir + QStringLiteral("Files/PIC/default.jpg"), 0);
    if (QFileInfo::exists(file)) {
        const QPixmap picture(file);
        if (!picture.isNull())
            m_background->setPicture(picture);
    }
}

void TForm_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Everything below happens once, on the first show; later shows only run the base class.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    TMyDataModule *dm = MyDataModule();
    try {
        const QString title = SystemSettings::Title();
        setWindowTitle(title);
        // The application title takes the same text; the platform adds it to the
        // titles of the other windows, never twice to this one.
        QApplication::setApplicationDisplayName(title);
        m_statusPanels[2]->clear();
        m_statusPanels[0]->setText(App().SystemTitle + QLatin1String(SchemaVersionText));
        m_statusPanels[1]->setText(QStringLiteral("当前用户：") + App().CurrentUser.UserName);
        // Order matters: applyPermissions decides visibility first, applyHasClear and applyEdition
        // only hide afterwards, and updateNavigationGroups runs once the buttons have their final
        // state.
        applyPermissions();
        applyHasClear();
        loadBackground();
        applyEdition();
        updateNavigationGroups();
        applyTraySettings();
        // The pointing cursor hints at a click only when the click has a command to run.
        if (isAvailable(QStringLiteral("Status_SyncHealth")))
            m_statusPanels[2]->setCursor(Qt::PointingHandCursor);
        if (hooks().mainShown)
            hooks().mainShown(this);
        if (hooks().memberWorkReady)
            hooks().memberWorkReady(this);
        // HasPermission checks silently here; run() then checks again with RequirePermission.
        if (dm->GetConfigBool(QStringLiteral("CheckBox_AutoOpenShangPinManager"), false, 0) && HasPermission(31))
            run(QStringLiteral("MenuItem_ShangPinManager"));
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
    }
}

void TForm_Main::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only the first activation counts; m_activatedOnce keeps later ones from repeating the
    // reminder.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activatedOnce) {
        m_activatedOnce = true;
        // The reminder is queued, so it runs after the activation change has been handled.
        if (hooks().dailyReminder)
            QMetaObject::invokeMethod(this, [this] { hooks().dailyReminder(this); }, Qt::QueuedConnection);
    }
}

bool TForm_Main::eventFilter(QObject *watched, QEvent *event)
{
    // A double click arrives as press, release (a click that starts the timer), double-click
    // (timer stopped, text copied, flag set), then release (flag cleared, no second click).
    if (watched == m_statusPanels[2] && event->type() == QEvent::MouseButtonDblClick) {
        m_statusClick->stop();
        m_statusDoubleClicked = true;   // its release is no click of its own
        QApplication::clipboard()->setText(m_statusPanels[2]->text());
        return true;
    }
    if (watched == m_statusPanels[2] && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // std::exchange reads the flag and clears it in one step.
        if (!std::exchange(m_statusDoubleClicked, false))
            statusPanelClicked();
        return true;
    }
    // Navigation buttons carry the command property; when they show or hide, one queued group
    // update follows.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        && watched->property("command").isValid())
        scheduleNavigationUpdate();
    return QMainWindow::eventFilter(watched, event);
}

void TForm_Main::TillEntryCheck()
{
    // The till button's right, also for Alt+F5.
    if (!RequirePermission(69))
        return;
    try {
        // CheckTillEntry decides from the current user's ID; exceptions from it or from the hooks
        // become a message.
        switch (CheckTillEntry(App().CurrentUser.UserID)) {
        case TillEntry::OpenShiftFirst:
            // The till opens after the shift only when openShift reports true and an openTill hook
            // is set.
            if (hooks().openShift && hooks().openShift(this) && hooks().openTill)
                hooks().openTill(this);
            break;
        case TillEntry::OpenTill:
            if (hooks().openTill)
                hooks().openTill(this);
            break;
        case TillEntry::OtherUsersShift:
            ShowMsg(QString::fromUtf8(OtherShiftOpenText));
            break;
        }
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
    }
}

bool TForm_Main::BackupDatabase()
{
    // The head-office upload rests while the copy is taken (also the copy before closing).
    if (hooks().suspendUpload)
        hooks().suspendUpload();
    // The guard resumes the upload on every way out: cancel, refusal, success or exception.
    const auto resume = qScopeGuard([] {
        if (hooks().resumeUpload)
            hooks().resumeUpload();
    });
    try {
        const QString file = chooseBackupFile(this, ProposedBackupFileName(Clock::now()));
        if (file.isEmpty())
            return false;
        // An existing file needs an answer of 6 to the program's own question; anything else
        // returns false without copying.
        if (QFileInfo::exists(file) && AskMsg(QStringLiteral("该文件已经存在是否要覆盖？"), 1, 1) != 6)
            return false;
        // closeEvent relies on this result: false keeps the main window open.
        return BackupDatabaseTo(file);
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "backup:" << QString::fromUtf8(error.what());
        ShowMsg(QStringLiteral("数据库备份失败！"));
        return false;
    }
}

void TForm_Main::RestoreDatabase()
{
    // Three confirmations in a row; any answer other than 6 stops before a file is chosen.
    for (const char *question : {"确实要恢复数据？", "再次确实要恢复数据？", "再次再次确实要恢复数据？"}) {
        if (AskMsg(QString::fromUtf8(question), 1, 1) != 6)
            return;
    }
    const QString file = chooseRestoreFile(this, LastBackupFile());
    if (file.isEmpty())
        return;
    // The list windows work on the database the restore replaces, and so does the
    // head-office upload: it stops, and after a restore it waits for the user's
    // decision about the restored data (the program starts again on it).
    closeListWindows();
    if (hooks().stopUpload)
        hooks().stopUpload();
    try {
        // An empty refusal means the restore went ahead and the upload stays stopped. A non-empty
        // refusal is shown line by line and the upload starts again. An exception is only logged,
        // and the upload stays stopped.
        const QString refusal = RestoreDatabaseFrom(file);
        if (!refusal.isEmpty()) {
            MsgBoxLines(refusal.split(QLatin1Char('\n')), 0, 2);
            if (hooks().startUpload)
                hooks().startUpload(this);
        }
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "restore:" << QString::fromUtf8(error.what());
    }
}

void TForm_Main::ClearTestData()
{
    if (AskMsg(QStringLiteral("这将数据库中的所有记录，是否继续？"), 1, 1) != 6)
        return;
    closeListWindows();
    // The :: prefix calls the global ClearTestData, not this member. A false result returns with
    // no message and no restart.
    if (!::ClearTestData())
        return;
    if (QAction *clear = action(QStringLiteral("MenuItem_ClearTestData")))
        clear->setVisible(false);
    ShowMsg(QStringLiteral("数据已经清空，请重新登陆！"));
    RequestProgramRestart();
}

void TForm_Main::closeListWindows()
{
    // QPointer turns to null for a window deleted during closeAllSubWindows, so the loop below can
    // tell which ones are gone.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow *window : m_mdi->subWindowList())
        windows << window;
    m_mdi->closeAllSubWindows();
    // A closed window would go only when the event loop comes round again, and
    // until then it still works on the database (its destructor saves its panel
    // sizes, reopening the connection in the middle of the operation): the closed
    // ones go now. One that refused to close stays open.
    for (const QPointer<QMdiSubWindow> &window : std::as_const(windows)) {
        // isHidden marks the windows that accepted the close; a window that refused stays visible
        // and is kept.
        if (window && window->isHidden())
            delete window.data();
    }
}

void TForm_Main::closeWithoutQuestions()
{
    m_closeWithoutQuestions = true;
    close();
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    if (!m_closeWithoutQuestions) {
        if (HasPermission(71)) {
            const int answer = AskMsg(QStringLiteral("关闭前是否备份数据？"), 2, 1);
            // With right 71 (MenuItem_Backup's code), AskMsg offers three answers. 2 keeps the
            // window open; 6 backs up first and keeps the window open if the backup fails or is
            // cancelled; any other answer closes without a backup.
            if (answer == 2 || (answer == 6 && !BackupDatabase())) {
                event->ignore();
                return;
            }
        } else if (AskMsg(QStringLiteral("确定要退出系统？"), 1, 1) != 6) {
            event->ignore();
            return;
        }
    }
    m_mdi->closeAllSubWindows();
    event->accept();
}

void TForm_Main::runExternal(const QString &settingKey, const QStringList &candidates)
{
    // A setting such as "gedit --new-window" is split by splitCommand into the program gedit and
    // the argument --new-window. With no setting, the first candidate that QStandardPaths finds is
    // used.
    QString command = MyDataModule()->GetConfigStr(settingKey, QString(), 1).trimmed();
    if (command.isEmpty()) {
        for (const QString &candidate : candidates) {
            if (!QStandardPaths::findExecutable(candidate).isEmpty()) {
                command = candidate;
                break;
            }
        }
    }
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty() || !QProcess::startDetached(parts.takeFirst(), parts))
        ShowMsgIcon(QStringLiteral("无法启动程序：") + (command.isEmpty() ? candidates.value(0) : command), 2);
}

void TForm_Main::openHelpFile()
{
    const QString file = App().AppDir + QStringLiteral("Help/Help.chm");
    // A missing help file does nothing and shows no message.
    if (QFileInfo::exists(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// For support: the log folder in the file manager (the current file and the rotated
// ones beside it); where none opens, the message says where the file is.
void TForm_Main::openLogFolder()
{
    const QString folder = Logging::FolderIn(App().AppDir);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ShowMsg(QStringLiteral("日志文件：%1").arg(QDir::toNativeSeparators(Logging::FileIn(App().AppDir))));
}

void TForm_Main::compactDatabase()
{
    // Every list window works on the database: they are closed first.
    closeListWindows();
    // Starts at 0 so an exception counts as failure; only a result of 1 reports success.
    int result = 0;
    try {
        result = MyDataModule()->CompactAndRepair(App().DatabasePath);
    } catch (const std::exception &error) {
        qCWarning(lcDb) << "compaction:" << error.what();
    }
    ShowMsg(result == 1 ? QStringLiteral("数据库压缩修复完成！") : QStringLiteral("数据库压缩修复失败！"));
}

DataGrid *TForm_Main::focusedListGrid(const QString &noListText, const QString &clickFirstText)
{
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    if (!active) {
        ShowMsg(noListText);
        return nullptr;
    }
    // The list the user clicked last in that window (the grid or its viewport has the focus).
    DataGrid *grid = nullptr;
    // Walks up from the focus widget, so focus in a grid's viewport still finds the DataGrid that
    // owns it.
    for (QWidget *w = active->widget()->focusWidget(); w && !grid; w = w->parentWidget())
        grid = qobject_cast<DataGrid *>(w);
    if (!grid)
        ShowMsg(clickFirstText);
    // nullptr after either message, so callers just return.
    return grid;
}

void TForm_Main::exportFocusedList()
{
    DataGrid *grid = focusedListGrid(QStringLiteral("没有可导出数据的列表。"),
                                     QStringLiteral("请【先点击一下】要导出数据的列表然后再导出。"));
    if (grid && hooks().exportGrid)
        hooks().exportGrid(this, grid);
}

void TForm_Main::configureFocusedList()
{
    DataGrid *grid = focusedListGrid(QStringLiteral("没有可配置的列表。"),
                                     QStringLiteral("请【先点击一下】要配置的列表然后再配置。"));
    if (!grid)
        return;
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    // The section has the same form as TForm_MDIChildTemplate::gridSection: window objectName +
    // "_" + grid objectName.
    ConfigureGridColumns(active->widget()->objectName() + QLatin1Char('_') + grid->objectName(), grid, this);
    // Without right 43, the cost columns are hidden again after configuring, whatever was checked;
    // columnOfField gives -1 for a field the grid lacks.
    if (!HasPermission(43)) {
        for (const char *field : {"ChengBenJia", "KuCunChengBen"}) {
            const int column = grid->columnOfField(QLatin1String(field));
            if (column >= 0)
                grid->setColumnVisible(column, false);
        }
    }
}

// ---- tray, status panel, navigation groups -----------------------------------------

void TForm_Main::buildTrayIcon()
{
    RzTrayIcon_Main = new QSystemTrayIcon(ApplicationIcon(), this);
    RzTrayIcon_Main->setObjectName(QStringLiteral("RzTrayIcon_Main"));
    connect(RzTrayIcon_Main, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single or double click on the tray icon brings the window back; other activations,
        // such as the context menu, are ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showFromTray();
    });
}

void TForm_Main::applyTraySettings()
{
    RzTrayIcon_Main->setToolTip(App().TrayHint);
    // The tray icon stays hidden until the first show applies App().TrayEnabled.
    RzTrayIcon_Main->setVisible(App().TrayEnabled);
}

void TForm_Main::showFromTray()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
}

void TForm_Main::statusPanelClicked()
{
    // Without Status_SyncHealth a click does nothing, matching the missing pointing cursor.
    if (!isAvailable(QStringLiteral("Status_SyncHealth")))
        return;
    // Waits for a possible second click: a double click copies the text instead.
    m_statusClick->start(QApplication::doubleClickInterval());
}

void TForm_Main::scheduleNavigationUpdate()
{
    // Many show and hide events in one pass lead to a single queued update; updateNavigationGroups
    // clears the flag.
    if (m_navigationUpdatePending)
        return;
    m_navigationUpdatePending = true;
    QMetaObject::invokeMethod(this, [this] { updateNavigationGroups(); }, Qt::QueuedConnection);
}

void TForm_Main::updateNavigationGroups()
{
    m_navigationUpdatePending = false;
    // position counts the groups shown so far, so a returning group goes back to its table place.
    // With groups A, B, C, a removed B that shows again is inserted at 1, after A.
    int position = 0;
    for (const NavigationGroup &group : std::as_const(m_navigationGroups)) {
        bool any = false;
        for (const QPushButton *button : group.page->findChildren<QPushButton *>())
            any = any || !button->isHidden();
        const int index = RzGroupBar_Left->indexOf(group.page);
        if (any && index < 0)
            RzGroupBar_Left->insertItem(position, group.page, group.title);
        else if (!any && index >= 0)
            RzGroupBar_Left->removeItem(index);
        if (any)
            ++position;
    }
}

// ---- help and about ------------------------------------------------------------------

TForm_Help::TForm_Help(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_Help"));
    setWindowTitle(QStringLiteral("系统快捷键"));
    // It deletes itself when closed, so it has to be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ProgramFont());
    setStyleSheet(QStringLiteral("TForm_Help { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    const QStringList keys = {
        QStringLiteral("Esc：退出"),          QStringLiteral("Enter：确认销售"),   QStringLiteral("Delete：删除物品"),
        QStringLiteral("F1：帮助"),           QStringLiteral("F2：挂单"),          QStringLiteral("F3：取单"),
        QStringLiteral("F4：取消销售"),       QStringLiteral("F5：打开钱箱"),      QStringLiteral("F6：修改折扣"),
        QStringLiteral("F7：修改数量"),       QStringLiteral("F8：修改金额"),      QStringLiteral("F9：修改导购员"),
        QStringLiteral("F10：设置"),          QStringLiteral("F11：锁定"),
    };
    auto *list = new QLabel(keys.join(QLatin1Char('\n')), this);
    list->setObjectName(QStringLiteral("Label_Keys"));
    layout->addWidget(list);
    auto *tips = new QLabel(QStringLiteral("小提示：\n1、收银界面大小可以在系统设置那里设置\n"
                                           "2、修改物品数量、折扣、金额、导购员\n    后按Esc键继续销售或者结算"),
                            this);
    tips->setObjectName(QStringLiteral("Label_Tips"));
    tips->setStyleSheet(QStringLiteral("color: #1f5fb0; margin-top: 10px;"));
    layout->addWidget(tips);
    auto *footer = new QLabel(QStringLiteral("按Esc键或者回车退键出该界面，更多使用说明可参考帮助文档"), this);
    footer->setObjectName(QStringLiteral("Label_Footer"));
    footer->setStyleSheet(QStringLiteral("color: #808080; margin-top: 10px;"));
    layout->addWidget(footer);
    // The size fits the text and cannot be changed.
    setFixedSize(sizeHint());
}

void TForm_Help::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

TForm_About::TForm_About(QWidget *owner)
    : QDialog(owner)
{
    // No WA_DeleteOnClose here: the About command runs it on the stack with exec().
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("关于本软件"));
    setFont(ProgramFont());
    setStyleSheet(QStringLiteral("TForm_About { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 20);
    auto *title = new QLabel(App().SystemTitle, this);
    QFont big = font();
    big.setPixelSize(20);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("版本：%1").arg(QLatin1String(SchemaVersionText)), this));
    layout->addWidget(new QLabel(QStringLiteral("Qt %1").arg(QLatin1String(qVersion())), this));
    // Where support finds the log (the text can be selected and copied).
    auto *logFile = new QLabel(
        QStringLiteral("日志文件：%1").arg(QDir::toNativeSeparators(Logging::FileIn(App().AppDir))), this);
    logFile->setObjectName(QStringLiteral("Label_LogFile"));
    logFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(logFile);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn_OK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addSpacing(12);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // At least 320 pixels wide, or wider when the text needs it.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}
