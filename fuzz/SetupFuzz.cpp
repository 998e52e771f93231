// libFuzzer target of the XML settings files and the dynamic setup files, as the
// setup system reads them from disk.

#include "fuzz/FuzzSupport.h"
#include "fuzz/SetupFuzzEntry.h"
#include "utils/NLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    NLog::mMinLogLevel = 0;
    ZandorFuzz::QuietStdout();
    ZandorFuzz::EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZandorFuzz::SetupFileFuzzOne(data, size);
    return 0;
}
