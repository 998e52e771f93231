#pragma once

class NDcsParser;

namespace NJob {
class NTray;
}

// A packet's records read into the job: the fixed sequence of labels a job reader
// asks for, with the values that several labels decide together (fallback labels,
// the edge type from the frame type, the step-bevel flags).
class NDcsJobReader {
public:
    static void Read(const NDcsParser& parser, NJob::NTray* tray);
};
