#pragma once

#include <string>

// What the support page last found out about the remote-support tool.
struct RemoteToolStatus {
    // Found on the machine; once found it is not looked for again.
    bool installed = false;
    bool online = false;
    // The last ID query returned a text.
    bool idKnown = false;
    // The last ID the tool returned, as returned (its line end included).
    std::string id;
};
