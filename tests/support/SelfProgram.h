#pragma once

#include <string>
#include <vector>

namespace ZandorTest {

// The command that starts this test program once more: its own file, preceded by
// the emulator when the build runs its tests under one (the arm64 build under
// QEMU, which cannot start a program of another architecture by itself).
std::vector<std::string> SelfProgram();

} // namespace ZandorTest
