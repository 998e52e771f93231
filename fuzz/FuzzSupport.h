#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ZandorFuzz {

// A fuzz program runs millions of inputs in a folder of its own: relative paths
// ("setup/", "lang/", "logs/") land there and nowhere else. Called once, from
// LLVMFuzzerInitialize. A memory file system where there is one: the settings
// writers flush every file to the disk.
inline void EnterScratchFolder()
{
    const std::filesystem::path root =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (root / "zandor-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
        std::perror("zandor fuzz scratch folder");
        std::abort();
    }
}

// The texts the code under test prints would bury libFuzzer's own report.
inline void QuietStdout()
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One of count ways to use an input, picked by all of its bytes, so that any mutation
// may pick another: for targets whose every way costs far more than the parser.
inline size_t Pick(const std::string& bytes, size_t count)
{
    uint32_t hash = 2166136261U;
    for (const char byte : bytes) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619U;
    }
    return hash % count;
}

// A broken expectation of a fuzz entry: libFuzzer reports the trap with its input.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "zandor fuzz: %s\n", what);
    __builtin_trap();
}

} // namespace ZandorFuzz
