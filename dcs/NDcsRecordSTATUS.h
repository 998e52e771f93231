#pragma once

#include "dcs/NDcsRecordNonChiral.h"

// "STATUS": the status code and its message, which the parser converts.
class NDcsRecordSTATUS : public NDcsRecordNonChiral {
public:
    explicit NDcsRecordSTATUS(const std::string& line) : NDcsRecordNonChiral(line) {}
    ~NDcsRecordSTATUS() override = default;

    // The message: the value after the code, or the whole rest of the value text when
    // the message itself holds separators; empty when there is none.
    static std::string GetMessageText(const NDcsRecord& record);
};
