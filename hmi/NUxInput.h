#pragma once

// What a binding offers the operator for one value. A value a page only shows is
// output only: input to it is refused and answered with what the page shows. An
// offered value takes input from the user level given here up; a UI parameter's
// own enabled flag and required level apply on top of it.
class NUxInput {
public:
    static NUxInput OutputOnly() { return NUxInput(false, 0); }
    // level: a user level of NUserManagement (0 "Base", 1 "Tech", 2 "Admin").
    static NUxInput Offered(int level = 0) { return NUxInput(true, level); }

    bool IsOffered() const { return mOffered; }
    int GetLevel() const { return mLevel; }

    bool operator==(const NUxInput& other) const { return mOffered == other.mOffered && mLevel == other.mLevel; }
    bool operator!=(const NUxInput& other) const { return !(*this == other); }

private:
    NUxInput(bool offered, int level) : mOffered(offered), mLevel(level) {}

    bool mOffered;
    int mLevel;
};
