#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandorFuzz {

// One input of the settings fuzz target, and of the replay of its corpus, in the
// working folder the caller chose: the bytes as an XML settings file read by the
// setup system (parameters by address and a named group), and as a dynamic setup
// file, its default file and its temporary copy. What a save writes after a load must
// load again with the same values. Failures the code reports as NUtils::NWException
// are expected; anything else is a fault.
void SetupFileFuzzOne(const uint8_t* data, size_t size);

// Settings files and dynamic setup files as the setup system saves them.
// Each seed is a file in folder, which must exist.
void SetupFileSeeds(const std::string& folder);

} // namespace ZandorFuzz
