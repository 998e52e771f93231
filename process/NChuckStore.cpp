/*
 * Keeps the chucks found in a folder and two fixed clamps, and marks which of them is installed.
 * Load registers each chuck's group with the setup system under a key made from its file name; the
 * destructor withdraws those keys before it frees the chucks, as the setup system holds plain
 * pointers to them. UpdateObserver turns a list selection into the installed flags.
 */
#include "process/NChuckStore.h"

#include "params/NListParam.h"
#include "params/NSetupSystem.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"

NChuckStore::NChuckStore(std::string folder) : mFolder(std::move(folder))
{
}

NChuckStore::~NChuckStore()
{
    // The setup system's saver would otherwise write a chuck that no longer exists.
    for (const std::string& key : mKeys) {
        NSetupSystem::RemoveParamGroup(key);
    }
    while (!mChucks.empty()) {
        mChucks.pop_back();
    }
    while (!mClamps.empty()) {
        mClamps.pop_back();
    }
}

bool NChuckStore::IsChuckFileName(const std::string& path)
{
    if (path.find("- Copy") != std::string::npos) {
        return false;
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t xml = name.find(".xml");
    // "A.xml" passes, as 1 + 4 is its size; "A.xml.bad" and "A.xml.xml" do not. The npos test is
    // needed because npos + 4 wraps to 3, which would let a three-letter name such as "abc" pass.
    return name.find(".counters.xml") == std::string::npos && xml != std::string::npos && xml + 4 == name.size();
}

std::string NChuckStore::SetupKeyOf(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    // "./setup/ChuckStore/A.xml" gives "ChuckStore/A.xml"; files of the same name in different
    // folders would share a key.
    return "ChuckStore/" + (separator == std::string::npos ? path : path.substr(separator + 1));
}

void NChuckStore::Load()
{
    NFolder folder(mFolder);
    folder.ScanForFiles();
    for (const std::string& path : folder.GetFiles()) {
        if (!IsChuckFileName(path)) {
            NLog::Log(&mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_2, "Ignoring file <%s>", path.c_str());
            continue;
        }
        NLog::Log(&mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "Loading file <%s>", path.c_str());
        auto chuck = std::make_unique<NChuck>();
        const std::string key = SetupKeyOf(path);
        // Registration comes before LoadParamGroup, which finds the group by its key. Moving the
        // unique_ptr into mChucks leaves the chuck at its address, so the registered pointer stays
        // good.
        NSetupSystem::AddParamGroup(key, chuck.get());
        mKeys.push_back(key);
        mChucks.push_back(std::move(chuck));
        NSetupSystem::LoadParamGroup(key);
    }
    // The clamps have no file and are not registered here, so their installed flags start afresh
    // with each store.
    mClamps.push_back(std::make_unique<NTopSideClamp>("19x19", 1, 19, 19));
    mClamps.push_back(std::make_unique<NTopSideClamp>("17x17", 2, 17, 17));
}

void NChuckStore::UpdateObserver(NObservable* source, void* hint)
{
    if (NListParam::ChangeTypeOf(hint) != NListParam::ITEM_SELECTED) {
        return;
    }
    if (mChuckSelection != nullptr && source == mChuckSelection) {
        const auto item = mChuckSelection->GetListItem(-1);
        // Items are matched by address. With no item, or one without data, chosen is null, and the
        // loop marks every chuck as not installed.
        const void* chosen = item != nullptr ? item->mData : nullptr;
        for (const auto& chuck : mChucks) {
            chuck->mInstalled.SetValue(chuck.get() == chosen);
        }
    }
    if (mClampSelection != nullptr && source == mClampSelection) {
        const auto item = mClampSelection->GetListItem(-1);
        const void* chosen = item != nullptr ? item->mData : nullptr;
        for (const auto& clamp : mClamps) {
            // The flags change one after another in list order, so an observer of one clamp may
            // briefly see two installed, or none.
            clamp->mInstalled.SetValue(clamp.get() == chosen);
        }
    }
}
