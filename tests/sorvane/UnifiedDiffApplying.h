#pragma once

#include <string>

/// The page `original` changed as the unified diff `diff` of one page (as a dry run prints it)
/// says, rebuilt byte for byte from the diff's decoded lines: what the diff claims a run makes of
/// the page. Fails the current test where a removed or kept line of the diff is not the page's.
std::string applyUnifiedDiff(const std::string& original, const std::string& diff);
