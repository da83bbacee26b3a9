/*
 * Converts between Qt's UTF-16 strings and GBK bytes through iconv. The input goes through a fixed
 * stack buffer, and each input unit that cannot be converted becomes a replacement instead of
 * ending the conversion.
 */
#include "Gbk.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace {

QByteArray convert(const char *to, const char *from, const QByteArray &input, const QByteArray &replacement)
{
    iconv_t cd = iconv_open(to, from);
    // If iconv cannot open the pair of encodings, the result is empty rather than an error.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.reserve(input.size() * 2 + 8);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        if (rc == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer filled up. Its bytes are already appended, so the loop
            // goes on with a fresh buffer.
            if (errno == E2BIG)
                continue;
            // Invalid or incomplete sequence: put the replacement and skip one unit.
            out.append(replacement);
            // Skipping a whole UTF-16 code unit keeps the input aligned on two-byte units; GBK
            // input skips one byte.
            const size_t unit = qstrcmp(from, "UTF-16LE") == 0 ? 2 : 1;
            const size_t skip = qMin(unit, inLeft);
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray ToGbk(const QString &text)
{
    // The string's storage is handed over as raw bytes, two per code unit, and read as UTF-16LE.
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return convert("GBK", "UTF-16LE", utf16, QByteArrayLiteral("?"));
}

QString FromGbk(const QByteArray &bytes)
{
    const QByteArray utf16 = convert("UTF-16LE", "GBK", bytes, QByteArray("\xFD\xFF", 2));
    // Halving the byte count gives the number of code units; an odd trailing byte is dropped.
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}
