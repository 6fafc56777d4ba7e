#pragma once

#include "tekmiro/MessageSink.h"

#include <string>
#include <utility>
#include <vector>

/// Keeps every message, in the words the window shows, in order, for tests to look at.
class RecordingMessageSink : public tekmiro::WordingMessageSink {
public:
    /// The messages since the last call, which forgets them.
    std::vector<std::string> take() { return std::exchange(messages, {}); }

    std::vector<std::string> messages;

protected:
    void show(const std::string& text) override { messages.push_back(text); }
};
