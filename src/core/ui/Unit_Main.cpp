#include "Unit_Main.h"

#include "AppGlobals.h"
#include "Backup.h"
#include "Clock.h"
#include "DataGrid.h"
#include "GridLayout.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "ProgramControl.h"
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
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

TForm_Main *theMainWindow = nullptr;

std::function<QString(QWidget *, const QString &)> &backupFileChooser()
{
    static std::function<QString(QWidget *, const QString &)> chooser;
    return chooser;
}

QString chooseBackupFile(QWidget *owner, const QString &proposed)
{
    if (backupFileChooser())
        return backupFileChooser()(owner, proposed);
    QFileDialog dialog(owner, QStringLiteral("备份数据"), proposed, QStringLiteral("db|*.db"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("db"));
    // The overwrite question is the program's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

// ---- background ------------------------------------------------------------------

void MainBackground::setPicture(const QPixmap &picture)
{
    m_picture = picture;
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
    if (!m_picture.isNull())
        painter.drawPixmap(area, m_picture);
    painter.end();
    QMdiArea::paintEvent(event);
}

// ---- main window -------------------------------------------------------------------

namespace {
// A separator shows only between two visible items.
void tidySeparators(const QList<QAction *> &actions)
{
    QAction *pending = nullptr;
    bool itemBefore = false;
    for (QAction *item : actions) {
        if (item->isSeparator()) {
            item->setVisible(false);
            if (itemBefore && !pending)
                pending = item;
            continue;
        }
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
    theMainWindow = this;
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("蛋糕房经营管理系统"));
    setFont(ProgramFont());

    m_background = new MainBackground(this);
    m_background->setObjectName(QStringLiteral("RzBackground_Main"));
    m_background->setFrameShape(QFrame::NoFrame);
    m_background->setBackground(Qt::NoBrush);
    m_mdi = m_background;
    setCentralWidget(m_mdi);

    buildMenus();
    buildToolBar();
    buildNavigation();
    buildStatusBar();
    buildShortcuts();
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
    static Hooks all;
    return all;
}

void TForm_Main::SetBackupFileChooser(std::function<QString(QWidget *, const QString &)> chooser)
{
    backupFileChooser() = std::move(chooser);
}

QAction *TForm_Main::action(const QString &objectName) const
{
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
    m_mdi->setActiveSubWindow(sub);
    return sub;
}

QAction *TForm_Main::addItem(QMenu *menu, const QString &objectName, const QString &text, int permission,
                             const std::function<void()> &handler)
{
    auto *item = new QAction(text, this);
    item->setObjectName(objectName);
    connect(item, &QAction::triggered, this, handler);
    menu->addAction(item);
    if (permission >= 0)
        m_permissionOf.insert(item, permission);
    return item;
}

void TForm_Main::buildMenus()
{
    auto addMenu = [this](const QString &objectName, const QString &title) {
        QMenu *menu = menuBar()->addMenu(title);
        menu->setObjectName(objectName);
        return menu;
    };

    QMenu *system = addMenu(QStringLiteral("Menu_System"), QStringLiteral("系统[&S]"));
    addItem(system, QStringLiteral("MenuItem_ReLogin"), QStringLiteral("重新登录"), -1, [] { RequestProgramRestart(); });
    addItem(system, QStringLiteral("MenuItem_Lock"), QStringLiteral("暂时离开"), -1, [this] { LockScreen(this); });
    system->addSeparator();
    addItem(system, QStringLiteral("MenuItem_Backup"), QStringLiteral("备份数据"), 71, [this] { BackupDatabase(); });
    system->addSeparator();
    addItem(system, QStringLiteral("MenuItem_Quit"), QStringLiteral("退出"), -1, [this] { close(); });

    addMenu(QStringLiteral("Menu_ImportExport"), QStringLiteral("导入导出[&D]"));

    QMenu *basic = addMenu(QStringLiteral("Menu_BasicInfo"), QStringLiteral("基本信息[&B]"));
    addItem(basic, QStringLiteral("MenuItem_ChangePwd"), QStringLiteral("修改密码"), -1, [this] {
        TForm_ChangePwd dialog(this);
        dialog.exec();
    });

    QMenu *shop = addMenu(QStringLiteral("Menu_Shop"), QStringLiteral("店铺管理[&M]"));
    addItem(shop, QStringLiteral("MenuItem_UserManager"), QStringLiteral("用户管理"), 3, [this] {
        TForm_UserManager dialog(this);
        dialog.exec();
    });
    QMenu *query = shop->addMenu(QStringLiteral("查询统计"));
    query->setObjectName(QStringLiteral("Menu_Query"));

    addMenu(QStringLiteral("Menu_Member"), QStringLiteral("会员管理[&V]"));
    addMenu(QStringLiteral("Menu_Network"), QStringLiteral("网络设置[&N]"));

    QMenu *tools = addMenu(QStringLiteral("Menu_Tools"), QStringLiteral("工具[&T]"));
    addItem(tools, QStringLiteral("MenuItem_Notepad"), QStringLiteral("打开记事本"), -1, [this] {
        runExternal(QStringLiteral("NotepadCommand"),
                    {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("mousepad"),
                     QStringLiteral("kwrite"), QStringLiteral("xed"), QStringLiteral("pluma"), QStringLiteral("leafpad")});
    });
    addItem(tools, QStringLiteral("MenuItem_Calculator"), QStringLiteral("打开计算器"), -1, [this] {
        runExternal(QStringLiteral("CalculatorCommand"),
                    {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                     QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")});
    });
    tools->addSeparator();
    addItem(tools, QStringLiteral("MenuItem_Compact"), QStringLiteral("压缩与修复数据库"), -1,
            [this] { compactDatabase(); });

    QMenu *windows = addMenu(QStringLiteral("Menu_Window"), QStringLiteral("窗口[&W]"));
    addItem(windows, QStringLiteral("MenuItem_MinimizeAll"), QStringLiteral("最小化全部"), -1, [this] {
        const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            (*it)->showMinimized();
    });
    addItem(windows, QStringLiteral("MenuItem_MaximizeAll"), QStringLiteral("最大化全部"), -1, [this] {
        const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            (*it)->showMaximized();
    });
    addItem(windows, QStringLiteral("MenuItem_CloseAll"), QStringLiteral("关闭全部"), -1, [this] {
        const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            (*it)->close();
    });

    QMenu *help = addMenu(QStringLiteral("Menu_Help"), QStringLiteral("使用说明[&A]"));
    addItem(help, QStringLiteral("MenuItem_Website"), QStringLiteral("官方网站"), -1, [] {
        const QString site = MyDataModule()->GetConfigStr(QStringLiteral("OfficialSite"), QString(), 1);
        if (!site.isEmpty())
            QDesktopServices::openUrl(QUrl(site));
    });
    addItem(help, QStringLiteral("MenuItem_HelpFile"), QStringLiteral("详细说明"), -1, [this] { openHelpFile(); });
    help->addSeparator();
    addItem(help, QStringLiteral("MenuItem_About"), QStringLiteral("关于本软件"), -1, [this] {
        TForm_About about(this);
        about.exec();
    });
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
        if (permission >= 0)
            m_permissionOf.insert(button, permission);
        return button;
    };
    QAction *show = addButton(QStringLiteral("ToolButton_Show"), QStringLiteral("显示导航"),
                              QStyle::SP_FileDialogListView, -1, [] {});
    show->setCheckable(true);
    show->setChecked(true);
    connect(show, &QAction::toggled, this, [this](bool on) {
        if (RzPanel_left)
            RzPanel_left->setVisible(on);
    });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_POS"), QStringLiteral("销售收银"), QStyle::SP_DialogApplyButton, 69,
              [this] { TillEntryCheck(); });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_ShangPinManager"), QStringLiteral("商品管理"), QStyle::SP_DirIcon, 31, [this] {
        if (hooks().openGoodsList)
            hooks().openGoodsList(this);
    });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_SellQuery"), QStringLiteral("销售查询统计"),
              QStyle::SP_FileDialogContentsView, 10, [this] {
                  if (hooks().openSalesQuery)
                      hooks().openSalesQuery(this);
              });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_HuiYuanManager"), QStringLiteral("会员管理"), QStyle::SP_DirHomeIcon, 72,
              [this] {
                  if (hooks().memberButton)
                      hooks().memberButton(this);
              });
    ToolBar_Main->addSeparator();
    addButton(QStringLiteral("ToolButton_Quit"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton, -1,
              [this] { close(); });
}

