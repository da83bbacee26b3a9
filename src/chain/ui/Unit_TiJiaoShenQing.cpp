/*
 * Registers this shop at head office or changes its registered details. On first show, a non-blank
 * store number switches the title to editing and reads the details from head office into the form.
 * Submit checks the form with Registration::Check. With a store number it updates head office and
 * the locally recorded name, then closes. Without one it registers a new store, keeps the new
 * row's id and records number and name locally while staying open. Head-office work goes through
 * callHeadOffice, after callers require a PostgreSQL session connection.
 */
#include "Unit_TiJiaoShenQing.h"

#include "AppGlobals.h"
#include "HeadOfficeLink.h"
#include "Logging.h"
#include "Messages.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The head office the connection test opened; empty driver when it has not.
Db::ConnectionSpec headOffice()
{
    // Read anew on each call rather than held by the dialog.
    return HeadOfficeLink::SessionSpec();
}

// Runs a head-office call with the buttons off and the wait cursor on.
QString callHeadOffice(QWidget *busy, const std::function<void(const QSqlDatabase &)> &work)
{
    // The given widget is disabled for the whole call so no second click starts another, and the
    // cursor is restored before it is enabled again; a failure is logged and returned, and callers
    // treat an empty result as success.
    busy->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString failure = HeadOfficeLink::RunOffThread(headOffice(), work);
    QApplication::restoreOverrideCursor();
    busy->setEnabled(true);
    if (!failure.isEmpty())
        qCWarning(lcChain).noquote() << "store registration:" << failure;
    return failure;
}

} // namespace

TForm_TiJiaoShenQing::TForm_TiJiaoShenQing(QWidget *owner) : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_TiJiaoShenQing"));
    setWindowTitle(QStringLiteral("提交申请"));

    // Makes each line edit with its object name and a 260-pixel minimum width; the lengths are set
    // per field below.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(260);
        return e;
    };
    Edit_DianPuName = edit("Edit_DianPuName");
    Edit_DianPuName->setMaxLength(100);
    Edit_DianZhangName = edit("Edit_DianZhangName");
    Edit_DianZhangName->setMaxLength(50);
    Edit_Addr = edit("Edit_Addr");
    Edit_Addr->setMaxLength(200);
    Edit_DianLiDianHua = edit("Edit_DianLiDianHua");
    Edit_DianLiDianHua->setMaxLength(50);
    Edit_DianZhangDianHua = edit("Edit_DianZhangDianHua");
    Edit_DianZhangDianHua->setMaxLength(50);
    Memo_BeiZhu = new QPlainTextEdit(this);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    Memo_BeiZhu->setFixedHeight(70);

    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("店铺名称："), Edit_DianPuName);
    form->addRow(QStringLiteral("店长姓名："), Edit_DianZhangName);
    form->addRow(QStringLiteral("店铺地址："), Edit_Addr);
    form->addRow(QStringLiteral("店里电话："), Edit_DianLiDianHua);
    form->addRow(QStringLiteral("店长电话："), Edit_DianZhangDianHua);
    form->addRow(QStringLiteral("备注："), Memo_BeiZhu);
    auto *tabs = new QTabWidget(this);
    tabs->addTab(page, QStringLiteral("基本信息"));

    BitBtn_Submit = dialogButton("BitBtn_Submit", QStringLiteral("提交"), QStyle::SP_DialogApplyButton);
    BitBtn_Clear = dialogButton("BitBtn_Clear", QStringLiteral("重填"), QStyle::SP_DialogResetButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(tabs);
    layout->addLayout(buttonRow({BitBtn_Submit, BitBtn_Clear}));

    connect(BitBtn_Submit, &QPushButton::clicked, this, &TForm_TiJiaoShenQing::BitBtn_SubmitClick);
    connect(BitBtn_Clear, &QPushButton::clicked, this, &TForm_TiJiaoShenQing::BitBtn_ClearClick);
}

void TForm_TiJiaoShenQing::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    // Runs on the first show only; a blank store number keeps the registration title and an empty
    // form.
    if (!App().StoreNumber.trimmed().isEmpty()) {
        setWindowTitle(QStringLiteral("修改信息"));
        loadDetails();
    }
    Edit_DianPuName->setFocus();
}

