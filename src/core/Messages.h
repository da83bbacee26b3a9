#pragma once

#include <QString>
#include <QStringList>

// One prompt to the user. Buttons: 0 = "确定" (result 1), 1 = Yes/No (6/7),
// 2 = Yes/No/Cancel (6/7/2); values above 2 count as 2. Picture 0 keeps the
// built-in picture; 1 goes with questions and 2 with errors.
struct MessageRequest
{
    QString title;
    QString text;
    QStringList lines;   // non-empty: shown one per line, no title
    int buttons = 0;
    int picture = 0;
};

// Where prompts go. The window layer installs the prompt dialog; tests install a
// scripted sink that answers without blocking.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual int show(const MessageRequest &request) = 0;
};

// The answer given when a prompt is closed without a button (1, 7 or 2).
int CloseBoxResult(int buttons);

void SetMessageSink(MessageSink *sink);   // nullptr restores the console sink
MessageSink *CurrentMessageSink();

int ShowMsg(const QString &text);
int ShowMsgIcon(const QString &text, int picture);
int AskMsg(const QString &text, int buttons, int picture);
int MsgBox(const QString &title, const QString &text, int buttons, int picture);
int MsgBoxLines(const QStringList &lines, int buttons, int picture);
