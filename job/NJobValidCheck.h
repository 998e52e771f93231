#pragma once

#include <cstdint>
#include <vector>

class NParam;

namespace NUtils {
class NWLanguage;
}

namespace NJob {

// The checks one job object declares on its parameters: which parameter must be valid,
// under which flag bits, and the key of the owner's text table that reports it. The
// list refers to its parameters and to the owner's text handle; both are members of the
// same owner and outlive it.
class NJobValidCheck {
public:
    static constexpr uint32_t ALL_FLAGS = 0xFFFFFFFF;

    struct Entry {
        const NParam* mParam;
        uint32_t mFlags;
        const char* mKey;
    };

    NJobValidCheck() = default;
    // A copy would point at the parameters of the object it was copied from.
    NJobValidCheck(const NJobValidCheck&) = delete;
    NJobValidCheck& operator=(const NJobValidCheck&) = delete;

    void SetLanguage(const NUtils::NWLanguage* language) { mLanguage = language; }
    const NUtils::NWLanguage* GetLanguage() const { return mLanguage; }

    void AddCheck(const NParam* param, unsigned int flags, const char* key);
    void Clear() { mEntries.clear(); }

    const std::vector<Entry>& GetEntries() const { return mEntries; }
    int Size() const { return static_cast<int>(mEntries.size()); }

    // The first entry whose flags share a bit with mask and whose parameter is not valid
    // throws its key in the owner's text table; nothing is changed.
    void Validate(uint32_t mask) const;

private:
    const NUtils::NWLanguage* mLanguage = nullptr;
    std::vector<Entry> mEntries;
};

} // namespace NJob