void TForm_Main::buildNavigation()
{
    RzPanel_left = new QWidget(this);
    RzPanel_left->setObjectName(QStringLiteral("RzPanel_left"));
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

    auto addGroup = [this](const QString &objectName, const QString &title,
                           const QList<std::pair<QString, std::function<void()>>> &items) {
        auto *page = new QWidget;
        page->setObjectName(objectName);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(4, 6, 4, 6);
        pageLayout->setSpacing(2);
        for (const auto &[text, handler] : items) {
            auto *button = new QPushButton(text, page);
            button->setObjectName(QStringLiteral("Nav_") + text);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, handler);
            pageLayout->addWidget(button);
        }
        pageLayout->addStretch();
        RzGroupBar_Left->addItem(page, title);
    };
    addGroup(QStringLiteral("Group_ChangYongYeWu"), QStringLiteral("常用业务"),
             {{QStringLiteral("配置列表"), [this] { configureFocusedList(); }}});
    addGroup(QStringLiteral("Group_ChangYongGongJu"), QStringLiteral("常用工具"), {});
    addGroup(QStringLiteral("Group_FuZhuGongJu"), QStringLiteral("辅助工具"),
             {{QStringLiteral("计算器"), [this] { action(QStringLiteral("MenuItem_Calculator"))->trigger(); }},
              {QStringLiteral("记事本"), [this] { action(QStringLiteral("MenuItem_Notepad"))->trigger(); }},
              {QStringLiteral("使用说明"), [this] { openHelpFile(); }}});

    auto *dockHost = new QToolBar(QStringLiteral("导航"), this);
    dockHost->setObjectName(QStringLiteral("ToolBar_Navigation"));
    dockHost->setMovable(false);
    dockHost->addWidget(RzPanel_left);
    addToolBar(Qt::LeftToolBarArea, dockHost);
    connect(RzPanel_left, &QObject::destroyed, dockHost, [] {});
    // The navigation's own tool bar follows the panel's visibility.
    RzPanel_left->installEventFilter(this);
}

