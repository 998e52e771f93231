// libFuzzer target of the XLIFF translation files.

#include "fuzz/FuzzSupport.h"
#include "fuzz/XliffFuzzEntry.h"
#include "utils/NLog.h"

// Quiets logging and standard output and enters a scratch folder once, before the first input,
// because each input is then written to disk.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    NLog::mMinLogLevel = 0;
    ZandorFuzz::QuietStdout();
    ZandorFuzz::EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZandorFuzz::XliffFuzzOne(data, size);
    return 0;
}
