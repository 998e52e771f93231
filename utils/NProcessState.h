#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What lives once per process: an instance behind GetInstance, a seam's installed
// side, a class-wide setting. Each registers here, in its own source file, how it is
// brought back to the state the process starts with; ResetAll brings them all back.
// The test programs call it before every test, so that each test starts as a new
// process would, whatever ran before it.
//
// The order is fixed: the higher floors first, because their objects use those
// below (a broker's setter reaches the user management, the tracer worker runs the
// tracer core, everything reads the tick clock).
class NProcessState {
public:
    // The floors of the tree, lowest first, as cmake/ZandorFolders.cmake lists them.
    enum Floor : int { LIBHMI = 0, UTILS, PARAMS, PROCESS, JOB, TRACER, DCS, MACHINE, CYCLE, HMI, PAGES, APP };

    struct Entry {
        Floor mFloor;
        // Within a floor the higher step goes first: an object that uses another of
        // its floor has the higher step.
        int mStep;
        std::string mName;
        std::function<void()> mReset;
    };

    // The process's registry.
    static NProcessState& Process();
    // Every reset of the process's registry, in order.
    static void ResetAll();
    // Only the resets of one floor, in order. For whoever lent an object of its own to
    // a thread of that floor (a stream to the tracer core, a page to the input
    // broker): the thread ends while the object is still there, and what the floors
    // below hold stays for its other objects.
    static void ResetFloor(Floor floor);

    // Registers with the process's registry during static initialisation of the file
    // that holds the state: a file the program does not link holds nothing to bring
    // back, and one it links registers before main.
    class Registrar {
    public:
        Registrar(Floor floor, int step, const char* name, void (*reset)());
    };

    void Register(Floor floor, int step, std::string name, std::function<void()> reset);
    // The entries in the order Run calls them.
    std::vector<Entry> Ordered() const;
    // Calls every reset once, top floor first; the registry's lock is not held, so a
    // reset may use any object of the process.
    void Run() const;
    void Run(Floor floor) const;

private:
    mutable std::mutex mLock;
    std::vector<Entry> mEntries;
};
