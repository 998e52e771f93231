#include "tests/support/SelfProgram.h"

#include <filesystem>
#include <system_error>

namespace ZandorTest {

std::vector<std::string> SelfProgram()
{
    std::vector<std::string> command;
#ifdef ZANDOR_TEST_EMULATOR
    command.emplace_back(ZANDOR_TEST_EMULATOR);
#endif
    // An emulator shows the emulated program here, not itself.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    command.push_back(error ? std::string("/proc/self/exe") : self.string());
    return command;
}

} // namespace ZandorTest
