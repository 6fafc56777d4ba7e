#pragma once

namespace files {

/// Gives the file open as `to` the extended attributes of the file open as `from`: its access
/// control list (an attribute of the system's) and the attributes users set. An access control
/// list that `to` took from its folder's default, and `from` lacks, is removed. Gives 0 or the
/// error number of the first attribute that could not be carried.
int copyExtendedAttributes(int from, int to);

} // namespace files
