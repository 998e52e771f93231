#pragma once

class NDcsParser;

namespace NJob {
class NTray;
}

// The job written as the records of one packet: the fixed sequence of labels of a
// stored or sent job, each through the parser of the packet.
class NDcsJobWriter {
public:
    static void Write(NDcsParser* parser, const NJob::NTray& tray);
};
