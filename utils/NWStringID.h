#pragma once

#include "utils/NWClassID.h"

namespace NUtils {

// The identity of one text: its table and its key. The key is normalised whenever
// an id is made or copied.
class NWStringID : public NWClassID {
public:
    NWStringID(const NWClassID* classId, const char* key);
    NWStringID(const NWClassID& classId, const std::string& key) : NWStringID(&classId, key.c_str()) {}
    NWStringID(const NWStringID& other);
    NWStringID& operator=(const NWStringID& other);

    const std::string& GetKey() const { return mKey; }
    // namespace_class_key
    std::string ToString() const;

private:
    std::string mKey;
};

} // namespace NUtils
