#include "utils/NProcessState.h"

#include <algorithm>
#include <tuple>

NProcessState& NProcessState::Process()
{
    // Built on first use: the registrars of other files run during static
    // initialisation, in an order nobody chooses.
    static NProcessState process;
    return process;
}

void NProcessState::ResetAll()
{
    Process().Run();
}

void NProcessState::ResetFloor(Floor floor)
{
    Process().Run(floor);
}

NProcessState::Registrar::Registrar(Floor floor, int step, const char* name, void (*reset)())
{
    Process().Register(floor, step, name, reset);
}

void NProcessState::Register(Floor floor, int step, std::string name, std::function<void()> reset)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mEntries.push_back(Entry{floor, step, std::move(name), std::move(reset)});
}

std::vector<NProcessState::Entry> NProcessState::Ordered() const
{
    std::vector<Entry> entries;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        entries = mEntries;
    }
    // The name settles a tie, so that the order never hangs on the link order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::make_tuple(-a.mFloor, -a.mStep, a.mName) < std::make_tuple(-b.mFloor, -b.mStep, b.mName);
    });
    return entries;
}

void NProcessState::Run() const
{
    for (const Entry& entry : Ordered()) {
        entry.mReset();
    }
}

void NProcessState::Run(Floor floor) const
{
    for (const Entry& entry : Ordered()) {
        if (entry.mFloor == floor) {
            entry.mReset();
        }
    }
}
