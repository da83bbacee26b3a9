// CorvaneXlsReader PATH SHEET COLUMNS MAXBYTES
//
// Prints the sheet named SHEET of the .xls workbook at PATH on its standard
// output as a cell stream (XlsCellStream.h): the cells of its first COLUMNS
// columns, the formulas among them and the merged ranges, in at most MAXBYTES
// bytes, then a status. The workbook is parsed here, in a process of its own
// that the program runs under memory and time limits, never in the program.
// Exits 0 whenever it printed a status (also for a file that is no workbook),
// 2 when called wrongly.

#include "XlsCellStream.h"
#include "XlsSheetMarks.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <memory>
#include <optional>

#include <freexl.h>

namespace {

// The stream, written out in pieces, kept within its budget.
class Output
{
public:
    explicit Output(qint64 maxBytes) : m_maxBytes(maxBytes) { m_buffer = XlsCellStream::header(); }

    // True when more bytes and the status after them still fit.
    bool fits(qsizetype more) const
    {
        return m_written + m_buffer.size() + more + XlsCellStream::StatusBytes <= m_maxBytes;
    }
    QByteArray &buffer() { return m_buffer; }
    bool flushSome()
    {
        return m_buffer.size() < 64 * 1024 || flush();
    }
    bool flush()
    {
        const bool ok = std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout) == size_t(m_buffer.size());
        m_written += m_buffer.size();
        m_buffer.clear();
        return ok;
    }
    // Ends the stream with status; the exit code of the program.
    int finish(XlsCellStream::Status status)
    {
        XlsCellStream::appendStatus(m_buffer, status);
        return flush() && std::fflush(stdout) == 0 ? 0 : 1;
    }

private:
    qint64 m_maxBytes;
    qint64 m_written = 0;
    QByteArray m_buffer;
};

using XlsCellStream::Kind;
using XlsCellStream::Status;

int printSheet(const QString &path, const QString &sheetName, quint16 columns, Output &out)
{
    // Formulas and merged ranges are not among the values FreeXL gives (a
    // formula cell reads as empty): they come from the records themselves.
    std::optional<XlsSheetMarks> marks;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return out.finish(Status::NotAWorkbook);
        marks = ReadXlsSheetMarks(file.readAll(), sheetName);
    }
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return out.finish(Status::NotAWorkbook);
    }
    const std::unique_ptr<const void, int (*)(const void *)> closer(handle, freexl_close);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return out.finish(Status::NotAWorkbook);
    int found = -1;
    for (unsigned int i = 0; i < sheets && i <= 0xFFFF && found < 0; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, (unsigned short)i, &name) == FREEXL_OK && name
            && QString::fromUtf8(name) == sheetName)
            found = int(i);
    }
    if (found < 0)
        return out.finish(Status::NoSuchSheet);
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_select_active_worksheet(handle, (unsigned short)found) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rowCount, &columnCount) != FREEXL_OK)
        return out.finish(Status::Unreadable);
    if (rowCount > XlsCellStream::MaxRows)
        return out.finish(Status::NotAWorkbook);
    XlsCellStream::appendSize(out.buffer(), rowCount, columnCount);
    const quint16 readColumns = qMin(columns, columnCount);
    for (unsigned int r = 0; r < rowCount; ++r) {
        for (unsigned short c = 0; c < readColumns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                return out.finish(Status::Unreadable);
            Kind kind = Kind::Text;
            QByteArray text;
            switch (value.type) {
            case FREEXL_CELL_NULL:
                continue;
            case FREEXL_CELL_INT:
                kind = Kind::Number;
                text = QByteArray::number(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                kind = Kind::Number;
                text = QString::number(value.value.double_value, 'g', 15).toUtf8();
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                kind = Kind::Date;
                text = value.value.text_value ? QString::fromUtf8(value.value.text_value).toUtf8() : QByteArray();
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                text = value.value.text_value ? QString::fromUtf8(value.value.text_value).toUtf8() : QByteArray();
                break;
            default:
                continue;
            }
            if (quint32(text.size()) > XlsCellStream::MaxCellBytes || !out.fits(12 + text.size()))
                return out.finish(Status::TooLarge);
            XlsCellStream::appendCell(out.buffer(), r, c, kind, text);
            if (!out.flushSome())
                return 1;
        }
    }
    if (marks) {
        for (const XlsSheetMarks::Place &place : std::as_const(marks->formulas)) {
            if (place.row >= rowCount || place.column >= readColumns)
                continue;
            if (!out.fits(7))
                return out.finish(Status::TooLarge);
            XlsCellStream::appendFormula(out.buffer(), place.row, place.column);
        }
        for (const XlsSheetMarks::Range &range : std::as_const(marks->merged)) {
            if (range.firstRow > range.lastRow || range.firstColumn > range.lastColumn
                || range.lastRow >= XlsCellStream::MaxRows)
                continue;
            if (!out.fits(13))
                return out.finish(Status::TooLarge);
            XlsCellStream::appendMerged(out.buffer(), range);
        }
    }
    return out.finish(Status::Read);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    bool columnsOk = false;
    bool bytesOk = false;
    const uint columns = QByteArray(argv[3]).toUInt(&columnsOk);
    const qint64 maxBytes = QByteArray(argv[4]).toLongLong(&bytesOk);
    if (!columnsOk || !bytesOk || columns > 0xFFFF || maxBytes < 64)
        return 2;
    Output out(maxBytes);
    return printSheet(QFile::decodeName(argv[1]), QString::fromUtf8(argv[2]), quint16(columns), out);
}
