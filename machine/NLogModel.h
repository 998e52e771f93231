#pragma once

#include "utils/NWLanguage.h"

#include <string>
#include <vector>

// The log files a viewer may open: those of "./logs" present when the model is
// built, current generations only. Its text table names the log categories.
class NLogModel : public NUtils::NWLanguage {
public:
    NLogModel();
    ~NLogModel() override = default;

    // The twelve file names that count as logs; an older generation ("cycle0.log")
    // is none of them.
    static const std::vector<std::string>& GetLogFileNames();

    // Left empty.
    std::vector<std::string> mLogs;
    // The paths of the log files, in the folder's order.
    std::vector<std::string> mLogFiles;
};
