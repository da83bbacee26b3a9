/*
 * Finds the formula cells and merged ranges of one sheet in an .xls file held in memory.
 * CompoundFile first builds the sector allocation table, the directory and the mini stream in
 * open, which must succeed before stream is called. stream then finds a directory entry by name
 * and joins its sectors from the ordinary or the mini chain, depending on the entry's size.
 * ReadXlsSheetMarks takes the Workbook stream, scans the global records for the BOUNDSHEET naming
 * the sheet, and walks that sheet's records from its offset to its closing EOF. Every read is
 * bounded by the data and every chain walk by a step count, so looping chains and short records
 * end in nullopt.
 */
#include "XlsSheetMarks.h"

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;

// The streams of a compound file (the container of an .xls workbook), every
// offset and chain checked against the data.
class CompoundFile
{
public:
    // Only a reference is kept, so the data must outlive the object.
    explicit CompoundFile(const QByteArray &data) : m_data(data) {}

    bool open()
    {
        // Data shorter than one 512-byte header, or not opening with these eight bytes, is
        // refused.
        if (m_data.size() < 512 || !m_data.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
            return false;
        const quint16 shift = u16(0x1E);
        const quint16 miniShift = u16(0x20);
        // Only shift 9 or 12 is accepted, giving sectors of 512 or 4096 bytes; mini sectors must
        // be 64 bytes (shift 6), the size miniChain assumes.
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        m_sectorSize = 1 << shift;
        m_miniCutoff = u32(0x38);
        // The sectors of the allocation table: 109 in the header, the rest in a chain.
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 sector = u32(0x4C + 4 * i);
            // The header list ends at its first free or end marker, and the entries after it are
            // not read.
            if (sector == FreeSector || sector == EndOfChain)
                break;
            fatSectors << sector;
        }
        quint32 difat = u32(0x44);
        for (quint32 steps = 0; difat != EndOfChain && difat != FreeSector; ++steps) {
            // The step count caps the chain at the number of sectors in the file, so a chain that
            // loops back makes open fail instead of running forever.
            if (steps > sectorCount() || !sectorFits(difat))
                return false;
            const qint64 at = sectorOffset(difat);
            // Each chained sector holds sectorSize/4 - 1 table sector numbers and, in its last
            // four bytes, the next sector of the chain: 127 numbers and one link with 512-byte
            // sectors.
            const int entries = m_sectorSize / 4 - 1;
            for (int i = 0; i < entries; ++i) {
                const quint32 sector = u32(at + 4 * i);
                if (sector != FreeSector && sector != EndOfChain)
                    fatSectors << sector;
            }
            difat = u32(at + 4 * entries);
        }
        // A table never needs more sectors than the file has.
        if (quint32(fatSectors.size()) > sectorCount())
            return false;
        for (const quint32 sector : std::as_const(fatSectors)) {
            if (!sectorFits(sector))
                return false;
            const qint64 at = sectorOffset(sector);
            // Each table sector adds sectorSize/4 entries, 128 for 512-byte sectors; m_fat[n] is
            // the sector that follows sector n.
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat << u32(at + 4 * i);
        }
        // Size -1 reads the whole directory chain.
        const std::optional<QByteArray> directory = chain(u32(0x30), -1);
        if (!directory)
            return false;
        m_directory = *directory;
        // The first 128 bytes are the root entry, which the mini stream read below needs.
        if (m_directory.size() < 128)
            return false;
        // The root entry holds the mini stream; the mini table is a chain of its own.
        const std::optional<QByteArray> miniFat = chain(u32(0x3C), -1);
        // A missing mini table or mini stream leaves it empty, so only streams below the cutoff
        // fail later, in miniChain.
        if (miniFat) {
            for (qsizetype i = 0; i + 4 <= miniFat->size(); i += 4)
                m_miniFat << le32(*miniFat, i);
        }
        const std::optional<QByteArray> miniStream = chain(le32(m_directory, 0x74), le32(m_directory, 0x78));
        if (miniStream)
            m_miniStream = *miniStream;
        return true;
    }

