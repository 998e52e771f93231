// libFuzzer target of the backup archives, as the restore reads them.

#include "fuzz/FuzzSupport.h"
#include "fuzz/RestoreFuzzEntry.h"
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
    ZandorFuzz::RestoreArchiveFuzzOne(data, size);
    return 0;
}
