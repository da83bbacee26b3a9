/*
 * Dialog for one goods item's promotion: the price edit starts with the passed text and filters
 * typed keys through NumberKeyFilter, and the end picker starts at
 * GoodsCatalogue::defaultPromotionEnd(). BitBtn_OKClick passes the raw price text and the chosen
 * end to GoodsCatalogue::setPromotion and shows its message. Only a successful store ends the
 * dialog with ResultOK, while Close ends it with ResultClose and stores nothing.
 */
#include "Unit_CuXiaoInfo.h"

#include "Database.h"
#include "GoodsCatalogue.h"
#include "Messages.h"
#include "NumberKeyFilter.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TForm_CuXiaoInfo::TForm_CuXiaoInfo(qint64 goodsId, const QString &CuXiaoJia, const QString &Name,
                                   const QString &DanWei, QWidget *owner)
    : TForm_DialogTemplate(owner), m_id(goodsId)
{
    setObjectName(QStringLiteral("Form_CuXiaoInfo"));
    setWindowTitle(QStringLiteral("当前商品：") + Name);

    LabeledEdit_CuXiaoJia = new QLineEdit(CuXiaoJia, this);
    LabeledEdit_CuXiaoJia->setObjectName(QStringLiteral("LabeledEdit_CuXiaoJia"));
    LabeledEdit_CuXiaoJia->setMinimumHeight(26);
    NumberKeyFilter::install(LabeledEdit_CuXiaoJia);
    Label_DanWei = new QLabel(QStringLiteral("元/") + DanWei, this);
    Label_DanWei->setObjectName(QStringLiteral("Label_DanWei"));
    DateTimePicker_End = new QDateTimeEdit(GoodsCatalogue::defaultPromotionEnd(), this);
    DateTimePicker_End->setObjectName(QStringLiteral("DateTimePicker_End"));
    DateTimePicker_End->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    DateTimePicker_End->setCalendarPopup(true);
    DateTimePicker_End->setMinimumHeight(26);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(QStringLiteral("促销价："), this), 0, 0, Qt::AlignRight);
    grid->addWidget(LabeledEdit_CuXiaoJia, 0, 1);
    grid->addWidget(Label_DanWei, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("结束时间："), this), 1, 0, Qt::AlignRight);
    // The picker spans the price and unit columns, so both rows line up on the right.
    grid->addWidget(DateTimePicker_End, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("设置"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    QHBoxLayout *buttons = buttonRow({BitBtn_OK, BitBtn_Close});
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_CuXiaoInfo::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->addLayout(grid);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    resize(360, 160);
}

void TForm_CuXiaoInfo::BitBtn_OKClick()
{
    PromotionResult result;
    try {
        // The price goes to setPromotion as unparsed text, and its verdict comes back in result.ok
        // and result.message.
        result = GoodsCatalogue::setPromotion(m_id, LabeledEdit_CuXiaoJia->text(), DateTimePicker_End->dateTime());
    } catch (const DbError &error) {
        // On a database error the text is shown and the dialog stays open.
        ShowMsg(error.text());
        return;
    }
    // The message is shown whether the promotion was stored or refused. A refusal leaves the
    // dialog open so the price can be edited and set again.
    ShowMsg(result.message);
    if (result.ok)
        done(ResultOK);
}