    // The stream named name ("Workbook"), nullopt when missing or broken.
    std::optional<QByteArray> stream(const QString &name) const
    {
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const quint8 type = quint8(m_directory.at(at + 0x42));
            // The name length counts bytes including the terminating UTF-16 zero: "Workbook" is 18
            // bytes and is read as 18/2 - 1 = 8 characters.
            const quint16 nameBytes = quint16(quint8(m_directory.at(at + 0x40)) | (quint8(m_directory.at(at + 0x41)) << 8));
            // Only entries of type 2 whose name length is 2 to 64 bytes are compared.
            if (type != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString entry = QString::fromUtf16(reinterpret_cast<const char16_t *>(m_directory.constData() + at),
                                                     nameBytes / 2 - 1);
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = le32(m_directory, at + 0x74);
            const quint32 size = le32(m_directory, at + 0x78);
            // Streams smaller than the cutoff read from the header are taken from the mini stream;
            // larger ones come from ordinary sectors.
            if (size < m_miniCutoff)
                return miniChain(start, size);
            return chain(start, size);
        }
        return std::nullopt;
    }

private:
    // Reads beyond the data give "end of chain" bits, never a byte outside it.
    quint16 u16(qint64 at) const
    {
        // Out of range, each half reads 0xFFFF, so u32 gives 0xFFFFFFFF, the free marker that ends
        // the header loops in open.
        if (at < 0 || at + 2 > m_data.size())
            return 0xFFFF;
        return quint16(quint8(m_data.at(at)) | (quint8(m_data.at(at + 1)) << 8));
    }
    quint32 u32(qint64 at) const { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); }
    static quint32 le32(const QByteArray &bytes, qsizetype at)
    {
        // A read past the end gives EndOfChain instead of touching bytes outside the array.
        if (at + 4 > bytes.size())
            return EndOfChain;
        return quint32(quint8(bytes.at(at))) | (quint32(quint8(bytes.at(at + 1))) << 8)
               | (quint32(quint8(bytes.at(at + 2))) << 16) | (quint32(quint8(bytes.at(at + 3))) << 24);
    }
    // Sectors wholly in the file; the header takes the place of sector -1.
    quint32 sectorCount() const { return quint32(qMax<qint64>(0, m_data.size() / m_sectorSize - 1)); }
    // Sector n starts after the header: with 512-byte sectors, sector 0 is at 512 and sector 3 at
    // 2048. sectorCount counts the whole sectors after the header, which is 9 for a file of 5120
    // bytes.
    qint64 sectorOffset(quint32 sector) const { return qint64(sector + 1) * m_sectorSize; }
    bool sectorFits(quint32 sector) const { return sector < sectorCount(); }

    // The sectors of a chain joined, cut to size (size < 0: the whole chain).
    std::optional<QByteArray> chain(quint32 sector, qint64 size) const
    {
        QByteArray out;
        for (quint32 steps = 0; sector != EndOfChain; ++steps) {
            // Each sector must lie inside the file and inside the table, and the step cap stops a
            // chain that loops.
            if (steps > sectorCount() || !sectorFits(sector) || sector >= quint32(m_fat.size()))
                return std::nullopt;
            out += m_data.mid(sectorOffset(sector), m_sectorSize);
            // The walk stops once enough bytes are joined: size 1000 with 512-byte sectors takes
            // two sectors, 1024 bytes, which are cut to 1000 below.
            if (size >= 0 && out.size() >= size)
                break;
            sector = m_fat.at(sector);
        }
        if (size >= 0) {
            // A chain that ends before size bytes gives nullopt instead of a short stream.
            if (out.size() < size)
                return std::nullopt;
            out.truncate(size);
        }
        return out;
    }

    std::optional<QByteArray> miniChain(quint32 sector, qint64 size) const
    {
        QByteArray out;
        // Mini sectors are 64-byte slices of the mini stream, linked through m_miniFat. Size 100
        // takes two of them, 128 bytes, cut to 100; size 0 gives an empty stream without reading
        // the table.
        for (quint32 steps = 0; out.size() < size; ++steps) {
            if (steps > quint32(m_miniFat.size()) || sector >= quint32(m_miniFat.size())
                || (qint64(sector) + 1) * 64 > m_miniStream.size())
                return std::nullopt;
            out += m_miniStream.mid(qint64(sector) * 64, 64);
            sector = m_miniFat.at(sector);
        }
        out.truncate(size);
        return out;
    }

    const QByteArray &m_data;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_directory;
    QByteArray m_miniStream;
};

