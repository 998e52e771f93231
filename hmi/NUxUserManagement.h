#pragma once

#include "Pages_types.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxList.h"
#include "hmi/NUxString.h"
#include "utils/NObserver.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class NUserManagement;

// The login dialog of the home page, bound to the user management. The operator's
// input reaches three values only: the chosen user, the typed access code and the
// command ("VERIFY", "CLOSE"). The level in force and the outcome of a check are
// shown and never taken from outside: only the user management changes them, after
// it has checked a code. The typed code is never sent back; once a check has
// emptied it, the dialog's entry is emptied on the UX server too.
class NUxUserManagement : public UxUserManagement, public NObserver {
public:
    // users may be null: the record keeps its defaults and nothing is bound.
    NUxUserManagement(NUserManagement* users, std::string prefix);
    NUxUserManagement(const NUxUserManagement&) = delete;
    NUxUserManagement& operator=(const NUxUserManagement&) = delete;
    ~NUxUserManagement() override;

    // Sends the shown values that changed: header, check result, message, level,
    // and the emptied code entry.
    void UpdateObserver(NObservable* source, void* hint) override;

    UxUserManagement Record() const;

private:
    void Bind();
    std::string Uri(const NParam& param, const char* suffix) const;

    NUserManagement* mUsers;
    std::string mPrefix;
    std::string mWidgetPrefix;
    std::unique_ptr<NUxList> mUserList;
    std::unique_ptr<NUxString> mCommand;
    std::unique_ptr<NUxCommand> mOk;
    std::unique_ptr<NUxCommand> mCancel;
    // What this dialog registered with the input broker itself, by URI and object.
    std::vector<std::pair<std::string, const void*>> mWatches;
    // Whether the UX server's code entry may still hold what the operator typed.
    bool mCodeTyped = false;
    mutable std::mutex mLock;
};
