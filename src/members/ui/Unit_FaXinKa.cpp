/*
 * Issues a new member card or edits an existing member, depending on memberId: -1 means issue, and
 * any other ID means edit the member with that card. A category tree on the left sets m_category.
 * The right side holds the member fields, and MemberRecords calls run through
 * RunMemberWorkShowingFailure. Setup waits for the first showEvent, which loads the tree and the
 * saved tree width. In edit mode it also loads the card; in issue mode it clears the fields.
 * Typing a known card number and pressing Enter while issuing switches the dialog to editing that
 * member, and after a save it announces the change to the rest of the application.
 */
#include "Unit_FaXinKa.h"

#include "AmountKeyFilter.h"
#include "AppEvents.h"
#include "CardDialogParts.h"
#include "CategoryTree.h"
#include "CategoryTreeView.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "MemberRecords.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "PermissionCheck.h"
#include "Utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Config key for the category tree's width, read on first show and written by the destructor.
const QString TreeWidthKey = QStringLiteral("TreeView_FenLei_Width");
constexpr int TreeWidthDefault = 150;

// Logs a database error with a context label and shows its text to the user.
void showDbError(const char *what, const DbError &error)
{
    qCWarning(lcMembers).noquote().nospace() << what << ": " << error.text();
    ShowMsg(error.text());
}

} // namespace

// m_id and m_card hold the member being edited. showMember replaces both when a card is loaded,
// and that switches OK from issuing to updating.
TForm_FaXinKa::TForm_FaXinKa(qint64 memberId, const QString &card, QWidget *owner)
    : TForm_DialogTemplate(owner), m_id(memberId), m_card(card)
{
    setObjectName(QStringLiteral("Form_FaXinKa"));
    setWindowTitle(QStringLiteral("发新卡"));

    TreeView_FenLei = new QTreeWidget(this);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    TreeView_FenLei->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every change of current item rewrites m_category. loadTree blocks signals, so rebuilding the
    // tree does not clear the category.
    connect(TreeView_FenLei, &QTreeWidget::currentItemChanged, this, [this] { ChooseCategory(); });

    const auto makeEdit = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMinimumWidth(150);
        return edit;
    };
    LabeledEdit_KaHao = makeEdit("LabeledEdit_KaHao");
    LabeledEdit_Name = makeEdit("LabeledEdit_Name");
    LabeledEdit_Pwd = makeEdit("LabeledEdit_Pwd");
    LabeledEdit_Pwd->setEchoMode(QLineEdit::Password);
    LabeledEdit_JiFen = makeEdit("LabeledEdit_JiFen");
    LabeledEdit_ChuZhi = makeEdit("LabeledEdit_ChuZhi");
    LabeledEdit_PID = makeEdit("LabeledEdit_PID");
    LabeledEdit_Phone = makeEdit("LabeledEdit_Phone");
    LabeledEdit_Mobile = makeEdit("LabeledEdit_Mobile");
    // The amount key filter is installed on the points, stored-value and password boxes, so they
    // take the input it allows.
    for (QLineEdit *number : {LabeledEdit_JiFen, LabeledEdit_ChuZhi, LabeledEdit_Pwd})
        AmountKeyFilter::install(number);
    // The stored-value box only shows the member's balance, and the category box only shows the
    // tree choice. Both are read-only, unfocusable and given the button colour, so they look
    // disabled.
    for (QLineEdit *shown : {LabeledEdit_ChuZhi, LabeledEdit_PID}) {
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
        QPalette grey = shown->palette();
        grey.setColor(QPalette::Base, palette().color(QPalette::Button));
        shown->setPalette(grey);
    }
    BitBtn_HuanXinKa = dialogButton("BitBtn_HuanXinKa", QStringLiteral("换新卡"), QStyle::SP_BrowserReload);
    BitBtn_ChangePwd = dialogButton("BitBtn_ChangePwd", QStringLiteral("修改密码"), QStyle::SP_DialogResetButton);
    RadioButton_Nan = new QRadioButton(QStringLiteral("男"), this);
    RadioButton_Nan->setObjectName(QStringLiteral("RadioButton_Nan"));
    RadioButton_Nv = new QRadioButton(QStringLiteral("女"), this);
    RadioButton_Nv->setObjectName(QStringLiteral("RadioButton_Nv"));
    RadioButton_Nan->setChecked(true);
    DateTimePicker_ShengRi = new QDateEdit(this);
    DateTimePicker_ShengRi->setObjectName(QStringLiteral("DateTimePicker_ShengRi"));
    DateTimePicker_ShengRi->setCalendarPopup(true);
    DateTimePicker_ShengRi->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("阳历"), QStringLiteral("农历")});
    CheckBox_TiXing = new QCheckBox(QStringLiteral("生日提醒"), this);
    CheckBox_TiXing->setObjectName(QStringLiteral("CheckBox_TiXing"));
    Memo_BeiZhu = new QPlainTextEdit(this);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    Memo_BeiZhu->setTabChangesFocus(true);
    Memo_BeiZhu->setFixedHeight(60);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int row = 0;
    const auto label = [this](const QString &text) { return new QLabel(text, this); };
    // row is captured by reference, and each call places a caption, a field and an optional third
    // widget on the next grid row.
    const auto addRow = [&](const QString &caption, QWidget *field, QWidget *extra = nullptr) {
        grid->addWidget(label(caption), row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };
    addRow(QStringLiteral("卡号："), LabeledEdit_KaHao, BitBtn_HuanXinKa);
    addRow(QStringLiteral("客户姓名："), LabeledEdit_Name);
    addRow(QStringLiteral("密码："), LabeledEdit_Pwd, BitBtn_ChangePwd);
    addRow(QStringLiteral("积分："), LabeledEdit_JiFen);
    addRow(QStringLiteral("储值："), LabeledEdit_ChuZhi);
    addRow(QStringLiteral("所属分类："), LabeledEdit_PID);
    auto *sex = new QWidget(this);
    auto *sexLayout = new QHBoxLayout(sex);
    sexLayout->setContentsMargins(0, 0, 0, 0);
    sexLayout->addWidget(RadioButton_Nan);
    sexLayout->addWidget(RadioButton_Nv);
    sexLayout->addStretch();
    addRow(QStringLiteral("性别："), sex);
    auto *birthday = new QWidget(this);
    auto *birthdayLayout = new QHBoxLayout(birthday);
    birthdayLayout->setContentsMargins(0, 0, 0, 0);
    birthdayLayout->addWidget(DateTimePicker_ShengRi, 1);
    birthdayLayout->addWidget(ComboBox1);
    addRow(QStringLiteral("生日："), birthday, CheckBox_TiXing);
    addRow(QStringLiteral("电话："), LabeledEdit_Phone);
    addRow(QStringLiteral("手机："), LabeledEdit_Mobile);
    addRow(QStringLiteral("备注："), Memo_BeiZhu);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_FaXinKa::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    connect(BitBtn_HuanXinKa, &QPushButton::clicked, this, &TForm_FaXinKa::BitBtn_HuanXinKaClick);
    connect(BitBtn_ChangePwd, &QPushButton::clicked, this, &TForm_FaXinKa::BitBtn_ChangePwdClick);

    auto *fields = new QWidget(this);
    auto *fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(10, 0, 0, 0);
    fieldsLayout->addLayout(grid);
    fieldsLayout->addStretch();
    fieldsLayout->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_FaXinKa"));
    m_splitter->addWidget(TreeView_FenLei);
    m_splitter->addWidget(fields);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->addWidget(m_splitter);
    resize(640, 520);
}

