#pragma once

#include <atomic>
#include <string>
#include <vector>

// Base of every piece of a DCS packet: the packet, its records, their labels and
// values. It holds the two text helpers that every piece uses.
class NDcsElement {
public:
    // The record line terminator on the wire.
    static const std::string mEOL;
    // The DCS classes report their protocol steps on standard output besides their log
    // lines; programs that own standard output (the benchmarks) switch it off.
    static bool GetConsoleEcho() { return mConsoleEcho.load(); }
    static void SetConsoleEcho(bool on) { mConsoleEcho.store(on); }

    NDcsElement() = default;
    NDcsElement(const NDcsElement&) = default;
    NDcsElement& operator=(const NDcsElement&) = default;
    virtual ~NDcsElement() = default;

    // A blank is the space character only: tabs, CR and LF stay.
    static std::string Trim(const std::string& text);
    // Cuts the trimmed text at every character of delimiters into pieces (replacing
    // what pieces held) and returns their number. Empty pieces are kept only with the
    // delimiter set ";", which also gives a text ending in ";" (or an empty text) one
    // more empty piece; the cutting stops after a delimiter that only delimiters
    // follow.
    static size_t Split(const std::string& text, const std::string& delimiters, std::vector<std::string>* pieces);

    // Writes one diagnostic line on standard output, unless the echo is off.
    static void Echo(const std::string& line);

private:
    static std::atomic<bool> mConsoleEcho;
};
