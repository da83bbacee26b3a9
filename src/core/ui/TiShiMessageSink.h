#pragma once

#include "Messages.h"

// Shows every prompt in the prompt dialog, owned by the active window.
class TiShiMessageSink final : public MessageSink
{
public:
    int show(const MessageRequest &request) override;
};
