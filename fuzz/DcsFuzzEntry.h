#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandorFuzz {

// One input of the DCS fuzz target, and of the replay of its corpus: the bytes as a
// peer's stream (cut into frames and checked) when they hold a frame start, else as a
// job file's text; either way the first packet with records written back, stored and
// read again, and read into a tray, and the bytes as an encoded trace. Failures the code reports as
// NUtils::NWException are expected; anything else (a crash, a sanitizer report,
// another exception) is a fault.
void DcsPacketFuzzOne(const uint8_t* data, size_t size);

// The same bytes without the tray, thousands of times faster: the frame cut and
// check, the records written back, every value of every record, the outlines of each
// trace header and the encoded trace formats.
void DcsFrameFuzzOne(const uint8_t* data, size_t size);

// Frames and job files that the program itself writes: a job with its outlines in
// every trace format, a shelf trace, and a few plain records.
// Each seed is a file in folder, which must exist.
void DcsFrameSeeds(const std::string& folder);

} // namespace ZandorFuzz
