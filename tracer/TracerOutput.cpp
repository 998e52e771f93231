/*
 * Keeps one stream pointer that printing and flushing look up on each call. Null stands for
 * stdout, so a redirect takes effect at the next print.
 */
#include "tracer/TracerOutput.h"

#include <cstdarg>

namespace {
FILE* gCoreStream = nullptr;
}

bool gWriteTempDebugFiles = false;
FILE* gTraceDebugFile = nullptr;

FILE* CoreOutput()
{
    return gCoreStream != nullptr ? gCoreStream : stdout;
}

void SetCoreOutput(FILE* stream)
{
    gCoreStream = stream;
}

void CorePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(CoreOutput(), format, args);
    va_end(args);
}

void CoreFlush()
{
    std::fflush(CoreOutput());
}
