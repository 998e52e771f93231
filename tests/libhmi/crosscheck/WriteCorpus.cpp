// Writes, for every UX record, the body of a default-constructed record and the
// body of a filled one into the folder given as the only argument, as
// <record>.default.bin and <record>.filled.bin, for the Python cross-check.

#include <fstream>
#include <iostream>
#include <string>

#include "libhmi/UxRecordCodec.h"
#include "tests/libhmi/support/RecordCatalog.h"

namespace {

bool WriteBody(const std::string& path, const std::string& body)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(body.data(), static_cast<std::streamsize>(body.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    using Kervanta::Services::Connector::UxRecordCodec;
    for (const LibhmiTest::RecordCatalog::Kind& kind : LibhmiTest::RecordCatalog::All()) {
        const std::string base = folder + "/" + kind.mName;
        if (!WriteBody(base + ".default.bin", UxRecordCodec::Encode(*kind.mMake())) ||
            !WriteBody(base + ".filled.bin", UxRecordCodec::Encode(*LibhmiTest::RecordCatalog::Filled(kind)))) {
            std::cerr << "cannot write " << base << "\n";
            return 1;
        }
    }
    return 0;
}
