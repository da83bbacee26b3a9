/*
 * Shows upload health: a grid of per-table rows from SyncHealth::Statement and a status label. The
 * label follows every AppEvents::syncStatus signal, while the grid is read only when the dialog is
 * built and when Refresh is pressed.
 */
#include "Unit_SyncHealth.h"

#include "AppEvents.h"
#include "DataGrid.h"
#include "Messages.h"
#include "SyncHealth.h"
#include "ThreadQuery.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TForm_SyncHealth::TForm_SyncHealth(QWidget *owner) : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_SyncHealth"));
    setWindowTitle(QStringLiteral("上传状态"));

    DBGridEh_Health = new DataGrid(this);
    DBGridEh_Health->setObjectName(QStringLiteral("DBGridEh_Health"));
    DBGridEh_Health->setColumns({
        DataGridColumn(QStringLiteral("TabName"), QStringLiteral("数据"), 110),
        DataGridColumn(QStringLiteral("Pending"), QStringLiteral("待上传"), 70, DataGridColumn::Format::Number)
            .withFooter(DataGridColumn::Footer::Sum, QStringLiteral("0")),
        DataGridColumn(QStringLiteral("LastSuccess"), QStringLiteral("最后上传成功"), 150),
        DataGridColumn(QStringLiteral("LastError"), QStringLiteral("最后错误"), 320),
    });
    Label_Status = new QLabel(this);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    Label_Status->setWordWrap(true);
    BitBtn_Refresh = dialogButton("BitBtn_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label_Status);
    layout->addWidget(DBGridEh_Health, 1);
    layout->addLayout(buttonRow({BitBtn_Refresh, BitBtn_Close}));
    resize(720, 420);

    connect(BitBtn_Refresh, &QPushButton::clicked, this, &TForm_SyncHealth::refresh);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    connect(AppEvents::instance(), &AppEvents::syncStatus, this, &TForm_SyncHealth::showStatus);
    refresh();
}

void TForm_SyncHealth::showStatus(const QString &status)
{
    // An empty status shows as a dash, so with no status and no retry error the label reads
    // "上传：—"; a retry error adds a second line.
    QString text = QStringLiteral("上传：") + (status.isEmpty() ? QStringLiteral("—") : status);
    const QString retryError = SyncHealth::RetryError();
    if (!retryError.isEmpty())
        text += QStringLiteral("\n最后错误：") + retryError;
    Label_Status->setText(text);
}

void TForm_SyncHealth::refresh()
{
    showStatus(SyncState::StatusText());
    // Any std::exception from building or opening the statement is shown with its what() text read
    // as UTF-8; the status label was set first, so it updates even then.
    try {
        const SqlStatement statement = SyncHealth::Statement();
        DBGridEh_Health->open(statement.sql, statement.params);
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
    }
}
