#pragma once

#include <string>

namespace tekmiro {

/// Where the engine sends what the user must read. Every message is shown on its own with one
/// OK button and no title of its own; the window shows message boxes, tests record the texts.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    virtual void message(const std::string& text) = 0;
};

} // namespace tekmiro
