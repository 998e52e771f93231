#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace NUtils {

// The named variables of one message: texts, doubles and integers, each map in
// byte-wise name order. A name may stand in more than one map.
class NWStringVar {
public:
    NWStringVar() = default;
    NWStringVar(std::string name, std::string value);
    virtual ~NWStringVar() = default;
    NWStringVar(const NWStringVar&) = default;
    NWStringVar& operator=(const NWStringVar&) = default;

    void Set(std::string name, std::string value);
    void Set(std::string name, const char* value) { Set(std::move(name), std::string(value)); }
    void Set(std::string name, double value);
    void Set(std::string name, int value);

    // "%NAME%" markers replaced: texts first, then doubles ("%0.4f"), then integers.
    std::string ReplaceVariables(const std::string& text) const;

    const std::map<std::string, std::string>& GetTexts() const { return mTexts; }

private:
    std::map<std::string, std::string> mTexts;
    std::map<std::string, double> mDoubles;
    std::map<std::string, int32_t> mIntegers;
};

} // namespace NUtils
