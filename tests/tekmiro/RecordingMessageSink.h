#pragma once

#include "tekmiro/MessageSink.h"

#include <string>
#include <utility>
#include <vector>

/// Keeps every message, in order, for tests to look at.
class RecordingMessageSink : public tekmiro::MessageSink {
public:
    void message(const std::string& text) override { messages.push_back(text); }

    /// The messages since the last call, which forgets them.
    std::vector<std::string> take() { return std::exchange(messages, {}); }

    std::vector<std::string> messages;
};