// BIFF8 records of the workbook stream.
constexpr quint16 Bof = 0x0809;
constexpr quint16 Eof = 0x000A;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Formula = 0x0006;
constexpr quint16 MergedCells = 0x00E5;

quint16 word(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

quint32 dword(const QByteArray &bytes, qsizetype at)
{
    return quint32(word(bytes, at)) | (quint32(word(bytes, at + 2)) << 16);
}

} // namespace

std::optional<XlsSheetMarks> ReadXlsSheetMarks(const QByteArray &data, const QString &sheetName)
{
    CompoundFile file(data);
    if (!file.open())
        return std::nullopt;
    const std::optional<QByteArray> stream = file.stream(QStringLiteral("Workbook"));
    // The stream must open with a BOF record whose version word is 0x0600.
    if (!stream || stream->size() < 8 || word(*stream, 0) != Bof || word(*stream, 4) != 0x0600)
        return std::nullopt;   // not BIFF8
    const QByteArray &biff = *stream;

    // The sheet's substream starts where its BOUNDSHEET record says.
    std::optional<qsizetype> sheetStart;
    // Each record is a type word, a length word and that many body bytes; a record that runs past
    // the stream ends the whole read.
    for (qsizetype at = 0; at + 4 <= biff.size();) {
        const quint16 type = word(biff, at);
        const quint16 length = word(biff, at + 2);
        if (at + 4 + length > biff.size())
            return std::nullopt;
        if (type == BoundSheet && length >= 8) {
            const qsizetype body = at + 4;
            // The BOUNDSHEET body holds the offset of the sheet's BOF at byte 0, the character
            // count at byte 6 and a flag byte at byte 7, whose bit 0 means two bytes per
            // character; the name follows. Five wide characters need 10 bytes and a record length
            // of at least 18.
            const quint8 characters = quint8(biff.at(body + 6));
            const bool wide = biff.at(body + 7) & 1;
            const qsizetype bytes = wide ? 2 * characters : characters;
            if (8 + bytes <= length) {
                const QString name = wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(biff.constData() + body + 8),
                                                               characters)
                                          : QString::fromLatin1(biff.constData() + body + 8, characters);
                // The comparison is case-sensitive, and a later record with the same name replaces
                // the offset.
                if (name == sheetName)
                    sheetStart = dword(biff, body);
            }
        }
        at += 4 + length;
        if (type == Eof)
            break;   // end of the workbook globals
    }
    // The offset must point at a BOF record that lies inside the stream.
    if (!sheetStart || *sheetStart + 4 > biff.size() || word(biff, *sheetStart) != Bof)
        return std::nullopt;

    XlsSheetMarks marks;
    int depth = 0;   // charts inside the sheet bring their own BOF … EOF
    for (qsizetype at = *sheetStart; at + 4 <= biff.size();) {
        const quint16 type = word(biff, at);
        const quint16 length = word(biff, at + 2);
        const qsizetype body = at + 4;
        if (body + length > biff.size())
            return std::nullopt;
        if (type == Formula && length >= 4) {
            // Row and column are the first two words of the record, so rows here never exceed 16
            // bits.
            marks.formulas << XlsSheetMarks::Place{word(biff, body), word(biff, body + 2)};
        } else if (type == MergedCells && length >= 2) {
            const quint16 count = word(biff, body);
            // The count is cut to the ranges the record holds: length 18 with a count of 3 yields
            // two ranges, since 2 + 8 * 2 = 18 fits and 2 + 8 * 3 does not.
            for (quint16 i = 0; i < count && 2 + 8 * (i + 1) <= length; ++i) {
                const qsizetype range = body + 2 + 8 * i;
                marks.merged << XlsSheetMarks::Range{word(biff, range), word(biff, range + 2), word(biff, range + 4),
                                                     word(biff, range + 6)};
            }
        } else if (type == Bof) {
            // The sheet's own BOF brings depth to 1 and each embedded BOF raises it by one; the
            // EOF that brings it back to 0 ends the sheet.
            ++depth;
        } else if (type == Eof && --depth == 0) {
            break;
        }
        at = body + length;
    }
    // A sheet without a closing EOF still returns the marks found up to the end of the stream.
    return marks;
}
