#pragma once

#include "platform/RichTextBox.h"

#include <functional>
#include <string_view>

namespace tekmiro {

/// Replaces the text of `box` with `preview` (UTF-8, LF between lines), a slice of lines at a
/// time, calling `between` after each slice so that the window can keep painting while a long
/// file fills the box. The box ends up as `box.setText(preview)` would leave it.
void fillPreview(platform::RichTextBox& box, std::string_view preview, const std::function<void()>& between);

} // namespace tekmiro
