#pragma once

#include <string>

// The name that every line of its holder carries in the log.
class NLogSource {
public:
    explicit NLogSource(std::string name) : mName(std::move(name)) {}
    explicit NLogSource(const char* name) : mName(name != nullptr ? name : "") {}

    const std::string& GetName() const { return mName; }

private:
    std::string mName;
};
