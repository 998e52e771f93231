// libFuzzer target of the tracer core's record files.

#include "fuzz/FuzzSupport.h"
#include "fuzz/TracerRecordFuzzEntry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ZandorFuzz::QuietStdout();
    ZandorFuzz::EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZandorFuzz::TracerRecordFuzzOne(data, size);
    return 0;
}