void TForm_TiJiaoShenQing::loadDetails()
{
    // Without a PostgreSQL session, or when the call fails, the same message is shown and the form
    // stays empty.
    if (headOffice().driver != QLatin1String("QPSQL")) {
        ShowMsg(QStringLiteral("获取信息失败！"));
        return;
    }
    const QString storeNumber = App().StoreNumber;
    Registration::StoreDetails read;
    if (!callHeadOffice(this, [&](const QSqlDatabase &head) { read = Registration::Read(head, storeNumber); }).isEmpty()) {
        ShowMsg(QStringLiteral("获取信息失败！"));
        return;
    }
    // An id of 0 leaves the form empty and m_rowId at 0.
    if (read.id == 0)
        return;
    m_rowId = read.id;
    Edit_DianPuName->setText(read.name);
    Edit_DianZhangName->setText(read.manager);
    Edit_Addr->setText(read.address);
    Edit_DianLiDianHua->setText(read.shopPhone);
    Edit_DianZhangDianHua->setText(read.managerPhone);
    Memo_BeiZhu->setPlainText(read.note);
}

Registration::StoreDetails TForm_TiJiaoShenQing::details() const
{
    // The line edits are trimmed, the note is taken as typed, and the id is the one read at open
    // or set by a registration.
    Registration::StoreDetails d;
    d.id = m_rowId;
    d.name = Edit_DianPuName->text().trimmed();
    d.manager = Edit_DianZhangName->text().trimmed();
    d.address = Edit_Addr->text().trimmed();
    d.shopPhone = Edit_DianLiDianHua->text().trimmed();
    d.managerPhone = Edit_DianZhangDianHua->text().trimmed();
    d.note = Memo_BeiZhu->toPlainText();
    return d;
}

void TForm_TiJiaoShenQing::BitBtn_SubmitClick()
{
    const Registration::StoreDetails d = details();
    const Registration::Refusal refusal = Registration::Check(d);
    // A refusal moves focus to the field it names; Field::None shows the message only.
    if (!refusal.message.isEmpty()) {
        ShowMsg(refusal.message);
        switch (refusal.field) {
        case Registration::Field::Name: Edit_DianPuName->setFocus(); break;
        case Registration::Field::Manager: Edit_DianZhangName->setFocus(); break;
        case Registration::Field::Address: Edit_Addr->setFocus(); break;
        case Registration::Field::None: break;
        }
        return;
    }
    // Without the connection test's head office nothing happens.
    if (headOffice().driver != QLatin1String("QPSQL"))
        return;

    const QString storeNumber = App().StoreNumber.trimmed();
    if (!storeNumber.isEmpty()) {
        // A head-office failure shows the message and the dialog stays; only after head office
        // accepted is the name recorded locally, and a local failure also keeps the dialog open.
        if (!callHeadOffice(this, [&](const QSqlDatabase &head) { Registration::Update(head, storeNumber, d); }).isEmpty()) {
            ShowMsg(QStringLiteral("信息修改失败，请测试数据库链接是否正常！"));
            return;
        }
        try {
            Registration::RecordNameLocally(d.name, Db::connection());
        } catch (const DbError &error) {
            ShowMsgIcon(error.text(), 2);
            return;
        }
        ShowMsg(QStringLiteral("信息修改成功！"));
        done(ResultOK);
        return;
    }

    QString newNumber;
    // The new number and m_rowId are written by the worker through reference capture and read here
    // only after the call returned.
    if (!callHeadOffice(this, [&](const QSqlDatabase &head) {
            newNumber = Registration::Register(head, d);
            // The dialog stays open: a second "提交" changes the new row.
            m_rowId = Registration::Read(head, newNumber).id;
        }).isEmpty()) {
        ShowMsg(QStringLiteral("申请提交失败，请测试数据库链接是否正常！"));
        return;
    }
    try {
        Registration::RecordLocally(newNumber, d.name, Db::connection());
    } catch (const DbError &error) {
        // Head office has the store; the number is shown so it can be entered again.
        ShowMsgIcon(error.text() + QStringLiteral("\n") + newNumber, 2);
        return;
    }
    // Success leaves the dialog open with the form filled.
    ShowMsg(QStringLiteral("申请提交成功!"));
}

void TForm_TiJiaoShenQing::BitBtn_ClearClick()
{
    // Clearing keeps m_rowId, so a later submit still carries the id read or registered before.
    for (QLineEdit *e : {Edit_DianPuName, Edit_DianZhangName, Edit_Addr, Edit_DianLiDianHua, Edit_DianZhangDianHua})
        e->clear();
    Memo_BeiZhu->clear();
    Edit_DianPuName->setFocus();
}
