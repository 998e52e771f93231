/*
 * Supplies the text helpers of the elements and their console output. Split trims its input
 * through Trim before cutting it, and Echo prints while the shared flag mConsoleEcho is set. The
 * flag is atomic because lines may come from several threads.
 */
#include "dcs/NDcsElement.h"

#include "utils/NProcessState.h"

#include <iostream>

const std::string NDcsElement::mEOL = "\r\n";
std::atomic<bool> NDcsElement::mConsoleEcho{true};

namespace {
// Registers the action that sets the echo back to its initial value, on.
const NProcessState::Registrar gEchoState(NProcessState::DCS, 0, "DCS console echo",
                                          [] { NDcsElement::SetConsoleEcho(true); });
} // namespace

// Strips spaces alone; tabs and line ends stay. Text of nothing but spaces gives an empty string.
std::string NDcsElement::Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

size_t NDcsElement::Split(const std::string& text, const std::string& delimiters, std::vector<std::string>* pieces)
{
    const std::string trimmed = Trim(text);
    // With ";" alone, empty pieces hold a position and are kept: "a;;b;" gives "a", "", "b" and
    // "". Other delimiters drop them.
    const bool keepEmpty = delimiters == ";";
    pieces->clear();
    size_t start = 0;
    while (true) {
        const size_t cut = trimmed.find_first_of(delimiters, start);
        const std::string piece = trimmed.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        if (keepEmpty || !piece.empty()) {
            pieces->push_back(piece);
        }
        if (cut == std::string::npos) {
            break;
        }
        start = cut + 1;
        if (trimmed.find_first_not_of(delimiters, start) == std::string::npos) {
            break;
        }
    }
    if (keepEmpty && (trimmed.empty() || trimmed.back() == ';')) {
        pieces->push_back(std::string());
    }
    return pieces->size();
}

void NDcsElement::Echo(const std::string& line)
{
    if (mConsoleEcho.load()) {
        std::cout << line << std::endl;
    }
}
