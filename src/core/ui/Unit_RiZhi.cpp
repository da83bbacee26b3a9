#include "Unit_RiZhi.h"

#include "DataGrid.h"
#include "Database.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "OperationLog.h"
#include "TimeRangeBox.h"
#include "Users.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString PanelWidthKey = QStringLiteral("Form_RiZhi_PageControl_RiZhi");

} // namespace

TForm_RiZhi::TForm_RiZhi(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_RiZhi"));
    setWindowTitle(QStringLiteral("操作日志"));
    buildUi();
    registerGrid(DBGridEh_TuiHuo);
    if (QAction *clear = findChild<QAction *>(QStringLiteral("ToolButton_Clear")))
        clear->setVisible(HasPermission(OperationLog::ClearPermission));
    run([this] {
        const int width = MyDataModule()->GetConfigInt(PanelWidthKey, 249, 0);
        m_splitter->setSizes({width > 0 ? width : 249, 1000});
        BitBtn_QueryClick();
    });
}

TForm_RiZhi::~TForm_RiZhi()
{
    try {
        if (TMyDataModule *dm = MyDataModule(); dm && !m_splitter->sizes().isEmpty())
            dm->SetConfigInt(PanelWidthKey, m_splitter->sizes().constFirst(), 0);
    } catch (const DbError &error) {
        LogError("operation log sizes", error.text());
    }
}

void TForm_RiZhi::run(const std::function<void()> &step)
{
    try {
        step();
    } catch (const DbError &error) {
        LogError("operation log", error.text());
        ShowMsg(error.text());
    }
}

void TForm_RiZhi::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_RiZhi"));
    addToolButton(toolBar, "ToolButton_Clear", QStringLiteral("清空"), QStyle::SP_DialogResetButton,
                  [this] { run([this] { ToolButton_ClearClick(); }); });
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { run([this] { ToolButton_RefreshClick(); }); });
    toolBar->addSeparator();
    addExitButton(toolBar)->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    PageControl_RiZhi = new QTabWidget(this);
    PageControl_RiZhi->setObjectName(QStringLiteral("PageControl_RiZhi"));
    auto *page = new QWidget(PageControl_RiZhi);
    GroupBox_Time = new TimeRangeBox(QStringLiteral("按时间查询"), DefaultRangeStart(), DefaultRangeEnd(), page);
    Edit_KeyWord = new QLineEdit(page);
    Edit_KeyWord->setObjectName(QStringLiteral("Edit_KeyWord"));
    connect(GroupBox_Time, &TimeRangeBox::queryClicked, this, [this] { run([this] { BitBtn_QueryClick(); }); });
    connect(Edit_KeyWord, &QLineEdit::returnPressed, this, [this] { run([this] { BitBtn_QueryClick(); }); });
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(GroupBox_Time);
    pageLayout->addWidget(new QLabel(QStringLiteral("关键字："), page));
    pageLayout->addWidget(Edit_KeyWord);
    pageLayout->addStretch();
    PageControl_RiZhi->addTab(page, QStringLiteral("日志查询"));

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_TuiHuo = new DataGrid(QStringLiteral("DBGridEh_TuiHuo"), this);
    DBGridEh_TuiHuo->setAlternatingRowColors(true);
    DBGridEh_TuiHuo->setColumns({
        DataGridColumn(QStringLiteral("MiaoShu"), QStringLiteral("操作描述"), 520)
            .withFooter(Footer::Count, QStringLiteral("累计：0条")),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("操作时间"), 150, Format::DateTime),
    });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_RiZhi"));
    m_splitter->addWidget(PageControl_RiZhi);
    m_splitter->addWidget(DBGridEh_TuiHuo);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
}

void TForm_RiZhi::BitBtn_QueryClick()
{
    const SqlStatement statement =
        OperationLog::List(GroupBox_Time->range(), GroupBox_Time->start(), GroupBox_Time->end(), Edit_KeyWord->text());
    DBGridEh_TuiHuo->open(statement.sql, statement.params);
}

void TForm_RiZhi::ToolButton_RefreshClick()
{
    DBGridEh_TuiHuo->reopen();
}

void TForm_RiZhi::ToolButton_ClearClick()
{
    if (!HasPermission(OperationLog::ClearPermission) || DBGridEh_TuiHuo->rowCount() == 0)
        return;
    if (AskMsg(QStringLiteral("确定要清除这些记录？"), 1, 1) != 6)
        return;
    QList<qint64> ids;
    for (int row = 0; row < DBGridEh_TuiHuo->rowCount(); ++row)
        ids << DBGridEh_TuiHuo->value(row, QStringLiteral("ID")).toLongLong();
    if (OperationLog::Clear(ids))
        DBGridEh_TuiHuo->reopen();
}
