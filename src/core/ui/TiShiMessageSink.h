#pragma once

#include "Messages.h"

// Shows every prompt in the prompt dialog, owned by the active window. Texts that
// came from the system rather than from the program get a Chinese lead sentence
// (SystemTextWithLead), so a driver's English never stands alone.
class TiShiMessageSink final : public MessageSink
{
public:
    int show(const MessageRequest &request) override;
};

// Every text this program writes is Chinese; a text without a single Chinese
// character was written by the system (database driver, operating system) and is
// shown after lead. Texts with Chinese come back unchanged.
QString SystemTextWithLead(const QString &text, const QString &lead = QStringLiteral("系统错误："));
