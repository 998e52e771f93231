/*
 * Gathers the log files a viewer can offer and supplies the category texts. The constructor scans
 * "./logs" once and copies into mLogFiles the paths whose file name contains one of twelve fixed
 * names, keeping the folder's order. Nothing here rescans, so a log created later appears only in
 * a newly built model. The categories are a separate list: "BLOCKLESS" has a text but no matching
 * file name.
 */
#include "machine/NLogModel.h"

#include "machine/NLogModel_Language.h"
#include "tracer/TracerText.h"
#include "utils/NFolder.h"

#include <algorithm>

void NLogModel_Language::DefineText()
{
    SetText("AUTOMATION", "automation");
    SetText("BLOCKLESS", "blockless");
    SetText("CALIBRATION", "calibration");
    SetText("COMM", "comm");
    SetText("CYCLE", "cycle");
    SetText("DCS", "dcs");
    SetText("INIT", "init");
    SetText("IO", "io");
    SetText("JOB", "job");
    SetText("MACHINE", "machine");
    SetText("PARAMS", "params");
    SetText("REGISTRY", "registry");
    SetText("ROBOT", "robot");
    SetText("SYS", "sys");
    SetText("TEST_SCREEN", "test screen");
    SetText("THROUGHPUT", "throughput");
    SetText("TOOLS", "tools");
    SetText("TPL", "tpl");
    SetText("UI", "ui");
}

const std::vector<std::string>& NLogModel::GetLogFileNames()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<std::string> names = {"automation.log", "calibration.log", "comm.log", "cycle.log",
                                                   "dcs.log",        "init.log",        "io.log",   "machine.log",
                                                   "sys.log",        "tools.log",       "tpl.log",  "ui.log"};
    return names;
}

NLogModel::NLogModel() : NWLanguage(TracerText::ClassOf<NLogModel_Language>())
{
    NFolder logs("./logs");
    logs.ScanForFiles();
    const std::vector<std::string>& names = GetLogFileNames();
    // Only the part after the last slash is compared; without a slash, npos + 1 wraps to 0 and the
    // whole path is used.
    for (const std::string& path : logs.GetFiles()) {
        // A copy the log system or a technician left beside a log ("cycle.log.1",
        // "old_cycle.log") is offered too; the older generation ("cycle0.log") is not,
        // as its name holds none of the log names.
        const std::string fileName = path.substr(path.find_last_of('/') + 1);
        const auto holdsName = [&fileName](const std::string& name) { return fileName.find(name) != std::string::npos; };
        if (std::any_of(names.begin(), names.end(), holdsName)) {
            mLogFiles.push_back(path);
        }
    }
}
