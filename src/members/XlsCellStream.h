#pragma once

#include "XlsSheetMarks.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The stream in which the .xls reading program (CorvaneXlsReader) hands one
// sheet to the program on its standard output. Records are little-endian and
// each says its own length, so nothing a cell holds can be taken for anything
// else:
//   header  "CVXLS01\n"
//   'D' u32 rowCount, u16 columnCount           the sheet's size, before any cell
//   'C' u32 row, u16 column, u8 kind, u32 n, n bytes of UTF-8    one cell
//   'F' u32 row, u16 column                     a cell holding a formula
//   'M' u32 firstRow, u32 lastRow, u16 firstColumn, u16 lastColumn   a merged range
//   'S' u8 status                               the last record; nothing follows
// Rows and columns count from 0; cells come in row order, within a row in
// column order, each at most once.
namespace XlsCellStream {

enum class Kind : quint8 {
    Text = 0,
    Number = 1,   // as the program shows a number ("12", "0.5", "1e+20")
    Date = 2,     // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" as the workbook keeps it
};

enum class Status : quint8 {
    Read = 0,
    NotAWorkbook = 1,
    NoSuchSheet = 2,
    Unreadable = 3,   // a workbook whose sheet could not be read
    TooLarge = 4,     // the sheet does not fit the stream's size
};

// The most rows a sheet of an .xls workbook has; the most bytes of one cell.
constexpr quint32 MaxRows = 65536;
constexpr quint32 MaxCellBytes = 256 * 1024;
// What the status record takes: a writer keeps this much of its budget for it.
constexpr qsizetype StatusBytes = 2;

QByteArray header();
void appendSize(QByteArray &out, quint32 rowCount, quint16 columnCount);
void appendCell(QByteArray &out, quint32 row, quint16 column, Kind kind, const QByteArray &utf8);
void appendFormula(QByteArray &out, quint32 row, quint16 column);
void appendMerged(QByteArray &out, const XlsSheetMarks::Range &range);
void appendStatus(QByteArray &out, Status status);

struct Cell
{
    QString text;
    Kind kind = Kind::Text;
};

// One sheet as the stream gives it: rows[r] holds the cells of row r by column
// (rows.size() is the sheet's row count), marks its formulas and merged ranges.
struct Sheet
{
    QList<QMap<int, Cell>> rows;
    XlsSheetMarks marks;
};

// Takes a stream as it arrives and checks every record: anything out of order,
// out of range, not UTF-8 or beyond maxBytes makes it garbled, and the rest is
// not looked at.
class Reader
{
public:
    // Cells of columns >= columns are garbled (the reading program was asked for no more).
    Reader(int columns, qint64 maxBytes);

    // False once the stream is garbled.
    bool feed(const QByteArray &bytes);
    // True when the status record came last and nothing was garbled.
    bool complete() const { return !m_garbled && m_done && m_at == m_buffer.size(); }
    bool garbled() const { return m_garbled; }
    Status status() const { return m_status; }
    // The sheet read (meaningful when complete() and status() is Read).
    Sheet &sheet() { return m_sheet; }

private:
    enum class Step { Record, NeedMore, Garbled };
    Step next();
    quint8 u8(qsizetype at) const { return quint8(m_buffer.at(at)); }
    quint16 u16(qsizetype at) const { return quint16(u8(at) | (u8(at + 1) << 8)); }
    quint32 u32(qsizetype at) const { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); }

    int m_columns;
    qint64 m_maxBytes;
    qint64 m_received = 0;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_headerSeen = false;
    bool m_sizeSeen = false;
    bool m_done = false;
    bool m_garbled = false;
    int m_columnLimit = 0;
    qint64 m_lastCell = -1;   // row * 65536 + column of the last cell
    Status m_status = Status::NotAWorkbook;
    Sheet m_sheet;
};

} // namespace XlsCellStream
