/*
 * Talks to an HTTP SMS gateway: builds the send and balance-query addresses, splits mobile numbers
 * into batches and turns the gateway's HTML reply into plain text and a status. A SmsGateway
 * object runs one job at a time. send or queryBalance sets m_busy and the job's state, and
 * startRequest issues a GET guarded by a single-shot timer. onReadyRead collects the body up to a
 * size limit, and onFinished either reports a fault or emits pageLoaded and, when sending, starts
 * the next batch after a pause. Every job ends in finish, which logs only the gateway's origin,
 * clears the account, password and batches and emits finished, with empty text on success.
 */
#include "SmsGateway.h"

#include "Gbk.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "SystemConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace {

const QString GatewayUrlKey = QStringLiteral("SmsGatewayUrl");
const QString EncodingKey = QStringLiteral("SmsEncoding");
constexpr int ShopWide = 1;

const QString SendPage = QStringLiteral("sendSmsadv.asp");
const QString BalancePage = QStringLiteral("QueryAccInfos.asp");

// Only the value is percent-encoded; the key goes in as written.
QByteArray queryPair(const char *key, const QByteArray &value)
{
    return QByteArray(key) + '=' + value.toPercentEncoding();
}

QUrl pageUrl(const SmsGateway::Settings &settings, const QString &page, const QList<QByteArray> &pairs)
{
    QString base = settings.baseUrl.trimmed();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QUrl resolved = QUrl(base).resolved(QUrl(page));
    // Any query or fragment of the base is dropped, and the already-encoded pairs are appended as
    // raw bytes joined by "&".
    QByteArray encoded = resolved.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    encoded += '?';
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            encoded += '&';
        encoded += pairs.at(i);
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// Where the text between "<body …>" and "</body>" lies; the whole page without them.
QPair<qsizetype, qsizetype> bodyRange(QStringView page)
{
    // begin moves past the '>' closing "<body"; a "<body" without '>' puts begin at the page end,
    // which leaves an empty range, and a page without "<body" starts at 0.
    qsizetype begin = page.indexOf(u"<body", 0, Qt::CaseInsensitive);
    if (begin >= 0) {
        const qsizetype close = page.indexOf(u'>', begin);
        begin = close < 0 ? page.size() : close + 1;
    } else {
        begin = 0;
    }
    // The search for "</body>" starts at begin, and a missing one runs the range to the page end.
    qsizetype end = page.indexOf(u"</body>", begin, Qt::CaseInsensitive);
    if (end < 0)
        end = page.size();
    return {begin, end};
}

bool isBlockTag(QStringView name)
{
    static const QStringList blocks = {
        QStringLiteral("br"),  QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("tr"),
        QStringLiteral("li"),  QStringLiteral("table"), QStringLiteral("h1"), QStringLiteral("h2"),
        QStringLiteral("h3"),  QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("hr"),  QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("pre"),
    };
    for (const QString &block : blocks) {
        // Names are compared without regard to case, so "BR" and "br" both start a new line.
        if (name.compare(block, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The character a reference such as "amp", "#39" or "#x4E2D" stands for; null
// when it names none.
QString characterReference(QStringView name)
{
    static const QList<QPair<QString, QString>> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    // "#39" is read as decimal and "#x4E2D" as hex. Zero, values above 0x10FFFF and the surrogate
    // range give a null result, as does a lone "#", whose empty number fails to parse.
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
        const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString();
        const char32_t ucs4 = code;
        return QString::fromUcs4(&ucs4, 1);
    }
    // Named references also match without regard to case; any other name gives a null result,
    // which makes the caller keep the '&' as text.
    for (const auto &[key, text] : named) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return text;
    }
    return QString();
}

// The text of an HTML fragment in one pass over it: tags dropped (a block tag
// starts a new line), scripts and styles dropped with their content, references
// decoded, runs of white space made one space, blank lines left out, at most
// maxChars characters (then "……").
QString htmlText(QStringView html, int maxChars)
{
    QString out;
    // Spacing is deferred: a run of white space becomes one space only when a character follows,
    // and never at the start of a line.
    bool space = false;     // white space seen since the last character put out
    bool truncated = false;
    const auto newline = [&] {
        space = false;
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out += u'\n';
    };
    const auto put = [&](QStringView text) {
        if (space && !out.isEmpty() && !out.endsWith(u'\n'))
            out += u' ';
        space = false;
        out += text;
    };
    qsizetype i = 0;
    while (i < html.size()) {
        // The limit is checked before each step, so out may pass maxChars by one put; the cut
        // happens after the loop.
        if (out.size() > maxChars) {
            truncated = true;
            break;
        }
        const QChar c = html.at(i);
        if (c == u'<') {
            const qsizetype close = html.indexOf(u'>', i + 1);
            if (close < 0)
                break;   // an unclosed tag: nothing after it is text
            QStringView tag = html.mid(i + 1, close - i - 1);
            const bool closing = tag.startsWith(u'/');
            if (closing)
                tag = tag.mid(1);
            // The name is the leading letters and digits after an optional '/': "<br/>" gives
            // "br", "</TD>" gives a closing "TD".
            qsizetype nameEnd = 0;
            while (nameEnd < tag.size() && tag.at(nameEnd).isLetterOrNumber())
                ++nameEnd;
            const QStringView name = tag.left(nameEnd);
            i = close + 1;
            // An opening script or style skips to the matching "</script" or "</style" and its
            // '>'; if either is missing, the rest of the page is dropped.
            if (!closing && (name.compare(u"script", Qt::CaseInsensitive) == 0
                             || name.compare(u"style", Qt::CaseInsensitive) == 0)) {
                const QString end = QStringLiteral("</") + name.toString();
                const qsizetype at = html.indexOf(end, i, Qt::CaseInsensitive);
                if (at < 0)
                    break;
                const qsizetype endClose = html.indexOf(u'>', at);
                if (endClose < 0)
                    break;
                i = endClose + 1;
            } else if (isBlockTag(name)) {
                newline();
            } else if (name.compare(u"td", Qt::CaseInsensitive) == 0 || name.compare(u"th", Qt::CaseInsensitive) == 0) {
                space = true;   // cells stay apart
            }
            continue;
        }
        if (c == u'&') {
            // The ';' is looked for within the next ten characters, and it must not be the first
            // one. For "&amp;", semicolon is 3, the name is "amp", and i moves on by 5, past the
            // whole reference.
            const qsizetype semicolon = html.mid(i + 1, 10).indexOf(u';');
            const QString decoded = semicolon > 0 ? characterReference(html.mid(i + 1, semicolon)) : QString();
            if (!decoded.isEmpty()) {
                // A decoded single space only sets the pending space, so it merges with the white
                // space around it.
                if (decoded == QStringLiteral(" "))
                    space = true;
                else
                    put(decoded);
                i += semicolon + 2;
                continue;
            }
        }
        // A surrogate pair is put and stepped over as one unit, so it is never split.
        if (c.isSpace())
            space = true;
        else
            put(html.mid(i, c.isHighSurrogate() && i + 1 < html.size() ? 2 : 1));
        i += c.isHighSurrogate() && i + 1 < html.size() ? 2 : 1;
    }
    while (out.endsWith(u'\n'))
        out.chop(1);
    // The cut is to maxChars units, a dangling high surrogate is dropped and "……" is appended;
    // with maxChars 0, any text becomes just "……".
    if (truncated || out.size() > maxChars) {
        out.truncate(maxChars);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
        out += QStringLiteral("……");
    }
    return out;
}

} // namespace

SmsGateway::Settings SmsGateway::ShopSettings()
{
    // Both values are read with ShopWide; the encoding defaults to "UTF-8" when none is set.
    return SettingsFor(MyDataModule()->GetConfigStr(GatewayUrlKey, QString(), ShopWide),
                       MyDataModule()->GetConfigStr(EncodingKey, QStringLiteral("UTF-8"), ShopWide));
}

SmsGateway::Settings SmsGateway::SettingsFor(const QString &baseUrl, const QString &encoding)
{
    Settings settings;
    settings.baseUrl = baseUrl.trimmed();
    // Only "GBK", in any case and with white space trimmed, selects GBK; any other text, "GB2312"
    // included, means UTF-8.
    settings.gbk = encoding.trimmed().compare(QLatin1String("GBK"), Qt::CaseInsensitive) == 0;
    return settings;
}

QStringList SmsGateway::Batches(const QStringList &mobiles, const QString &extraNumbers)
{
    QStringList batches;
    QString batch;
    int inBatch = 0;
    for (const QString &mobile : mobiles) {
        const QString number = mobile.trimmed();
        // Numbers that are blank or do not start with '1' are skipped; each kept number is
        // followed by ';'.
        if (number.isEmpty() || !number.startsWith(QLatin1Char('1')))
            continue;
        batch += number + QLatin1Char(';');
        // A batch is closed as soon as it holds BatchSize numbers.
        if (++inBatch >= BatchSize) {
            batches << batch;
            batch.clear();
            inBatch = 0;
        }
    }
    // extraNumbers is added unchecked to the last open batch, or makes a batch of its own when the
    // previous one was just closed.
    if (!extraNumbers.isEmpty())
        batch += extraNumbers + QLatin1Char(';');
    if (!batch.trimmed().isEmpty())
        batches << batch;
    return batches;
}

int SmsGateway::NumberCount(const QString &batch)
{
    // Counts non-blank parts between ';': "a;b;" gives 2, because the empty part after the last
    // ';' is not counted.
    int count = 0;
    for (const QString &part : batch.split(QLatin1Char(';')))
        count += part.trimmed().isEmpty() ? 0 : 1;
    return count;
}

QUrl SmsGateway::SendUrl(const Settings &settings, const QString &account, const QString &password,
                         const QString &destaddr, const QString &content)
{
    // Account and password are trimmed, but destaddr is passed as is. The content is encoded to
    // GBK or UTF-8 bytes before percent-encoding.
    return pageUrl(settings, SendPage,
                   {queryPair("username", account.trimmed().toUtf8()),
                    queryPair("password", password.trimmed().toUtf8()), queryPair("destaddr", destaddr.toUtf8()),
                    queryPair("content", settings.gbk ? ToGbk(content) : content.toUtf8())});
}

QUrl SmsGateway::BalanceUrl(const Settings &settings, const QString &account, const QString &password)
{
    return pageUrl(settings, BalancePage,
                   {queryPair("username", account.trimmed().toUtf8()),
                    queryPair("password", password.trimmed().toUtf8())});
}

SmsGateway::Reply SmsGateway::ParseReply(const QString &page)
{
    const auto [begin, end] = bodyRange(page);
    // The body is uppercased so that "errid=0" matches too. ERRID=0 is tested before ERRID=1, and
    // "成功" is tested last.
    const QString body = page.mid(begin, end - begin).toUpper();

    Reply reply;
    if (body.contains(QStringLiteral("ERRID=0"))) {
        static const QString balanceMark = QStringLiteral("帐号余额=");
        QString balance;
        const qsizetype at = body.indexOf(balanceMark);
        if (at >= 0) {
            const qsizetype from = at + balanceMark.size();
            // The balance runs from after "帐号余额=" to "&AMP;企业简称", which is the uppercased "&amp;".
            // Failing that, it runs to the first '&', '<' or white space, or else to the end. It
            // is capped at MaxStatusChars.
            qsizetype to = body.indexOf(QStringLiteral("&AMP;企业简称"), from);
            if (to < 0) {
                static const QRegularExpression stop(QStringLiteral("[&<\\s]"));
                to = body.indexOf(stop, from);
            }
            balance = body.mid(from, to < 0 ? -1 : to - from).trimmed().left(MaxStatusChars);
        }
        reply.kind = ReplyKind::Balance;
        reply.status = QStringLiteral("当前帐户剩余") + balance + QStringLiteral("条可用短信");
    } else if (body.contains(QStringLiteral("ERRID=1"))) {
        reply.kind = ReplyKind::WrongAccount;
        reply.status = QStringLiteral("查询失败，用户名或密码错误！");
    } else if (body.contains(QStringLiteral("成功"))) {
        reply.kind = ReplyKind::Sent;
        // Shown as the gateway wrote it, on one line.
        reply.status = ReplyText(page, MaxStatusChars).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // When none of the markers is found, the Reply is returned as default-constructed.
    return reply;
}

QString SmsGateway::ReplyText(const QString &page, int maxChars)
{
    const auto [begin, end] = bodyRange(page);
    // qMax turns a negative maxChars into 0.
    return htmlText(QStringView(page).mid(begin, end - begin), qMax(0, maxChars));
}

QString SmsGateway::DecodeReply(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9_\\-]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // The charset is taken from Content-Type in lower case. The GBK family is decoded with FromGbk
    // and anything else as UTF-8.
    const QString charset = charsetPattern.match(QString::fromLatin1(contentType)).captured(1).toLower();
    if (charset == QLatin1String("gbk") || charset == QLatin1String("gb2312") || charset == QLatin1String("gb18030"))
        return FromGbk(body);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    // GBK is used as a fallback only when no charset was declared; a declared non-GBK charset is
    // decoded as UTF-8 even when that fails.
    if (utf8.hasError() && charset.isEmpty())
        return FromGbk(body);
    return text;
}

QString SmsGateway::ConfigurationProblem(const Settings &settings)
{
    if (settings.baseUrl.trimmed().isEmpty())
        return QStringLiteral("短信网关未设置，请先在系统配置的“短信设置”页填写短信网关地址！");
    return SystemConfig::SmsGatewayUrlProblem(settings.baseUrl);
}

// The network manager and timer are children of this object and go with it; the timer is
// single-shot, one run per request.
SmsGateway::SmsGateway(const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(new QNetworkAccessManager(this))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SmsGateway::onTimeout);
}

SmsGateway::~SmsGateway()
{
    // Disconnecting before abort keeps the finished signal that abort raises from reaching
    // onFinished during destruction.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_password.fill(QLatin1Char(' '));
}

void SmsGateway::send(const QString &account, const QString &password, const QStringList &batches,
                      const QString &content)
{
    // A call while a job runs is ignored without emitting finished.
    if (m_busy)
        return;
    m_busy = true;
    m_sending = true;
    m_account = account;
    m_password = password;
    m_content = content;
    m_batches = batches;
    m_next = 0;
    startNext();
}

void SmsGateway::queryBalance(const QString &account, const QString &password)
{
    if (m_busy)
        return;
    m_busy = true;
    m_sending = false;
    // With m_sending false and no batches, onFinished treats the answer as a balance query.
    m_batches.clear();
    m_next = 0;
    startRequest(BalanceUrl(m_settings, account, password));
}

void SmsGateway::startNext()
{
    // Blank batches are skipped. When none remain, finish runs with an empty failure, so an empty
    // batch list counts as success.
    while (m_next < m_batches.size() && m_batches.at(m_next).trimmed().isEmpty())
        ++m_next;
    if (m_next >= m_batches.size()) {
        finish(QString());
        return;
    }
    startRequest(SendUrl(m_settings, m_account, m_password, m_batches.at(m_next), m_content));
}

void SmsGateway::startRequest(const QUrl &url)
{
    // Per-request state is reset, so one batch's flags never carry into the next.
    m_body.clear();
    m_timedOut = false;
    m_tooLarge = false;
    QNetworkRequest request(url);
    // AlwaysNetwork keeps a cached page from being taken for the gateway's answer.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A redirect is followed only on the gateway's own scheme, host and port: an
    // answer from anywhere else is never taken for the gateway's.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &SmsGateway::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SmsGateway::onFinished);
    // The timeout covers each request, not the whole job.
    m_timer->start(m_settings.timeoutMs);
}

void SmsGateway::onReadyRead()
{
    if (!m_reply)
        return;
    m_body += m_reply->readAll();
    // Past maxReplyBytes the reply is aborted, which raises finished, and onFinished reports it
    // through m_tooLarge.
    if (m_body.size() > m_settings.maxReplyBytes) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void SmsGateway::onTimeout()
{
    // A timeout that fires after the reply finished finds m_reply cleared and does nothing.
    if (!m_reply)
        return;
    m_timedOut = true;
    m_reply->abort();
}

void SmsGateway::onFinished()
{
    // m_reply is cleared first, so a late readyRead or timeout does nothing. deleteLater is used
    // because this runs inside the reply's own signal.
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_timer->stop();
    m_reply = nullptr;
    reply->deleteLater();
    // The remaining data is read only when the reply was not aborted for size.
    if (!m_tooLarge && reply->isOpen())
        m_body += reply->readAll();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any status of 300 or more fails, which covers redirects that were not followed.
    const bool failed = m_timedOut || m_tooLarge || reply->error() != QNetworkReply::NoError || status >= 300;
    if (failed) {
        QString text = faultText(reply);
        if (m_sending) {
            // The batch under way may have reached the gateway and been sent: it is
            // reported as unknown, so that nobody sends it again unawares.
            const int inBatch = NumberCount(m_batches.at(m_next));
            const int unknown = mayHaveReachedGateway(reply) ? inBatch : 0;
            int notSent = inBatch - unknown;
            for (int i = m_next + 1; i < m_batches.size(); ++i)
                notSent += NumberCount(m_batches.at(i));
            text = QStringLiteral("发送中断：") + text;
            if (unknown > 0)
                text += QStringLiteral("，%1个号码状态未知（网关可能已发送，重发前请核实）").arg(unknown);
            if (notSent > 0)
                text += QStringLiteral("，%1个号码未发送").arg(notSent);
        } else {
            text = QStringLiteral("查询失败：") + text;
        }
        finish(text);
        return;
    }

    // Decoded by the reply's Content-Type, and the buffer is freed before the next batch.
    const QString page = DecodeReply(m_body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    m_body.clear();
    emit pageLoaded(ReplyText(page), ParseReply(page).status);
    if (!m_sending) {
        finish(QString());
        return;
    }
    ++m_next;
    if (m_next >= m_batches.size()) {
        finish(QString());
        return;
    }
    // The pause spaces out the batches. The context object drops the call if this object is gone,
    // and the m_busy check skips it once the job has ended.
    QTimer::singleShot(m_settings.pauseMs, this, [this] {
        if (m_busy)
            startNext();
    });
}

namespace {

// A redirect that was not followed: off the gateway's origin, too many, or one
// without a usable target.
bool redirectRefused(QNetworkReply *reply)
{
    // Besides the two redirect errors, a 3xx status left as the final status means a redirect was
    // not followed.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::InsecureRedirectError || reply->error() == QNetworkReply::TooManyRedirectsError
           || (status >= 300 && status < 400);
}

} // namespace

QString SmsGateway::faultText(QNetworkReply *reply) const
{
    // Never the reply's own error text: it names the address, password included.
    if (m_timedOut)
        return QStringLiteral("短信网关无响应（超时）");
    if (m_tooLarge)
        return QStringLiteral("短信网关返回的内容过长");
    if (redirectRefused(reply)) {
        // Where it pointed, without path and query (they may repeat the password).
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        const QUrl origin = target.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                            | QUrl::RemoveFragment);
        const QString where = target.host().isEmpty() ? QString() : QStringLiteral("（%1）").arg(origin.toString());
        return QStringLiteral("短信网关要求转到其他地址%1，未跟随").arg(where);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        return QStringLiteral("短信网关返回错误（HTTP %1）").arg(status);
    return QStringLiteral("无法连接短信网关");
}

bool SmsGateway::mayHaveReachedGateway(QNetworkReply *reply) const
{
    // 5xx is tested before 4xx, so a gateway fault counts as possibly sent and a refusal does not.
    if (m_timedOut || m_tooLarge || redirectRefused(reply))
        return true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 500)
        return true;    // a fault of the gateway's own, perhaps after sending
    if (status >= 400)
        return false;   // the gateway turned the request down
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
        return false;   // the request never left
    default:
        return true;    // the connection broke off after the request may have gone
    }
}

void SmsGateway::finish(const QString &failure)
{
    // The gateway by its origin only: the request address carries the password.
    constexpr auto originOnly = QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment;
    // The path, query and user info are removed, so only scheme, host and port reach the log.
    const QString origin = QUrl(m_settings.baseUrl.trimmed()).adjusted(originOnly).toString();
    const char *work = m_sending ? "sending" : "balance query";
    if (failure.isEmpty())
        qCInfo(lcMembers).noquote() << "SMS gateway" << origin << work << "answered";
    else
        qCWarning(lcMembers).noquote() << "SMS gateway" << origin << work << "failed:" << failure;
    m_busy = false;
    // The password is overwritten with spaces before it is cleared.
    m_password.fill(QLatin1Char(' '));
    m_password.clear();
    m_account.clear();
    m_batches.clear();
    // finished comes last, after m_busy is cleared, so a slot may start a new job at once.
    emit finished(failure);
}
