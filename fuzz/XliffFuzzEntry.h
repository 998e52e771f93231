#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandorFuzz {

// One input of the translation-file fuzz target, and of the replay of its corpus, in
// the working folder the caller chose: the bytes as "lang/ZDR.de.xliff" read into
// the texts of a page, then the export of those texts, which must read back as the
// same translations.
void XliffFuzzOne(const uint8_t* data, size_t size);

// Translation files as the export writes them.
// Each seed is a file in folder, which must exist.
void XliffSeeds(const std::string& folder);

} // namespace ZandorFuzz
