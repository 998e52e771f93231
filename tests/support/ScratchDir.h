#pragma once

#include <string>

namespace ZandorTest {

// Every test that touches relative folders ("logs/", "lang/", "setup/") runs in a
// fresh folder of its own; each CTest case is its own process, so changing the
// working folder is safe. The folder is removed on destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
    std::string mPrevious;
};

// A fixture file of the test program's own folder (tests/<folder>/data/name).
inline std::string DataPath(const std::string& name)
{
#ifdef ZANDOR_TEST_DATA_DIR
    return std::string(ZANDOR_TEST_DATA_DIR) + "/" + name;
#else
    return "data/" + name;
#endif
}

} // namespace ZandorTest
