#pragma once

#include "Pages_types.h"
#include "params/NUIStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

class NUxString;

// The menu page "logs": four buttons that open the machine, cycle and
// communication logs, or the last job sent to a host, in the display's viewer
// ("xdg-open"). A command value only chooses one of these four files: the path is
// never made from the value, so no value opens anything else.
class PageLogFiles : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* PAGE_ID = "logs";
    static constexpr const char* PREFIX = "amqp://page_logfiles";
    static constexpr const char* OPENER = "xdg-open";

    PageLogFiles();
    PageLogFiles(const PageLogFiles&) = delete;
    PageLogFiles& operator=(const PageLogFiles&) = delete;
    ~PageLogFiles() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    // The file a command value opens, relative to the working folder ("logs/comm.log");
    // empty for a value that is none of the buttons'.
    static std::string FileFor(const std::string& value);
    // The viewer's argument vector for a command value; empty when it opens nothing,
    // also when the file's name is a link or no plain file (the button stays, and
    // opens nothing).
    static std::vector<std::string> OpenerCommand(const std::string& value);

    UxPage Record() const { return *this; }
    // The command's value record, URI included, as the start-up publishes it.
    UxString CommandValue() const;

    // Keeps the last value: pressing the same button again opens the file again.
    NUIStringParam Command;

private:
    void CreatePage();

    std::unique_ptr<NUxString> commandWidget;
    NLogSource mLog{"PageLogFiles"};
};