// The width is saved only if the dialog was shown. Before the first show the splitter sizes were
// never set from the config, so saving them would overwrite a good value.
TForm_FaXinKa::~TForm_FaXinKa()
{
    try {
        // MyDataModule() is checked first, because the dialog may be destroyed after the data
        // module has gone.
        if (MyDataModule() && m_shown)
            MyDataModule()->SetConfigInt(TreeWidthKey, m_splitter->sizes().constFirst(), 0);
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "card dialog tree width:" << error.text();
    }
}

void TForm_FaXinKa::loadTree()
{
    // Signals are blocked while the tree is cleared and refilled, so ChooseCategory does not run
    // on each intermediate current item and wipe m_category.
    TreeView_FenLei->blockSignals(true);
    TreeView_FenLei->clear();
    try {
        // A load failure is shown, and the tree is left empty. Signals are unblocked afterwards
        // either way.
        LoadCategoryTreeShared(QStringLiteral("0"), QStringLiteral("HuiYuanFenLei"), QStringLiteral("HuiYuan"),
                               TreeView_FenLei);
    } catch (const DbError &error) {
        showDbError("card dialog categories", error);
    }
    TreeView_FenLei->blockSignals(false);
}

void TForm_FaXinKa::showEvent(QShowEvent *event)
{
    // Setup runs once: later shows, such as after minimising, do not reload the tree or reset the
    // fields the user has typed.
    if (!m_shown) {
        m_shown = true;
        loadTree();
        int width = TreeWidthDefault;
        try {
            width = MyDataModule()->GetConfigInt(TreeWidthKey, TreeWidthDefault, 0);
        } catch (const DbError &error) {
            qCWarning(lcMembers).noquote() << "card dialog tree width:" << error.text();
        }
        // A stored width of 0 or less would collapse the tree, so it falls back to 150. The 480 is
        // the field side's initial share.
        m_splitter->setSizes({width > 0 ? width : TreeWidthDefault, 480});
        // In issue mode there is no member yet, so replacing the card or changing the password has
        // nothing to act on, and points can be typed as an opening balance.
        if (m_id == -1) {
            ResetFields();
            setPointsEditable(true);
            BitBtn_HuanXinKa->setEnabled(false);
            BitBtn_ChangePwd->setEnabled(false);
        } else {
            BitBtn_HuanXinKa->setEnabled(true);
            BitBtn_ChangePwd->setEnabled(true);
            // An existing member's points are shown but cannot be edited here.
            setPointsEditable(false);
            LoadCard(m_card);
        }
        LabeledEdit_KaHao->setFocus();
    }
    TForm_DialogTemplate::showEvent(event);
}

