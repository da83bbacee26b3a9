/*
 * Writes and reads a byte stream describing a sheet: a fixed header, one D record with the row and
 * column counts, C records carrying cell text, F records marking formula cells, M records giving
 * merged ranges, and a closing S status record. The append functions build the stream; Reader
 * takes it in chunks through feed and parses every complete record with next. Reader keeps the
 * cursor, the last cell's place and the flags for header, size and end between calls, so records
 * may be split across chunks. After one error the reader refuses every later chunk.
 */
#include "XlsCellStream.h"

#include <QStringDecoder>

namespace XlsCellStream {

namespace {

const char Magic[] = "CVXLS01\n";
constexpr qsizetype MagicBytes = sizeof(Magic) - 1;

// Low byte first: 0x1234 is written as 0x34 then 0x12.
void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// Low half first, so the four bytes of a 32-bit value also come out least significant first.
void put32(QByteArray &out, quint32 value)
{
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

} // namespace

QByteArray header()
{
    return QByteArray(Magic, MagicBytes);
}

// Seven bytes: the tag, four for the row count, two for the column count.
void appendSize(QByteArray &out, quint32 rowCount, quint16 columnCount)
{
    out.append('D');
    put32(out, rowCount);
    put16(out, columnCount);
}

// Twelve bytes of head (tag, row, column, kind, length) followed by the text itself.
void appendCell(QByteArray &out, quint32 row, quint16 column, Kind kind, const QByteArray &utf8)
{
    out.append('C');
    put32(out, row);
    put16(out, column);
    out.append(char(kind));
    put32(out, quint32(utf8.size()));
    out.append(utf8);
}

void appendFormula(QByteArray &out, quint32 row, quint16 column)
{
    out.append('F');
    put32(out, row);
    put16(out, column);
}

// Thirteen bytes: tag, first and last row, first and last column.
void appendMerged(QByteArray &out, const XlsSheetMarks::Range &range)
{
    out.append('M');
    put32(out, range.firstRow);
    put32(out, range.lastRow);
    put16(out, range.firstColumn);
    put16(out, range.lastColumn);
}

void appendStatus(QByteArray &out, Status status)
{
    out.append('S');
    out.append(char(status));
}

Reader::Reader(int columns, qint64 maxBytes)
    : m_columns(columns)
    , m_maxBytes(maxBytes)
{
}

bool Reader::feed(const QByteArray &bytes)
{
    if (m_garbled)
        return false;
    m_received += bytes.size();
    // The limit counts every byte ever fed, not only what is still buffered, so a stream larger
    // than maxBytes is refused.
    if (m_received > m_maxBytes) {
        m_garbled = true;
        return false;
    }
    m_buffer.append(bytes);
    Step step = Step::Record;
    // Parses records until one is incomplete (NeedMore) or the stream is wrong (Garbled).
    while (step == Step::Record)
        step = next();
    if (step == Step::Garbled) {
        m_garbled = true;
        m_buffer.clear();
        m_at = 0;
        return false;
    }
    // What was read is let go; an unfinished record waits for the rest.
    if (!m_done) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    return true;
}

Reader::Step Reader::next()
{
    const qsizetype left = m_buffer.size() - m_at;
    if (!m_headerSeen) {
        // A header still arriving is accepted while its bytes so far match the start of the magic.
        if (left < MagicBytes)
            return QByteArrayView(m_buffer).sliced(m_at) == QByteArrayView(Magic, left) ? Step::NeedMore : Step::Garbled;
        if (QByteArrayView(m_buffer).sliced(m_at, MagicBytes) != QByteArrayView(Magic, MagicBytes))
            return Step::Garbled;
        m_headerSeen = true;
        m_at += MagicBytes;
        return Step::Record;
    }
    if (left == 0)
        return Step::NeedMore;
    if (m_done)
        return Step::Garbled;   // nothing follows the status
    const qsizetype at = m_at;
    switch (m_buffer.at(at)) {
    case 'D': {
        if (left < 7)
            return Step::NeedMore;
        const quint32 rowCount = u32(at + 1);
        // A second size record, or more rows than MaxRows, is an error; the column limit is the
        // smaller of what the stream says and what the reader was built with.
        if (m_sizeSeen || rowCount > MaxRows)
            return Step::Garbled;
        m_sizeSeen = true;
        m_columnLimit = qMin<int>(u16(at + 5), m_columns);
        m_sheet.rows.resize(rowCount);
        m_at += 7;
        return Step::Record;
    }
    case 'C': {
        if (left < 12)
            return Step::NeedMore;
        const quint32 row = u32(at + 1);
        const quint16 column = u16(at + 5);
        const quint8 kind = u8(at + 7);
        const quint32 length = u32(at + 8);
        // Row and column combined into one rising key: (0,3) is 3 and (1,0) is 65536. Each cell
        // must have a larger key than the last, so cells come in row order with no repeats.
        const qint64 place = qint64(row) * 65536 + column;
        // The head is checked before waiting for the body, so a length above MaxCellBytes fails as
        // soon as its twelve bytes have arrived.
        if (!m_sizeSeen || row >= quint32(m_sheet.rows.size()) || column >= m_columnLimit || place <= m_lastCell
            || kind > quint8(Kind::Date) || length > MaxCellBytes)
            return Step::Garbled;
        if (left < 12 + qsizetype(length))
            return Step::NeedMore;
        // The text is decoded whole and on its own, and a leading byte order mark is kept in it;
        // invalid UTF-8 fails the stream.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        Cell cell;
        cell.text = utf8.decode(QByteArrayView(m_buffer).sliced(at + 12, length));
        if (utf8.hasError())
            return Step::Garbled;
        cell.kind = Kind(kind);
        m_sheet.rows[row].insert(column, cell);
        m_lastCell = place;
        m_at += 12 + length;
        return Step::Record;
    }
    case 'F': {
        if (left < 7)
            return Step::NeedMore;
        const quint32 row = u32(at + 1);
        const quint16 column = u16(at + 5);
        // Formula marks may come in any order; only their place is checked against the size.
        if (!m_sizeSeen || row >= quint32(m_sheet.rows.size()) || column >= m_columnLimit)
            return Step::Garbled;
        m_sheet.marks.formulas << XlsSheetMarks::Place{row, column};
        m_at += 7;
        return Step::Record;
    }
    case 'M': {
        if (left < 13)
            return Step::NeedMore;
        const XlsSheetMarks::Range range{u32(at + 1), u32(at + 5), u16(at + 9), u16(at + 11)};
        // Merged columns are checked only for order, not against the column limit.
        if (!m_sizeSeen || range.firstRow > range.lastRow || range.lastRow >= MaxRows
            || range.firstColumn > range.lastColumn)
            return Step::Garbled;
        m_sheet.marks.merged << range;
        m_at += 13;
        return Step::Record;
    }
    case 'S': {
        if (left < 2)
            return Step::NeedMore;
        const quint8 status = u8(at + 1);
        // A status above TooLarge is an error, and Read is refused unless a size record came
        // first.
        if (status > quint8(Status::TooLarge) || (Status(status) == Status::Read && !m_sizeSeen))
            return Step::Garbled;
        m_status = Status(status);
        m_done = true;
        m_at += 2;
        return Step::Record;
    }
    default:
        return Step::Garbled;
    }
}

} // namespace XlsCellStream
