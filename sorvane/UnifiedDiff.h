#pragma once

#include "RewrittenPage.h"

#include <ostream>

namespace sorvane {

/// Writes to `out` how `page` would change, as a unified diff (three lines of context) whose
/// lines are decoded from the page's encoding for a UTF-8 terminal (see text::visibleText). Where the page's line ends
/// change (CR becoming CR LF), every line of its diff shows its line end as "␍␊" or "␍"; a last
/// line without a line end is followed by "\ No newline at end of file". A page of very many
/// lines shows as removed and added whole, so that memory stays small.
void writeUnifiedDiff(std::ostream& out, const RewrittenPage& page);

} // namespace sorvane
