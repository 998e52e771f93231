#pragma once

#include <string>

namespace NUtils {

// The identity of one text table: namespace and class name.
class NWClassID {
public:
    NWClassID(std::string nameSpace, std::string className)
        : mNameSpace(std::move(nameSpace)), mClassName(std::move(className)) {}
    virtual ~NWClassID() = default;
    NWClassID(const NWClassID&) = default;
    NWClassID& operator=(const NWClassID&) = default;

    const std::string& GetNameSpace() const { return mNameSpace; }
    const std::string& GetClassName() const { return mClassName; }

protected:
    std::string mNameSpace;
    std::string mClassName;
};

} // namespace NUtils
