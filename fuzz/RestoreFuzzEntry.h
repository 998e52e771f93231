#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandorFuzz {

// One input of the restore fuzz target, and of the replay of its corpus: the bytes
// as a backup archive that the restore reads and puts back into a working folder.
// The caller's working folder at the first call becomes the scratch root: the
// restore works in a folder three levels below it, beside a folder of files it must
// never touch, which links inside the working folder point to. After every restore
// nothing outside the working folder may have changed.
void RestoreArchiveFuzzOne(const uint8_t* data, size_t size);

// Archives as the backup takes them. Each seed is a file in folder, which must exist.
void RestoreArchiveSeeds(const std::string& folder);

} // namespace ZandorFuzz
