#pragma once

namespace sorvane {

/// Lets the process keep open as many files as the system permits it (the soft limit raised to
/// the hard one): a run holds a few hundred pages' files at once while it reads ahead and makes
/// groups durable, which the usual soft limit of 1024 leaves little room for.
void allowAllPermittedOpenFiles();

} // namespace sorvane
