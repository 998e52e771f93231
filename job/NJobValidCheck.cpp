/*
 * Collects parameter checks in the order they are added and reports the first failure as an
 * exception with the owner's text.
 */
#include "job/NJobValidCheck.h"

#include "params/NParam.h"
#include "utils/NWException.h"
#include "utils/NWLanguage.h"
#include "utils/NWStringID.h"

namespace NJob {

void NJobValidCheck::AddCheck(const NParam* param, unsigned int flags, const char* key)
{
    mEntries.push_back(Entry{param, flags, key});
}

void NJobValidCheck::Validate(uint32_t mask) const
{
    for (const Entry& entry : mEntries) {
        // One shared bit is enough: flags 48 are tested under mask 16 or 32. Flags 0 and a null
        // parameter always pass.
        if ((entry.mFlags & mask) == 0 || entry.mParam == nullptr || entry.mParam->IsValid()) {
            continue;
        }
        if (mLanguage == nullptr) {
            // An owner that never gave its text handle still reports which check failed.
            static const NUtils::NWClassID orphan("NJob", "NJobValidCheck");
            throw NUtils::NWException(NUtils::NWStringID(&orphan, entry.mKey));
        }
        throw NUtils::NWException(mLanguage, entry.mKey);
    }
}

} // namespace NJob
