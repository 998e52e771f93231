#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandorFuzz {

// One input of the tracer-record fuzz target, and of the replay of its corpus, in
// the working folder the caller chose: the first 192 bytes as "setup/Setup.dat" and
// the rest, if any, as "setup/Constants.dat", read by the core's start-up against
// the simulated board; then the corrections, measures, offsets and verifications of
// an eye for every object and frame type with those records; a store of the setup
// record reads back byte for byte.
void TracerRecordFuzzOne(const uint8_t* data, size_t size);

// Record files as the core creates and stores them.
// Each seed is a file in folder, which must exist.
void TracerRecordSeeds(const std::string& folder);

} // namespace ZandorFuzz