void TForm_Main::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar_Main"));
    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(bar);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel_%1").arg(i));
        m_statusPanels[i]->setContentsMargins(6, 0, 6, 0);
        m_statusPanels[i]->installEventFilter(this);
    }
    m_statusPanels[0]->setMinimumWidth(260);
    m_statusPanels[1]->setMinimumWidth(160);
    bar->addWidget(m_statusPanels[0]);
    bar->addWidget(m_statusPanels[1]);
    bar->addWidget(m_statusPanels[2], 1);   // panel 2 takes the remaining width
}

void TForm_Main::buildShortcuts()
{
    auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &handler) {
        auto *sc = new QShortcut(keys, this);
        sc->setContext(Qt::ApplicationShortcut);
        connect(sc, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F5), [this] { TillEntryCheck(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F6), [this] {
        if (hooks().openGoodsList)
            hooks().openGoodsList(this);
    });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F7), [this] {
        if (hooks().openSalesQuery)
            hooks().openSalesQuery(this);
    });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F8), [this] {
        if (hooks().memberButton)
            hooks().memberButton(this);
    });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Escape), [this] { close(); });
    auto *drawer = new QShortcut(QKeySequence(Qt::Key_F5), this);
    drawer->setContext(Qt::WindowShortcut);
    connect(drawer, &QShortcut::activated, this, [this] {
        if (hooks().openCashDrawer)
            hooks().openCashDrawer(this);
    });
}

void TForm_Main::applyPermissions()
{
    for (auto it = m_permissionOf.cbegin(); it != m_permissionOf.cend(); ++it)
        it.key()->setVisible(HasPermission(it.value()));
    // Tool buttons whose windows are not part of this installation stay hidden.
    const std::pair<const char *, bool> wired[] = {
        {"ToolButton_POS", bool(hooks().openTill)},
        {"ToolButton_ShangPinManager", bool(hooks().openGoodsList)},
        {"ToolButton_SellQuery", bool(hooks().openSalesQuery)},
        {"ToolButton_HuiYuanManager", bool(hooks().memberButton)},
    };
    for (const auto &[name, available] : wired) {
        if (QAction *button = action(QLatin1String(name)); button && !available)
            button->setVisible(false);
    }
    tidySeparators(ToolBar_Main->actions());
    // Menus without any visible item are not shown.
    const QList<QMenu *> menus = findChildren<QMenu *>();
    for (QMenu *menu : menus) {
        bool any = false;
        for (QAction *item : menu->actions())
            any = any || (item->isVisible() && !item->isSeparator() && (!item->menu() || !item->menu()->isEmpty()));
        menu->menuAction()->setVisible(any);
        tidySeparators(menu->actions());
    }
}

