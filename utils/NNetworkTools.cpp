/*
 * Asks the hostname program, through the installed command runner, for the machine's addresses.
 */
#include "utils/NNetworkTools.h"

#include "utils/NCommandRunner.h"

std::string NNetworkTools::GetLocalIPV4Address()
{
    const NCommandResult result = NCommandRunner::Get()->Run({"hostname", "-I"});
    if (!result.mStarted) {
        return "127.0.0.1";
    }
    std::string output;
    for (const char c : result.mOutput) {
        if (c != '\n' && c != '\r') {
            output += c;
        }
    }
    // Addresses are separated by blanks. Output that begins with one is cut to nothing and so
    // gives the loopback address.
    const size_t blank = output.find(' ');
    if (blank != std::string::npos) {
        output.resize(blank);
    }
    return output.empty() ? "127.0.0.1" : output;
}
