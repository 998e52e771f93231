#pragma once

#include "utils/NObservable.h"
#include "utils/NObserver.h"

#include <cstdint>
#include <vector>

namespace ParamTest {

// Remembers every notification it gets: the source and the hint as an integer.
class Recorder : public NObserver {
public:
    void UpdateObserver(NObservable* source, void* hint) override
    {
        mSources.push_back(source);
        mHints.push_back(static_cast<int>(reinterpret_cast<intptr_t>(hint)));
    }
    int Count() const { return static_cast<int>(mHints.size()); }
    void Reset()
    {
        mSources.clear();
        mHints.clear();
    }

    std::vector<NObservable*> mSources;
    std::vector<int> mHints;
};

} // namespace ParamTest
