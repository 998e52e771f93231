#pragma once

#include <string>

class NSetupAddress;
class NSetupFile;

// A reader and writer of one form of setup file.
class NSetupParser {
public:
    NSetupParser() = default;
    NSetupParser(const NSetupParser&) = delete;
    NSetupParser& operator=(const NSetupParser&) = delete;
    virtual ~NSetupParser() = default;

    // Applies the part of the file that lies at the address's folder to the
    // registered parameters of file's tree.
    virtual void Read(std::string path, NSetupFile* file, NSetupAddress* address) = 0;
    // Writes file's whole tree; false when the file could not be put in place.
    virtual bool Write(std::string path, NSetupFile* file) = 0;
};
