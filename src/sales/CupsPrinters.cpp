#include "CupsPrinters.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

namespace CupsPrinters {

namespace {

// httpSetTimeout callback: give up once the timeout has passed.
int giveUp(http_t *, void *)
{
    return 0;
}

QString lastCupsError(int savedErrno = 0)
{
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        const char *text = cupsLastErrorString();
        if (text && *text)
            return QString::fromUtf8(text);
    }
    if (savedErrno != 0)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return QString::fromUtf8(ippErrorString(cupsLastError()));
}

// One connection to the server, closed on scope exit.
class Connection
{
public:
    Connection()
    {
        errno = 0;
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, TimeoutMs, nullptr);
        m_errno = errno;
        if (m_http)
            httpSetTimeout(m_http, TimeoutMs / 1000.0, giveUp, nullptr);
    }
    ~Connection()
    {
        if (m_http)
            httpClose(m_http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    http_t *http() const { return m_http; }
    QString connectError() const
    {
        if (m_errno != 0)
            return QString::fromLocal8Bit(std::strerror(m_errno));
        return lastCupsError();
    }

private:
    http_t *m_http = nullptr;
    int m_errno = 0;
};

// The destinations of the server, freed on scope exit.
class Destinations
{
public:
    explicit Destinations(http_t *http) { m_count = cupsGetDests2(http, &m_dests); }
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(const Destinations &) = delete;
    Destinations &operator=(const Destinations &) = delete;

    QStringList names() const
    {
        QStringList list;
        for (int i = 0; i < m_count; ++i) {
            if (!m_dests[i].instance)
                list << QString::fromUtf8(m_dests[i].name);
        }
        list.sort(Qt::CaseInsensitive);
        return list;
    }
    QString find(const QString &name) const
    {
        for (int i = 0; i < m_count; ++i) {
            const QString candidate = QString::fromUtf8(m_dests[i].name);
            if (!m_dests[i].instance && candidate.compare(name, Qt::CaseInsensitive) == 0)
                return candidate;
        }
        return {};
    }
    QString defaultName() const
    {
        const cups_dest_t *dest = cupsGetDest(nullptr, nullptr, m_count, m_dests);
        return dest ? QString::fromUtf8(dest->name) : QString();
    }

private:
    cups_dest_t *m_dests = nullptr;
    int m_count = 0;
};

} // namespace

QStringList InstalledPrinters()
{
    Connection connection;
    if (!connection.http())
        return {};
    return Destinations(connection.http()).names();
}

QString ResolvePrinter(const QString &name, bool fallBackToDefault, QString *error)
{
    Connection connection;
    if (!connection.http()) {
        if (error)
            *error = connection.connectError();
        return {};
    }
    const Destinations destinations(connection.http());
    QString found = name.isEmpty() ? QString() : destinations.find(name);
    if (found.isEmpty() && fallBackToDefault)
        found = destinations.defaultName();
    if (found.isEmpty() && error) {
        QString text;
        if (name.isEmpty())
            text = fallBackToDefault ? QStringLiteral("no default printer") : QStringLiteral("no printer chosen");
        else if (fallBackToDefault)
            text = QStringLiteral("printer \"%1\" is not installed and there is no default printer").arg(name);
        else
            text = QStringLiteral("printer \"%1\" is not installed").arg(name);
        *error = text;
    }
    return found;
}

JobResult PrintRaw(const QString &printer, const QString &documentName, const QByteArray &bytes)
{
    JobResult result;
    Connection connection;
    if (!connection.http()) {
        result.error = connection.connectError();
        return result;
    }
    http_t *http = connection.http();
    const QByteArray queue = printer.toUtf8();
    const QByteArray title = documentName.toUtf8();

    const int job = cupsCreateJob(http, queue.constData(), title.constData(), 0, nullptr);
    if (job <= 0) {
        result.error = lastCupsError();
        return result;
    }
    result.opened = true;

    bool sent = cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1)
                == HTTP_STATUS_CONTINUE;
    if (sent && !bytes.isEmpty())
        sent = cupsWriteRequestData(http, bytes.constData(), size_t(bytes.size())) == HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(http, queue.constData());
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
        result.error = lastCupsError();
        cupsCancelJob2(http, queue.constData(), job, 0);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace CupsPrinters
