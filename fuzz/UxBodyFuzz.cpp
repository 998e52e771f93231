// libFuzzer target of the Thrift bodies the program receives from the broker.

#include "fuzz/UxBodyFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZandorFuzz::UxBodyFuzzOne(data, size);
    return 0;
}
