// libFuzzer target of the DCS frame cut and check, the records and the trace
// decoders, without the job tray.

#include "dcs/NDcsElement.h"
#include "fuzz/DcsFuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "utils/NLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    NLog::mMinLogLevel = 0;
    NDcsElement::SetConsoleEcho(false);
    ZandorFuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZandorFuzz::DcsFrameFuzzOne(data, size);
    return 0;
}
