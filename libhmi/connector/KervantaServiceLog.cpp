#include "libhmi/connector/KervantaServiceLog.h"

#include <unistd.h>

#include <utility>

namespace Kervanta {
namespace Services {
namespace Connector {

KervantaServiceLog::KervantaServiceLog(Sink sink) : mSink(sink ? std::move(sink) : ToStream(stderr)) {}

void KervantaServiceLog::Write(LEVEL level, const std::string& line) const
{
    mSink(level, line);
}

KervantaServiceLog::Sink KervantaServiceLog::ToStream(std::FILE* stream)
{
    return [stream](LEVEL level, const std::string& line) {
        // Asked for each line: a program may send its output elsewhere after it
        // made the connector.
        const bool terminal = isatty(fileno(stream)) == 1;
        const std::string text = (terminal ? Coloured(level, line) : line) + "\n";
        // One write for the whole line, so that lines of other threads do not cut into it.
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    };
}

std::string KervantaServiceLog::Coloured(LEVEL level, const std::string& line)
{
    switch (level) {
    case NOTICE:
        return "\033[4;33m" + line + "\033[0m";
    case ERROR:
        return "\033[31m" + line + "\033[0m";
    case INFO:
    case WARNING:
        break;
    }
    return line;
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