void TForm_FaXinKa::setPointsEditable(bool editable)
{
    LabeledEdit_JiFen->setReadOnly(!editable);
    QPalette colours = LabeledEdit_JiFen->palette();
    colours.setColor(QPalette::Base, editable ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    LabeledEdit_JiFen->setPalette(colours);
}

void TForm_FaXinKa::LoadCard(const QString &card)
{
    std::optional<MemberRecord> member;
    // A failed lookup has already been reported by the helper, so the dialog stays as it is.
    if (!RunMemberWorkShowingFailure(
            [&](const QSqlDatabase &members) { member = MemberRecords::byCard(members, card); }))
        return;
    // An unknown card loads nothing. The typed number stays, and while issuing it becomes the new
    // card's number.
    if (!member)
        return;
    // A known card turns an issue into an edit of that member, which needs the right to edit.
    if (m_id == -1 && !RequirePermission(67))
        return;
    showMember(*member);
}

void TForm_FaXinKa::showMember(const MemberRecord &member)
{
    LabeledEdit_KaHao->setText(member.CID);
    LabeledEdit_JiFen->setText(FormatNumber(member.JiFen.toDouble()));
    LabeledEdit_ChuZhi->setText(FormatNumber(member.ChuZhi.toDouble()));
    LabeledEdit_Name->setText(member.Name);
    // Any Sex value other than "男" selects the "女" button.
    if (member.Sex == QStringLiteral("男"))
        RadioButton_Nan->setChecked(true);
    else
        RadioButton_Nv->setChecked(true);
    LabeledEdit_Mobile->setText(member.Mobile);
    LabeledEdit_Phone->setText(member.Phone);
    // An invalid stored birthday leaves the date box showing its previous date, not a blank.
    if (member.HBirthday.isValid())
        DateTimePicker_ShengRi->setDate(member.HBirthday.date());
    CheckBox_TiXing->setChecked(member.TiXing == QStringLiteral("是"));
    Memo_BeiZhu->setPlainText(member.BeiZhu);
    LabeledEdit_PID->setText(member.FenLei);
    // Only "阳历" selects index 0, and any other RiLi value selects "农历".
    ComboBox1->setCurrentIndex(member.RiLi == QStringLiteral("阳历") ? 0 : 1);
    m_category = member.PID;
    // From here on, the dialog edits this member: OK updates instead of issuing, and card
    // replacement works on this ID.
    m_id = member.ID;
    m_card = member.CID;
    // Points become read-only even when this member was loaded from issue mode.
    setPointsEditable(false);
    BitBtn_HuanXinKa->setEnabled(true);
}

void TForm_FaXinKa::ChooseCategory()
{
    // Cleared first, so selecting no item or the root leaves no category to save.
    m_category.clear();
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    // The first top-level item is the tree's root and cannot be chosen as a category.
    if (!item || item == TreeView_FenLei->topLevelItem(0))
        return;
    m_category = item->data(0, CategoryRole::ID).toString();
    LabeledEdit_PID->setText(item->data(0, CategoryRole::Name).toString());
}

MemberInput TForm_FaXinKa::input() const
{
    MemberInput in;
    in.CID = LabeledEdit_KaHao->text();
    in.Name = LabeledEdit_Name->text();
    in.Sex = RadioButton_Nan->isChecked() ? QStringLiteral("男") : QStringLiteral("女");
    in.Mobile = LabeledEdit_Mobile->text();
    in.Phone = LabeledEdit_Phone->text();
    // The date is widened to a date-time at the start of that day, and the calendar choice travels
    // separately in RiLi.
    in.HBirthday = DateTimePicker_ShengRi->date().startOfDay();
    in.RiLi = ComboBox1->currentText();
    in.TiXing = CheckBox_TiXing->isChecked();
    in.BeiZhu = Memo_BeiZhu->toPlainText();
    in.JiFen = LabeledEdit_JiFen->text();
    in.Password = LabeledEdit_Pwd->text();
    // The category comes from the tree choice, not from the read-only box's text.
    in.PID = m_category;
    return in;
}

// A refusal names the box to fix by its object name, such as "LabeledEdit_Name". An empty or
// unknown name leaves focus unchanged.
void TForm_FaXinKa::focusBox(const QString &objectName)
{
    if (objectName.isEmpty())
        return;
    if (auto *box = findChild<QLineEdit *>(objectName)) {
        box->setFocus();
        box->selectAll();
    }
}

void TForm_FaXinKa::announce()
{
    // The signal is queued, so listeners run from the event loop after this handler returns, not
    // inside the save.
    QMetaObject::invokeMethod(AppEvents::instance(), &AppEvents::refreshShangPin, Qt::QueuedConnection);
}

void TForm_FaXinKa::BitBtn_OKClick()
{
    // Blank points and stored value are written as "0" first, so the input and the saved record
    // both see a number.
    if (LabeledEdit_JiFen->text().trimmed().isEmpty())
        LabeledEdit_JiFen->setText(QStringLiteral("0"));
    if (LabeledEdit_ChuZhi->text().trimmed().isEmpty())
        LabeledEdit_ChuZhi->setText(QStringLiteral("0"));
    MemberWrite result;
    // Taken before the write, so the success branch below still knows which kind of save ran.
    const bool issuing = m_id == -1;
    const MemberInput typed = input();
    if (!RunMemberWorkShowingFailure([&](const QSqlDatabase &members) {
            result = issuing ? MemberRecords::issue(members, typed) : MemberRecords::update(members, m_id, typed);
        }))
        return;
    // A refusal is a normal result and is tested before the general success check, so it always
    // reaches the user with the box to fix.
    if (!result.refusal.isEmpty()) {
        ShowMsg(result.refusal);
        focusBox(result.focus);
        return;
    }
    // A failure with no refusal text returns silently.
    if (!result)
        return;
    announce();
    // After an issue, the dialog stays open and is cleared for the next card. m_category is kept,
    // so the next card goes to the same category.
    if (issuing) {
        ShowMsg(QString::fromUtf8(IssuedText));
        ResetFields();
        LabeledEdit_KaHao->setFocus();
        return;
    }
    ShowMsg(QString::fromUtf8(UpdatedText));
    // An edit closes the dialog with ResultOK, so the caller can reload the member.
    done(ResultOK);
}

void TForm_FaXinKa::BitBtn_HuanXinKaClick()
{
    MemberWrite result;
    const QString card = LabeledEdit_KaHao->text();
    // The replacement uses the card number as typed in the card box, for the member in m_id.
    if (!RunMemberWorkShowingFailure(
            [&](const QSqlDatabase &members) { result = MemberRecords::replaceCard(members, m_id, card); }))
        return;
    if (!result) {
        ShowMsg(result.refusal);
        focusBox(result.focus);
        return;
    }
    // m_card follows the new number only after the replacement succeeds; on refusal it keeps the
    // old one.
    m_card = LabeledEdit_KaHao->text().trimmed();
    announce();
    ShowMsg(QString::fromUtf8(CardReplacedText));
}

void TForm_FaXinKa::BitBtn_ChangePwdClick()
{
    bool changed = false;
    const QString password = LabeledEdit_Pwd->text();
    const bool ran = RunMemberWorkShowingFailure(
        [&](const QSqlDatabase &members) { changed = MemberRecords::changePassword(members, m_id, password); });
    if (ran && changed)
        ShowMsg(QString::fromUtf8(PasswordChangedText));
}

void TForm_FaXinKa::ResetFields()
{
    LabeledEdit_KaHao->clear();
    // Points and stored value are reset to "0" rather than blank, matching what BitBtn_OKClick
    // writes.
    LabeledEdit_JiFen->setText(QStringLiteral("0"));
    LabeledEdit_ChuZhi->setText(QStringLiteral("0"));
    LabeledEdit_Name->clear();
    LabeledEdit_Pwd->clear();
    RadioButton_Nan->setChecked(true);
    // The birthday resets to today, because a date box cannot be empty.
    DateTimePicker_ShengRi->setDate(Clock::today());
    CheckBox_TiXing->setChecked(false);
    LabeledEdit_Mobile->clear();
    LabeledEdit_Phone->clear();
    Memo_BeiZhu->clear();
    LabeledEdit_PID->clear();
    ComboBox1->setCurrentIndex(0);
    // The chosen category stays: the next card goes to the same one.
}

bool TForm_FaXinKa::eventFilter(QObject *watched, QEvent *event)
{
    // Only the card box is handled here. Every other event, including this key press, goes to the
    // base class's filter.
    if (watched == LabeledEdit_KaHao && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter with an empty card box does not look anything up. With a number, LoadCard can
        // switch the dialog to editing that member before the key goes on.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !LabeledEdit_KaHao->text().isEmpty())
            LoadCard(LabeledEdit_KaHao->text());
        // and on to the next box, as Enter does everywhere in the dialog
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
