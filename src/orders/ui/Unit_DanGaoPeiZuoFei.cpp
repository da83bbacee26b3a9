/*
 * Writes off part of one cake base's stock. The constructor takes the row's size, flavour, stock
 * and ID; OK checks the typed quantity against that stock, asks for confirmation and calls
 * CakeBases::Void. Only a write-off that went through closes the dialog with ResultOK; a refusal
 * or a database error leaves it open.
 */
#include "Unit_DanGaoPeiZuoFei.h"

#include "AmountKeyFilter.h"
#include "CakeBases.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_DanGaoPeiZuoFei::TForm_DanGaoPeiZuoFei(const QString &chiCun, const QString &kouWei, const QString &kuCun,
                                             const QString &id, QWidget *owner)
    : TForm_DialogTemplate(owner), m_chiCun(chiCun), m_kouWei(kouWei), m_kuCun(kuCun.toInt()), m_id(id.toLongLong())
{
    setObjectName(QStringLiteral("Form_DanGaoPeiZuoFei"));
    setWindowTitle(chiCun + QStringLiteral(",") + kouWei);
    LabeledEdit_ShuLiang = new QLineEdit(QStringLiteral("1"), this);
    LabeledEdit_ShuLiang->setObjectName(QStringLiteral("LabeledEdit_ShuLiang"));
    // Starts at 1 with the text selected, so typing a number replaces it.
    LabeledEdit_ShuLiang->selectAll();
    AmountKeyFilter::install(LabeledEdit_ShuLiang);
    LabeledEdit_BeiZhu = new QLineEdit(this);
    LabeledEdit_BeiZhu->setObjectName(QStringLiteral("LabeledEdit_BeiZhu"));
    LabeledEdit_BeiZhu->setMaxLength(200);
    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogOkButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_DanGaoPeiZuoFei::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("数量："), LabeledEdit_ShuLiang);
    form->addRow(QStringLiteral("备注："), LabeledEdit_BeiZhu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addLayout(form);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));
    resize(320, 160);
}

void TForm_DanGaoPeiZuoFei::BitBtn_OKClick()
{
    // Checks the untrimmed text against the stock passed in; Void below gets the trimmed text
    // converted to an integer.
    const QString refusal = CakeBases::CheckVoid(LabeledEdit_ShuLiang->text(), m_kuCun);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal);
        return;
    }
    if (AskMsg(QStringLiteral("确定要作废该蛋糕胚？"), 1, 1) == 7)
        return;
    try {
        const QString failed = CakeBases::Void(m_id, m_chiCun, m_kouWei, LabeledEdit_ShuLiang->text().trimmed().toInt(),
                                               LabeledEdit_BeiZhu->text());
        // A non-empty reply means nothing was written off, and the dialog stays open.
        if (!failed.isEmpty()) {
            ShowMsg(failed);
            return;
        }
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "writing a cake base off:" << error.text();
        ShowMsg(error.text());
        return;
    }
    // Reached only after Void returned no failure text.
    done(ResultOK);
}
