/*
 * Lets the user issue one batch of vouchers after another from a single dialog, checking the input
 * and writing it through the Vouchers functions. The constructor fills defaults: the batch box
 * gets today's date, the format box gets the stored or default format, the start number gets 1 and
 * the expiry gets today at midnight. BitBtn_AddClick first runs Vouchers::checkBatch, then asks
 * before adding to an existing batch. It writes small batches directly and large ones on a worker
 * with a progress dialog. After a success it moves the start number on and stores the format for
 * next time.
 */
#include "Unit_DaiJinQuanEdit.h"

#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "Vouchers.h"
#include "WorkerProgress.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Config key under which the last format that produced a batch is kept, read by the constructor
// and written after each successful batch.
const QString FormatKey = QStringLiteral("Form_DaiJinQuanEdit_LabeledEdit_GeShi");
// Batches up to this many vouchers are written at once on the window's thread.
constexpr int OnTheWindowThread = 200;

} // namespace

TForm_DaiJinQuanEdit::TForm_DaiJinQuanEdit(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_DaiJinQuanEdit"));
    setWindowTitle(QStringLiteral("批量添加代金券"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    // Every line edit gets the same width and an 18-character limit, and is routed through
    // eventFilter so that only digits can be typed into it.
    const auto box = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMinimumWidth(180);
        edit->setMaxLength(18);
        edit->installEventFilter(this);
        return edit;
    };
    LabeledEdit_PiHao = box("LabeledEdit_PiHao");
    LabeledEdit_GeShi = box("LabeledEdit_GeShi");
    LabeledEdit_StartBianHao = box("LabeledEdit_StartBianHao");
    LabeledEdit_ShuLiang = box("LabeledEdit_ShuLiang");
    LabeledEdit_JinE = box("LabeledEdit_JinE");
    DateTimePicker_EndDt = new QDateTimeEdit(this);
    DateTimePicker_EndDt->setObjectName(QStringLiteral("DateTimePicker_EndDt"));
    DateTimePicker_EndDt->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    DateTimePicker_EndDt->setCalendarPopup(true);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("批号："), LabeledEdit_PiHao);
    form->addRow(QStringLiteral("编号格式："), LabeledEdit_GeShi);
    form->addRow(QStringLiteral("起始编号："), LabeledEdit_StartBianHao);
    form->addRow(QStringLiteral("数量："), LabeledEdit_ShuLiang);
    form->addRow(QStringLiteral("金额："), LabeledEdit_JinE);
    form->addRow(QStringLiteral("到期时间："), DateTimePicker_EndDt);

    BitBtn_Add = dialogButton("BitBtn_Add", QStringLiteral("添加"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    layout->addLayout(form);
    layout->addLayout(buttonRow({BitBtn_Add, BitBtn_Close}));
    resize(340, 300);

    LabeledEdit_PiHao->setText(Clock::today().toString(QStringLiteral("yyyyMMdd")));
    QString format = QString::fromLatin1(Vouchers::DefaultFormat);
    try {
        // If the read throws, the format stays the built-in default and the dialog still opens.
        format = MyDataModule()->GetConfigStr(FormatKey, format, 0);
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "voucher number format:" << error.text();
    }
    // A blank stored format would give unusable numbers, so it falls back to
    // Vouchers::DefaultFormat.
    LabeledEdit_GeShi->setText(format.trimmed().isEmpty() ? QString::fromLatin1(Vouchers::DefaultFormat) : format);
    LabeledEdit_StartBianHao->setText(QStringLiteral("1"));
    DateTimePicker_EndDt->setDateTime(QDateTime(Clock::today(), QTime(0, 0)));

    connect(BitBtn_Add, &QPushButton::clicked, this, &TForm_DaiJinQuanEdit::BitBtn_AddClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
}

void TForm_DaiJinQuanEdit::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // Runs on every show, so the batch box is focused and selected, ready to be typed over.
    LabeledEdit_PiHao->setFocus();
    LabeledEdit_PiHao->selectAll();
}

bool TForm_DaiJinQuanEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The boxes take digits, Backspace, Enter and Esc; anything else typed is dropped.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Backspace, Enter and Esc send non-printing text or none at all, so they are not treated
        // as typed and always pass.
        const bool typed = !text.isEmpty() && text.at(0).isPrint();
        bool digits = true;
        for (const QChar c : text)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // The number format also takes its pattern characters.
        if (watched == LabeledEdit_GeShi && text == QLatin1String("#"))
            digits = true;
        // Ctrl and Alt combinations pass, so shortcuts such as copy and paste still work. Any
        // other printable non-digit is swallowed, and a message is shown instead.
        if (typed && !digits && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            ShowMsg(QStringLiteral("请输入数字！"));
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}

void TForm_DaiJinQuanEdit::BitBtn_AddClick()
{
    using Box = Vouchers::BatchResult::Box;
    // Taken as raw text; checkBatch does the parsing and range checks, so the same input goes to
    // every later call.
    const Vouchers::BatchInput input{LabeledEdit_PiHao->text(),       LabeledEdit_GeShi->text(),
                                     LabeledEdit_StartBianHao->text(), LabeledEdit_ShuLiang->text(),
                                     LabeledEdit_JinE->text(),         DateTimePicker_EndDt->dateTime()};
    // Moves focus to the box that a refusal names. A refused format is first reset to the default,
    // so the user starts again from a known pattern. Box::None leaves focus where it is.
    const auto focus = [this](Box box) {
        QWidget *target = nullptr;
        switch (box) {
        case Box::PiHao: target = LabeledEdit_PiHao; break;
        case Box::GeShi:
            LabeledEdit_GeShi->setText(QString::fromLatin1(Vouchers::DefaultFormat));
            target = LabeledEdit_GeShi;
            break;
        case Box::StartBianHao: target = LabeledEdit_StartBianHao; break;
        case Box::ShuLiang: target = LabeledEdit_ShuLiang; break;
        case Box::JinE: target = LabeledEdit_JinE; break;
        case Box::GuoQiDt: target = DateTimePicker_EndDt; break;
        case Box::None: break;
        }
        if (!target)
            return;
        target->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(target))
            edit->selectAll();
    };
    Vouchers::BatchResult result = Vouchers::checkBatch(input);
    if (!result) {
        ShowMsg(result.refusal);
        focus(result.focus);
        return;
    }
    try {
        const QSqlDatabase db = Db::connection();
        // The question is asked only if the batch number is already in use. A reply of 7 stops the
        // add and puts the user back on the batch box.
        if (Vouchers::batchExists(db, input.PiHao)
            && AskMsg(QStringLiteral("这个批次已经存在是否继续添加！"), 1, 1) == 7) {
            focus(Box::PiHao);
            return;
        }
        // Taken once on the window thread, so both paths record the same issuer.
        const Vouchers::BatchIssuer issuer = Vouchers::BatchIssuer::current();
        // Here ShuLiang has already passed checkBatch, so toInt gives the real count.
        if (input.ShuLiang.trimmed().toInt() <= OnTheWindowThread) {
            result = Vouchers::createBatch(db, input, issuer, {});
        } else {
            // A large batch is written on a worker with its own connection, behind a
            // progress dialog whose "取消" stores nothing of it.
            const Db::ConnectionSpec shop = Db::localDatabaseSpec();
            WorkerProgress progress;
            RunWithProgress(this, QStringLiteral("批量添加代金券"), QStringLiteral("正在添加代金券……"), progress, [&] {
                const Db::ThreadConnection connection(shop);
                // result is assigned through the reference capture and read below, once
                // RunWithProgress returns. Each progress.report call reports done of total, and
                // its return value goes back to createBatch.
                result = Vouchers::createBatch(connection.database(), input, issuer,
                                               [&progress](int done, int total) { return progress.report(done, total); });
            });
        }
    } catch (const DbError &error) {
        // Nothing of the batch was stored.
        qCWarning(lcMembers).noquote() << "voucher batch:" << error.text();
        ShowMsg(error.text());
        return;
    }
    // createBatch can still refuse, for example on data it checks against the database, so its
    // refusal gets the same message and focus handling as checkBatch's.
    if (!result) {
        ShowMsg(result.refusal);
        focus(result.focus);
        return;
    }
    if (result.stopped) {
        ShowMsg(QStringLiteral("已取消添加，没有添加任何代金券。"));
        return;
    }
    // Numbers that already existed were skipped and not written. Each one gets its own message
    // before the summary.
    for (const QString &number : result.skipped)
        ShowMsg(QStringLiteral("编号：") + number + QStringLiteral(" 已经存在！"));
    // Moves the start number past the batch just written, so the next Add continues the sequence
    // without retyping it.
    LabeledEdit_StartBianHao->setText(QString::number(result.nextNumber));
    ShowMsg(QStringLiteral("代金券添加完毕！"));
    try {
        // The format is saved only after a batch succeeds. A failed save is logged and does not
        // undo the batch.
        MyDataModule()->SetConfigStr(FormatKey, LabeledEdit_GeShi->text().trimmed(), 0);
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "voucher number format:" << error.text();
    }
}
