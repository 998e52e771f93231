#pragma once

// OpenCV spreads its work over a pool of its own threads unless told otherwise. The
// lens pictures are drawn on their owners' threads beside the cycle and the brokers:
// each picture's work stays on the thread that draws it, and no pool runs behind the
// program's own threads.
class NPictureThreads {
public:
    // Once per process; every picture class calls it before it draws.
    static void DrawOnCallingThread();
};
