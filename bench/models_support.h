#pragma once

#include <git2.h>
#include <sys/resource.h>

#include <initializer_list>

namespace modelsbench {

// The program initialises libgit2 at start-up; the models' Git queries need it here too.
inline void initLibGit()
{
    static const int once = git_libgit2_init();
    (void)once;
}

// Processor seconds used so far by this process and by its finished children (the git runs a
// model started). On a busy machine the ratio of processor time is the steadier figure.
inline double cpuSelfAndChildren()
{
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

}
