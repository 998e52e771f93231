#pragma once

#include <cstdint>
#include <string>

// One saved-job file as the job-history lists hold it.
struct JobNameStruct {
    // "savedJobs/" followed by the file name.
    std::string path;
    // The job number read from the file name.
    int32_t number = 0;
    // Whole seconds between the file's last write and the scan that found it.
    int64_t age = 0;
};
