/*
 * Starts from the declared defaults, with each option ticked, and leaves the line-number texts
 * empty.
 */
#include "RewriteSettings.h"

namespace tekmiro {

RewriteSettings RewriteSettings::initial() {
    RewriteSettings settings;
    settings.title = kInitialTitle;
    settings.bodyTag = kInitialBodyTag;
    settings.block1 = kInitialBlock1;
    settings.block2 = kInitialBlock2;
    return settings;
}

} // namespace tekmiro
