#pragma once

#include "dcs/NDcsIo.h"

// The transport of the local-file connection: a file read into the input stream.
class NDcsFile : public NDcsIo {
public:
    explicit NDcsFile(const NDcsEnvironment& environment) : NDcsIo(environment) {}
    ~NDcsFile() override = default;

    // The file's bytes into the input stream as the stream's own writes would put
    // them; a file that cannot be opened adds nothing. The file stays.
    void Read(const std::string& path) override;
};
