#pragma once

#include <mutex>
#include <optional>
#include <string>

// What a command that runs again and again complains of (a device listing that runs
// at every look) is worth a line only when it changes: this keeps the last complaint.
class NChangedText {
public:
    // The text without its line ends when it is not empty and differs from the one
    // before; nothing otherwise. An empty text is remembered too, so that the same
    // complaint after a quiet spell is told again.
    std::optional<std::string> Take(const std::string& text);

private:
    std::mutex mLock;
    std::string mLast;
};
