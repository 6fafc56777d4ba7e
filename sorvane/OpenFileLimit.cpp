#include "OpenFileLimit.h"

#include <sys/resource.h>

namespace sorvane {

void allowAllPermittedOpenFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Where it cannot be raised the run still works, with less room to spare.
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace sorvane
