#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libhmi/connector/KervantaServiceLog.h"

// The caller's side of the connector's log, in small: keeps every line with its
// level. The lines live as long as the longest holder of the sink, so a connector
// may outlive the recorder.
class LogRecorder {
public:
    using LEVEL = Kervanta::Services::Connector::KervantaServiceLog::LEVEL;

    Kervanta::Services::Connector::KervantaServiceLog::Sink Sink() const
    {
        const std::shared_ptr<Lines> lines = mLines;
        return [lines](LEVEL level, const std::string& line) {
            std::lock_guard<std::mutex> lock(lines->mMutex);
            lines->mKept.emplace_back(level, line);
        };
    }

    std::vector<std::pair<LEVEL, std::string>> Kept() const
    {
        std::lock_guard<std::mutex> lock(mLines->mMutex);
        return mLines->mKept;
    }

    // The lines as a console shows them, each on its own line.
    std::string Text() const
    {
        std::string text;
        for (const auto& kept : Kept()) {
            text += kept.second + "\n";
        }
        return text;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mLines->mMutex);
        mLines->mKept.clear();
    }

private:
    struct Lines {
        std::mutex mMutex;
        std::vector<std::pair<LEVEL, std::string>> mKept;
    };
    const std::shared_ptr<Lines> mLines = std::make_shared<Lines>();
};
