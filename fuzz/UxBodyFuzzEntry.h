#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandorFuzz {

// One input of the broker-body fuzz target, and of the replay of its corpus: the
// bytes as the body of a value change ("dataChanged") and of a reply ("getValue"),
// both UxGetSetValue records, read through the record codec with its limits. A read
// ends with the record or a Thrift exception; a record that was read writes out and
// reads back as the same bytes.
void UxBodyFuzzOne(const uint8_t* data, size_t size);

// Bodies as the record codec writes them.
// Each seed is a file in folder, which must exist.
void UxBodySeeds(const std::string& folder);

} // namespace ZandorFuzz
