/*
 * Each public call opens its own short-lived Connection, so the connect and every IPP request
 * after it share one deadline, and the helpers issue their requests on it. InstalledPrinters and
 * ResolvePrinter read the server's queue names; ResolvePrinter matches the name without case and
 * may fall back to the default destination. PrintRaw creates a job, sends the bytes as one RAW
 * document and cancels the job when sending or finishing fails. Failures come back as text built
 * from cupsLastError.
 */
#include "CupsPrinters.h"

#include <QDeadlineTimer>

#include <cups/cups.h>

namespace CupsPrinters {

namespace {

// httpSetTimeout callback: keep waiting until the connection's deadline; past
// it, give up, and let any later wait on the connection give up at once.
int stillWaiting(http_t *http, void *deadline)
{
    // CUPS calls this every 0.25 s while it waits; returning 1 keeps waiting.
    if (!static_cast<const QDeadlineTimer *>(deadline)->hasExpired())
        return 1;
    // Past the deadline, the timeout drops to 1 ms, so any later wait on this connection reaches
    // this callback almost at once and gives up too.
    httpSetTimeout(http, 0.001, stillWaiting, deadline);
    return 0;
}

QString lastCupsError()
{
    const char *text = cupsLastErrorString();
    // Statuses up to IPP_STATUS_OK_CONFLICTING are successes. For a failure the library's own
    // message is preferred, with the status code's generic text used when that message is empty.
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING && text && *text)
        return QString::fromUtf8(text);
    return QString::fromUtf8(ippErrorString(cupsLastError()));
}

// One connection to the server, closed on scope exit. Everything done on it
// shares one deadline: a server that stops answering makes every later wait
// on the connection give up too.
class Connection
{
public:
    Connection()
        : m_deadline(TimeoutMs)
    {
        // On failure m_http stays null; callers test http() and report connectError().
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, TimeoutMs, nullptr);
        if (m_http)
            httpSetTimeout(m_http, 0.25, stillWaiting, &m_deadline);
    }
    ~Connection()
    {
        if (m_http)
            httpClose(m_http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    http_t *http() const { return m_http; }
    // The print server and why it could not be reached ("/run/cups/cups.sock: Host is down").
    QString connectError() const
    {
        return QString::fromUtf8(cupsServer()) + QStringLiteral(": ") + lastCupsError();
    }

private:
    QDeadlineTimer m_deadline;
    http_t *m_http = nullptr;
};

// The printer queues of the server (one CUPS-Get-Printers request). Returns
// false with the reason when the server did not answer.
bool printerNames(http_t *http, QStringList *names, QString *error)
{
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t *response = cupsDoRequest(http, request, "/");
    const ipp_status_t status = cupsLastError();
    // IPP_STATUS_ERROR_NOT_FOUND is not treated as a failure; the names are then read from
    // whatever response came back.
    if (!response || (status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND)) {
        ippDelete(response);
        if (error) {
            *error = status > IPP_STATUS_OK_CONFLICTING ? lastCupsError()
                                                        : QString::fromUtf8(cupsServer()) + QStringLiteral(": no answer");
        }
        return false;
    }
    for (ipp_attribute_t *attribute = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); attribute;
         attribute = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME))
        names->append(QString::fromUtf8(ippGetString(attribute, 0, nullptr)));
    ippDelete(response);
    names->sort(Qt::CaseInsensitive);
    return true;
}

// The user's default printer (LPDEST/PRINTER, lpoptions, else the server's).
QString defaultPrinter(http_t *http)
{
    cups_dest_t *dest = cupsGetNamedDest(http, nullptr, nullptr);
    const QString name = dest ? QString::fromUtf8(dest->name) : QString();
    // With no destination, the count passed is 0, so nothing is freed.
    cupsFreeDests(dest ? 1 : 0, dest);
    return name;
}

} // namespace

QStringList InstalledPrinters()
{
    Connection connection;
    QStringList names;
    if (connection.http())
        printerNames(connection.http(), &names, nullptr);
    return names;
}

QString ResolvePrinter(const QString &name, bool fallBackToDefault, QString *error)
{
    Connection connection;
    if (!connection.http()) {
        if (error)
            *error = connection.connectError();
        return {};
    }
    QStringList installed;
    if (!printerNames(connection.http(), &installed, error))
        return {};
    QString found;
    // An empty name never matches, so it goes straight to the default fallback.
    for (const QString &candidate : std::as_const(installed)) {
        if (!name.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0)
            found = candidate;
    }
    // The default is asked for only when no installed queue matched.
    if (found.isEmpty() && fallBackToDefault)
        found = defaultPrinter(connection.http());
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
    // A job id of 0 or less means the scheduler refused the job.
    if (job <= 0) {
        result.error = lastCupsError();
        return result;
    }
    // opened stays true from here even if sending fails later, telling the caller the printer took
    // the job.
    result.opened = true;

    bool sent = cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1)
                == HTTP_STATUS_CONTINUE;
    // Empty bytes still start and finish a document that has no data.
    if (sent && !bytes.isEmpty())
        sent = cupsWriteRequestData(http, bytes.constData(), size_t(bytes.size())) == HTTP_STATUS_CONTINUE;
    // The document is always finished, even after a failed start or write, so the request is
    // complete before any cancel.
    const ipp_status_t finished = cupsFinishDocument(http, queue.constData());
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
        result.error = lastCupsError();
        // The half-sent job is cancelled so it does not stay queued.
        cupsCancelJob2(http, queue.constData(), job, 0);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace CupsPrinters
