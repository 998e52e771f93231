/*
 * Builds text ids with normalised keys, so that spellings differing only in outer blanks find the
 * same entry.
 */
#include "utils/NWStringID.h"

#include "utils/NWString.h"

namespace NUtils {

// The class id must not be null; a null key becomes an empty one.
NWStringID::NWStringID(const NWClassID* classId, const char* key)
    : NWClassID(*classId), mKey(NWString::Normalise(key != nullptr ? key : ""))
{
}

NWStringID::NWStringID(const NWStringID& other) : NWClassID(other), mKey(NWString::Normalise(other.mKey))
{
}

NWStringID& NWStringID::operator=(const NWStringID& other)
{
    NWClassID::operator=(other);
    mKey = NWString::Normalise(other.mKey);
    return *this;
}

std::string NWStringID::ToString() const
{
    return mNameSpace + "_" + mClassName + "_" + mKey;
}

} // namespace NUtils
