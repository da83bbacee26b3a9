#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The outside SMS gateway reached over HTTP GET: two pages on the gateway's host,
// "sendSmsadv.asp" (username, password, destaddr, content) and "QueryAccInfos.asp"
// (username, password). Every query value is percent-encoded; the message text
// is sent as UTF-8, or as GBK when the shop's setting says so.
//
// The account password is only held while a request runs; it is never stored and
// never written to any log, nor is a request address (which carries it).
class SmsGateway : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString baseUrl;                    // "http(s)://host/path/"; empty: not set up
        bool gbk = false;                   // message text as GBK instead of UTF-8
        int timeoutMs = 10000;              // one request, start to end
        int pauseMs = 600;                  // between two batches
        qint64 maxReplyBytes = 1024 * 1024; // a longer reply is cut off as a fault
    };
    // The shop-wide settings SmsGatewayUrl (empty by default) and SmsEncoding
    // ("UTF-8" by default, "GBK"). Throws DbError.
    static Settings ShopSettings();
    // Settings for a gateway address and an encoding text ("GBK" in any case
    // means GBK, anything else UTF-8).
    static Settings SettingsFor(const QString &baseUrl, const QString &encoding);

    // Redirects followed within the gateway's own scheme, host and port; one to
    // anywhere else is refused.
    static constexpr int MaxRedirects = 5;

    // Largest number of mobile numbers in one request.
    static constexpr int BatchSize = 101;

    // The numbers to send to, in batches of at most BatchSize: each number taken
    // trimmed, skipped when empty or not beginning with "1", followed by ";". The
    // extra numbers (a ";"-separated text, taken as typed) go at the end of the last
    // batch, followed by ";". Batches whose text is empty are left out.
    static QStringList Batches(const QStringList &mobiles, const QString &extraNumbers);
    // Numbers in one batch text.
    static int NumberCount(const QString &batch);

    // Request addresses (the password is in them: never log one).
    static QUrl SendUrl(const Settings &settings, const QString &account, const QString &password,
                        const QString &destaddr, const QString &content);
    static QUrl BalanceUrl(const Settings &settings, const QString &account, const QString &password);

    // The gateway's answer page read as the markers say: the text between "<BODY>"
    // and "</BODY>" of the upper-cased page (the whole page without them).
    enum class ReplyKind { Balance, WrongAccount, Sent, Other };
    struct Reply
    {
        ReplyKind kind = ReplyKind::Other;
        QString status;   // the status text; empty for Other
    };
    static Reply ParseReply(const QString &page);
    // The answer page as text to show: the text of its body without tags, scripts
    // and styles, the usual character references decoded, one line per block, blank
    // lines dropped, cut at maxChars. A page is never laid out as HTML: the layout
    // of a few hundred bytes of nested tables takes minutes.
    static constexpr int MaxReplyTextChars = 4000;
    static constexpr int MaxStatusChars = 200;
    static QString ReplyText(const QString &page, int maxChars = MaxReplyTextChars);
    // The reply bytes as text: the charset the reply names, else UTF-8, else GBK.
    static QString DecodeReply(const QByteArray &body, const QByteArray &contentType);

    // Empty when the base address is usable; else the message to show.
    static QString ConfigurationProblem(const Settings &settings);

    explicit SmsGateway(const Settings &settings, QObject *parent = nullptr);
    ~SmsGateway() override;

    // Sends every batch in turn (one request each, the pause between two); stops
    // at the first fault. Emits pageLoaded for every answer, then finished.
    void send(const QString &account, const QString &password, const QStringList &batches, const QString &content);
    void queryBalance(const QString &account, const QString &password);
    bool busy() const { return m_busy; }

signals:
    // An answer page arrived (as ReplyText shows it, status as ParseReply reads it).
    void pageLoaded(const QString &text, const QString &status);
    // The work ended. failure is empty when every request was answered; else the
    // status text of the fault, saying how many numbers were not sent and, when
    // the request under way may have reached the gateway, how many are of unknown
    // state.
    void finished(const QString &failure);

private:
    void startNext();
    void startRequest(const QUrl &url);
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void finish(const QString &failure);
    QString faultText(QNetworkReply *reply) const;
    // Whether the request under way may have been acted on although no answer
    // was taken (no answer in time, a cut-off or refused answer, a server fault).
    bool mayHaveReachedGateway(QNetworkReply *reply) const;

    Settings m_settings;
    QNetworkAccessManager *m_network;
    QTimer *m_timer;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_busy = false;
    bool m_sending = false;

    QString m_account;
    QString m_password;
    QString m_content;
    QStringList m_batches;
    int m_next = 0;
};
