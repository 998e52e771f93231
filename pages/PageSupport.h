#pragma once

#include "Pages_types.h"
#include "machine/NUserManagement.h"
#include "pages/RemoteToolStatus.h"
#include "params/NStringParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"
#include "utils/NWorker.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NUxCommand;
class NUxString;

// The message page "support": starts and stops the remote-support service and
// shows what the remote-support tool reports. A status thread asks the tool once
// a pass and writes the status text; START and STOP act only once the tool has
// been found. Opening the machine to remote access is for a logged-in technician
// only: the Start and Stop buttons go out disabled below that level, the input
// path refuses their press there, the level is checked again when the command
// arrives, and every start and stop, taken or refused, is logged with the level it
// came with.
class PageSupport final : public UxPage, public NUtils::NWLanguage, public NObserver, public NWorker::Owner {
public:
    static constexpr const char* PAGE_ID = "support";
    static constexpr const char* PREFIX = "amqp://page_support";
    static constexpr const char* START = "START";
    static constexpr const char* STOP = "STOP";
    static constexpr int REMOTE_ACCESS_LEVEL = NUserManagement::TECH;

    struct Settings {
        // The pause between two passes of the status thread.
        int mPassMs = 1000;
    };

    PageSupport();
    explicit PageSupport(const Settings& settings);
    PageSupport(const PageSupport&) = delete;
    PageSupport& operator=(const PageSupport&) = delete;
    // The worker stops and joins the status thread before anything it uses goes.
    ~PageSupport() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    // Runs the command through the process's command runner and returns its whole
    // standard output, line ends included; "" when it could not be started.
    static std::string ProcessExec(const std::vector<std::string>& argv);

    // The command lines of the tool and its service.
    static const std::vector<std::string>& FindToolCommand();
    static const std::vector<std::string>& StatusCommand();
    static const std::vector<std::string>& IdCommand();
    static std::vector<std::string> StartCommand();
    static std::vector<std::string> StopCommand();

    UxPage Record() const { return *this; }
    // The command's value record, URI included, as the start-up publishes it.
    UxString CommandValue() const;
    // Both read under the page's lock.
    std::string GetStatusText() const;
    RemoteToolStatus GetRemoteTool() const;

    NStringParam Command;
    NUIStringParam StatusText;

private:
    void CreatePage();
    // The button's press writes the action into the page's command.
    UxCommand BindButton(NUIButtonParam& button, std::unique_ptr<NUxCommand>& binding, const char* name,
                         const char* action);
    void StatusThread();
    void AttachWorker(NWorker*) override {}
    void RequestStopForJoin() override;
    void StatusPass();
    // START or STOP, when the level allows it and the tool is there.
    void Switch(bool start);
    void SetStatus(const std::string& text);
    std::string StatusFor(const std::string& text) const;

    const Settings mSettings;
    NLogSource mLog{"PageSupport"};
    std::unique_ptr<NUxString> commandWidget;
    std::unique_ptr<NUxString> statusWidget;
    // Start and Stop, at the remote-access level, and their bindings, which go first.
    NUIButtonParam mStartButton;
    NUIButtonParam mStopButton;
    std::unique_ptr<NUxCommand> mStartBinding;
    std::unique_ptr<NUxCommand> mStopBinding;
    // remoteTool and StatusText: the status thread and the command's callback
    // thread both write them.
    mutable std::mutex mLock;
    RemoteToolStatus remoteTool;
    // The status thread's pause, cut short by the worker.
    std::mutex mStopLock;
    std::condition_variable mStopSignal;
    bool stopStatusThread = false;
    // The status thread; the command's observer goes once it has ended.
    NWorker mWorker{*this, [this] { Command.RemoveObserver(this); }};
};