void TForm_Main::applyEdition()
{
    const bool chain = MyDataModule()->GetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("单机版"), 1)
                       == QLatin1String("连锁版");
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
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    TMyDataModule *dm = MyDataModule();
    try {
        const QString title = dm->GetConfigStr(QStringLiteral("LabeledEdit_Title"), App().SystemTitle, 1);
        setWindowTitle(title);
        QApplication::setApplicationDisplayName(QString());
        m_statusPanels[2]->clear();
        if (QAction *clear = action(QStringLiteral("MenuItem_ClearTestData")))
            clear->setVisible(!dm->GetConfigBool(QStringLiteral("HasClear"), false, 0));
        m_statusPanels[0]->setText(App().SystemTitle + QLatin1String(SchemaVersionText));
        m_statusPanels[1]->setText(QStringLiteral("当前用户：") + App().CurrentUser.UserName);
        applyPermissions();
        loadBackground();
        applyEdition();
        if (dm->GetConfigBool(QStringLiteral("CheckBox_AutoOpenShangPinManager"), false, 0) && hooks().openGoodsList)
            hooks().openGoodsList(this);
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
    }
}

void TForm_Main::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activatedOnce) {
        m_activatedOnce = true;
        if (hooks().dailyReminder)
            QMetaObject::invokeMethod(this, [this] { hooks().dailyReminder(this); }, Qt::QueuedConnection);
    }
}

bool TForm_Main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusPanels[2] && event->type() == QEvent::MouseButtonDblClick) {
        QApplication::clipboard()->setText(m_statusPanels[2]->text());
        return true;
    }
    if (watched == RzPanel_left && (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        if (auto *host = findChild<QToolBar *>(QStringLiteral("ToolBar_Navigation")))
            host->setVisible(event->type() == QEvent::Show);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm_Main::TillEntryCheck()
{
    try {
        switch (CheckTillEntry(App().CurrentUser.UserID)) {
        case TillEntry::OpenShiftFirst:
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
    const QString file = chooseBackupFile(this, ProposedBackupFileName(Clock::now()));
    if (file.isEmpty())
        return false;
    if (QFileInfo::exists(file) && AskMsg(QStringLiteral("该文件已经存在是否要覆盖？"), 1, 1) != 6)
        return false;
    return BackupDatabaseTo(file);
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
    if (QFileInfo::exists(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TForm_Main::compactDatabase()
{
    // Every list window works on the database: they are closed first.
    m_mdi->closeAllSubWindows();
    int result = 0;
    try {
        result = MyDataModule()->CompactAndRepair(App().DatabasePath);
    } catch (const std::exception &error) {
        qWarning("compaction: %s", error.what());
    }
    ShowMsg(result == 1 ? QStringLiteral("数据库压缩修复完成！") : QStringLiteral("数据库压缩修复失败！"));
}

void TForm_Main::configureFocusedList()
{
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    if (!active) {
        ShowMsg(QStringLiteral("没有可配置的列表。"));
        return;
    }
    // The list the user clicked last in that window (the grid or its viewport has the focus).
    DataGrid *grid = nullptr;
    for (QWidget *w = active->widget()->focusWidget(); w && !grid; w = w->parentWidget())
        grid = qobject_cast<DataGrid *>(w);
    if (!grid) {
        ShowMsg(QStringLiteral("请【先点击一下】要配置的列表然后再配置。"));
        return;
    }
    ConfigureGridColumns(active->widget()->objectName() + QLatin1Char('_') + grid->objectName(), grid, this);
    if (!HasPermission(43)) {
        for (const char *field : {"ChengBenJia", "KuCunChengBen"}) {
            const int column = grid->columnOfField(QLatin1String(field));
            if (column >= 0)
                grid->setColumnVisible(column, false);
        }
    }
}

// ---- help and about ------------------------------------------------------------------

TForm_Help::TForm_Help(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_Help"));
    setWindowTitle(QStringLiteral("系统快捷键"));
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
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn_OK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addSpacing(12);
    layout->addWidget(ok, 0, Qt::AlignRight);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}
