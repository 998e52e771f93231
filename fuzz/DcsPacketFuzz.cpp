// libFuzzer target of the DCS packet reader and record parser.

#include "dcs/NDcsElement.h"
#include "fuzz/DcsFuzzEntry.h"
#include "utils/NLog.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Millions of packets: no log files and no protocol echo, and the job model's own
    // prints kept off the terminal libFuzzer reports on.
    NLog::mMinLogLevel = 0;
    NDcsElement::SetConsoleEcho(false);
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZandorFuzz::DcsPacketFuzzOne(data, size);
    return 0;
}
