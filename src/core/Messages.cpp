/*
 * Routes every prompt through one replaceable MessageSink. Without a window layer, the console
 * sink logs the prompt and returns the close-box answer. The ShowMsg, AskMsg and MsgBox helpers
 * only fill a MessageRequest with a title, text or lines, a button set and a picture. send then
 * clamps the button set to 0..2 before the sink sees it.
 */
#include "Messages.h"

#include "Logging.h"

namespace {

// Used when no window layer is present (command line, logic tests without a sink):
// the prompt is logged and answered as if its close box had been clicked.
class ConsoleSink final : public MessageSink
{
public:
    int show(const MessageRequest &request) override
    {
        // When lines are given, they replace the text, one per line.
        const QString text = request.lines.isEmpty() ? request.text : request.lines.join(QLatin1Char('\n'));
        qCInfo(lcCore).noquote().nospace() << (request.title.isEmpty() ? QStringLiteral("提示") : request.title)
                                           << ": " << text;
        return CloseBoxResult(request.buttons);
    }
};

ConsoleSink consoleSink;
MessageSink *currentSink = &consoleSink;

int send(MessageRequest request)
{
    request.buttons = qBound(0, request.buttons, 2);
    return currentSink->show(request);
}

} // namespace

// Button sets 0, 1 and 2 map to 1, 7 and 2. Values outside that range are clamped first, so -3
// behaves like 0 and gives 1.
int CloseBoxResult(int buttons)
{
    switch (qBound(0, buttons, 2)) {
    case 0: return 1;
    case 1: return 7;
    default: return 2;
    }
}

void SetMessageSink(MessageSink *sink)
{
    // A null sink brings back the console sink, so currentSink is never null.
    currentSink = sink ? sink : &consoleSink;
}

MessageSink *CurrentMessageSink()
{
    return currentSink;
}

int ShowMsg(const QString &text)
{
    return send({QStringLiteral("提示"), text, {}, 0, 0});
}

int ShowMsgIcon(const QString &text, int picture)
{
    return send({QStringLiteral("提示"), text, {}, 0, picture});
}

int AskMsg(const QString &text, int buttons, int picture)
{
    return send({QStringLiteral("提示"), text, {}, buttons, picture});
}

int MsgBox(const QString &title, const QString &text, int buttons, int picture)
{
    return send({title, text, {}, buttons, picture});
}

int MsgBoxLines(const QStringList &lines, int buttons, int picture)
{
    // With no title, the console sink logs the default title "提示".
    return send({QString(), QString(), lines, buttons, picture});
}
