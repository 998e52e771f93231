#pragma once

class NProcessToolType;

// The process tool type that holds a tool's machining values; not owned, null until
// the tool's assembly resolves it and for a name the process data does not know.
class NToolProcessData {
public:
    NToolProcessData() = default;
    virtual ~NToolProcessData() {}

    NProcessToolType* mToolType = nullptr;
};
