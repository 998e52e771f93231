#pragma once

// The process's resident size, for the benchmarks that count what an object holds.

#include <fstream>
#include <unistd.h>

namespace ZandorBench {

inline long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace ZandorBench
