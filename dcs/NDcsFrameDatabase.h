#pragma once

#include "dcs/NDcsDatabase.h"

#include <set>
#include <string>

// The frame database of the machine: the frame files (DCS record lines, one frame
// each) under "Frames", one sub-folder per manufacturer.
class NDcsFrameDatabase final : public NDcsDatabase {
public:
    static constexpr const char* FOLDER = "Frames";
    static constexpr const char* EXTENSION = ".frame";
    static constexpr int32_t FILE_LIMIT = 10000;

    NDcsFrameDatabase(const std::string& folder = FOLDER, const std::string& extension = EXTENSION,
                      int32_t fileLimit = FILE_LIMIT)
        : NDcsDatabase(folder, extension, fileLimit) {}

    // The labels a stored frame keeps: a first set of "*" alone and a second set of
    // the frame's own records. Nothing reads them yet.
    void DefineRecordsToStore();

    std::set<std::string> mRecordsToStore;
    std::set<std::string> mFrameRecords;

private:
    NWorker mWorker{*this};
};
