#pragma once

#include <QFont>

namespace platform {

/// The Japanese proportional gothic face the windows are drawn in, at `points` points.
/// Its name maps to IPA P Gothic, registered by `registerFontSubstitutions`.
QFont gothicFont(double points, bool bold = false);

/// Maps the face names the windows use to fonts that this system has. Call once at start.
void registerFontSubstitutions();

} // namespace platform
