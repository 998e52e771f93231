#pragma once

#include "process/NChuck.h"
#include "process/NTopSideClamp.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"

#include <memory>
#include <string>
#include <vector>

class NListParam;

// The chucks, one setup file each in the chuck folder, and the two built-in top-side
// clamps. Each chuck's group is registered with the setup system, which writes it
// back when it changes; the store withdraws them before the chucks go.
class NChuckStore : public NObserver {
public:
    explicit NChuckStore(std::string folder = "./setup/ChuckStore/");
    NChuckStore(const NChuckStore&) = delete;
    NChuckStore& operator=(const NChuckStore&) = delete;
    ~NChuckStore() override;

    void Load();
    // On a selection (hint 5) of one of the two lists, the chosen chuck or clamp is the
    // only one installed.
    void UpdateObserver(NObservable* source, void* hint) override;

    // Accepted: no "- Copy" in the path, no ".counters.xml" in the name, and the
    // name's first ".xml" ends it.
    static bool IsChuckFileName(const std::string& path);
    // "ChuckStore/" and the name after the last "/" or "\".
    static std::string SetupKeyOf(const std::string& path);

    std::string mFolder;
    std::vector<std::unique_ptr<NChuck>> mChucks;
    std::vector<std::unique_ptr<NTopSideClamp>> mClamps;
    NLogSource mLog{"Chuck Store"};
    // Not set by anything in the program; a selection list whose items carry chucks
    // (or clamps) as their data.
    NListParam* mChuckSelection = nullptr;
    NListParam* mClampSelection = nullptr;

private:
    std::vector<std::string> mKeys;
};
