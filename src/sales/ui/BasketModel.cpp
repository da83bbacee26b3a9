/*
 * Shows the current ticket's lines as a seven-column table and sends edits back through the
 * ticket. The model keeps its own copy of the lines in m_lines: reload takes all of them from the
 * ticket, lineStored patches a single one, and an accepted setData reads them all again. Only the
 * column whose field name equals m_editable can be edited. setData passes the text to
 * CounterTicket::EditLine; when the ticket refuses, it emits refused() and leaves the row as it
 * was.
 */
#include "BasketModel.h"

#include "AppGlobals.h"
#include "Utils.h"

#include <QColor>

BasketModel::BasketModel(CounterTicket *ticket, QObject *parent)
    : QAbstractTableModel(parent)
    , m_ticket(ticket)
{
}

// Column index to the field name used by the ticket and the saved grid layout. The array follows
// the Column enum's order, so the two must change together. An index out of range gives an empty
// string.
QString BasketModel::fieldOf(int column)
{
    static const char *const fields[] = {"Name", "DanJia", "ZheKou", "ShuLiang", "JinE", "DaoGou", "KouWei"};
    return column >= 0 && column < ColumnCount ? QLatin1String(fields[column]) : QString();
}

// Linear search over the names, for example columnOf("JinE") gives 4; an unknown field gives -1.
int BasketModel::columnOf(const QString &field)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (fieldOf(column) == field)
            return column;
    }
    return -1;
}

void BasketModel::reload()
{
    beginResetModel();
    m_lines = m_ticket->Lines();
    endResetModel();
}

// Lines are matched by ID. A line that is already shown is overwritten in place and its row
// repainted. Any other line is appended with begin/endInsertRows, so the view keeps its selection
// and the other rows are not read again.
int BasketModel::lineStored(const BasketLine &line)
{
    for (int row = 0; row < m_lines.size(); ++row) {
        if (m_lines.at(row).ID == line.ID) {
            m_lines[row] = line;
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
            return row;
        }
    }
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    return row;
}

void BasketModel::setEditableField(const QString &field)
{
    m_editable = field;
    // Every cell is announced as changed so views pick up the new editable column. With no lines
    // the signal is skipped, because index(-1, …) would be invalid.
    if (!m_lines.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_lines.size()) - 1, ColumnCount - 1), {});
}

int BasketModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int BasketModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BasketModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const BasketLine &line = m_lines.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name: return line.Name;
        // Money columns use the shop's money format only for display; EditRole below gives the
        // bare text, so an editor starts from plain digits.
        case DanJia: return line.DanJia.text(App().MoneyFormat);
        // The discount carries the 折 suffix only when displayed; the edit text is the number
        // alone.
        case ZheKou: return QString(FormatNumber(line.ZheKou) + QStringLiteral("折"));
        case ShuLiang: return FormatNumber(line.ShuLiang);
        case JinE: return line.JinE.text(App().MoneyFormat);
        case DaoGou: return line.DaoGou;
        case KouWei: return line.KouWei;
        }
    }
    if (role == Qt::EditRole) {
        switch (index.column()) {
        case DanJia: return line.DanJia.text();
        case ZheKou: return FormatNumber(line.ZheKou);
        case ShuLiang: return FormatNumber(line.ShuLiang);
        case JinE: return line.JinE.text();
        case DaoGou: return line.DaoGou;
        // Name and KouWei are edited as they are shown.
        default: return data(index, Qt::DisplayRole);
        }
    }
    if (role == Qt::ToolTipRole && index.column() == KouWei)
        return line.KouWei;
    if (role == Qt::ToolTipRole && index.column() == Name && !line.BeiZhu.isEmpty())
        return line.BeiZhu;
    if (role == Qt::TextAlignmentRole) {
        // Columns DanJia through JinE (1 to 4) hold numbers and are right-aligned; the others are
        // left-aligned.
        if (index.column() >= DanJia && index.column() <= JinE)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role == Qt::ForegroundRole && index.column() == Name && !line.BeiZhu.isEmpty())
        return QColor(0xC0, 0x39, 0x2B);   // promotion lines
    return {};
}

QVariant BasketModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[] = {"商品名称", "单价", "折扣", "数量", "金额", "服务员", "口味"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QString();
}

Qt::ItemFlags BasketModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // fieldOf gives an empty name for a column out of range. Without the isEmpty check, an empty
    // m_editable would match that name and mark the cell editable.
    if (!m_editable.isEmpty() && fieldOf(index.column()) == m_editable)
        result |= Qt::ItemIsEditable;
    return result;
}

bool BasketModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_lines.size())
        return false;
    const QString field = fieldOf(index.column());
    if (field != m_editable)
        return false;
    // The edit goes to the ticket by line ID; the model's row is left untouched unless the ticket
    // accepts it.
    const CounterTicket::EditResult result = m_ticket->EditLine(m_lines.at(index.row()).ID, field, value.toString());
    if (!result.ok) {
        // A refusal with no message is silent, and the editor simply gets false.
        if (!result.message.isEmpty())
            emit refused(result.message, result.picture);
        return false;
    }
    // The whole list is read again from the ticket, yet only the edited row is announced as
    // changed. edited() lets the window refresh its footer.
    m_lines = m_ticket->Lines();
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit edited();
    return true;
}
