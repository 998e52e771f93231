#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ZandorTest {

// Every input a fuzzer kept (fuzz/), replayed through the fuzzer's own entry under
// the sanitizers of the test build: none may crash, hang or throw. Returns how many
// inputs the folder held.
template <typename Entry> size_t ReplayCorpus(const std::string& folder, Entry entry)
{
    size_t replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (!file.is_regular_file()) {
            continue;
        }
        std::ifstream stream(file.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().filename().string());
        EXPECT_NO_THROW(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ++replayed;
    }
    return replayed;
}

} // namespace ZandorTest
