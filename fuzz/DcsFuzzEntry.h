#pragma once

#include <cstddef>
#include <cstdint>

namespace ZandorFuzz {

// One input of the DCS fuzz target, and of the replay of its corpus: the bytes as a
// peer's stream (cut into frames, checked, written back), as a job file's text, as
// the records of a job read into a tray, and as an encoded trace. Failures the code
// reports as NUtils::NWException are expected; anything else (a crash, a sanitizer
// report, another exception) is a fault.
void DcsPacketFuzzOne(const uint8_t* data, size_t size);

} // namespace ZandorFuzz
