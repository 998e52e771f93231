#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace Kervanta {
namespace Services {
namespace Connector {

// Where the connector's lines go. A library that other programs load must not
// write into their standard output, so every line of the connector goes to the
// sink its caller gives in the settings; without one, to standard error.
//
// A line comes without its newline and without colour codes: the colours that the
// queue declarations and the broker's refusals have on a terminal are the level's,
// added by a sink that writes to one (Coloured). The sink is called on the caller's
// threads and on the reader thread, at times with the connector's locks held: it
// must not call back into the connector, and it must be safe to call from several
// threads at once.
class KervantaServiceLog {
public:
    enum LEVEL {
        INFO = 0,    // what the connector does
        NOTICE = 1,  // a queue the broker declared (underlined yellow on a terminal)
        WARNING = 2, // a failure the connector goes on from: a lost link, a consumer that failed
        ERROR = 3,   // the broker refused or closed something (red on a terminal)
    };

    using Sink = std::function<void(LEVEL level, const std::string& line)>;

    // Without a sink: standard error.
    explicit KervantaServiceLog(Sink sink = Sink());

    void Write(LEVEL level, const std::string& line) const;

    // Each line on a line of its own, coloured when the stream is a terminal at the
    // time it is written. The stream must outlive the sink.
    static Sink ToStream(std::FILE* stream);
    // The line between the level's colour codes, for a terminal.
    static std::string Coloured(LEVEL level, const std::string& line);

private:
    const Sink mSink;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
