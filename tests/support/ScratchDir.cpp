/*
 * Moves the process into a new temporary folder and, on destruction, back to the previous one
 * before deleting the folder with its content.
 */
#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace ZandorTest {

ScratchDir::ScratchDir()
{
    mPrevious = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "zandor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    mPath = pattern;
    std::filesystem::current_path(mPath);
}

ScratchDir::~ScratchDir()
{
    // The error-code overloads keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(mPrevious, ignored);
    std::filesystem::remove_all(mPath, ignored);
}

} // namespace ZandorTest
