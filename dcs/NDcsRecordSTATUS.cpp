/*
 * Extracts the message of a status record, going back to the undivided value text when separators
 * have split the message.
 */
#include "dcs/NDcsRecordSTATUS.h"

std::string NDcsRecordSTATUS::GetMessageText(const NDcsRecord& record)
{
    if (record.GetNumValues() < 2) {
        return std::string();
    }
    if (record.GetNumValues() == 2) {
        return record.GetValue(1)->Get();
    }
    const std::string text = record.GetValueText();
    const size_t separator = text.find_first_of(";,");
    std::string message = separator == std::string::npos ? std::string() : text.substr(separator + 1);
    const size_t last = message.find_last_not_of("; ");
    // A message of nothing but separators and blanks is erased from the start.
    message.erase(last == std::string::npos ? 0 : last + 1);
    return Trim(message);
}
