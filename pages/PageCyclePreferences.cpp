/*
 * Builds the preferences data tree from the machine's parameter groups and carries out what its
 * buttons ask for. A button's text arrives in mCommand; UpdateObserver takes it, clears the string
 * and hands it to HandleCommand, which tries the saved-job commands and then the port commands.
 * Changes of a port's role or enable flag reach the same observer and drop that port's links.
 * CreatePage has to run before any of this, since it binds the command string and registers the
 * observers. mLock guards mRoles and mLastFailure, and is not held while a command runs.
 */
#include "pages/PageCyclePreferences.h"

#include "cycle/CONNECT_TO_HOST.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleStatus.h"
#include "dcs/NDcsOptions.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/NUxString.h"
#include "machine/NCommPreferences.h"
#include "machine/NJobStoragePreferences.h"
#include "machine/NMachine.h"
#include "machine/NPreferences.h"
#include "machine/NUserManagement.h"
#include "machine/NVerificationPreferences.h"
#include "pages/PageCyclePreferences_Language.h"
#include "pages/PageHostLinks.h"
#include "pages/PageParamTree.h"
#include "pages/PageTreeRecords.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/NWStringVar.h"

#include <exception>
#include <iostream>
#include <set>

void PageCyclePreferences_Language::DefineText()
{
    // The key, not the sentence, is what Fail stores, so GetLastFailure returns REFUSED_USER_LEVEL
    // here.
    SetText("REFUSED_USER_LEVEL", "Deleting and (un)protecting saved jobs needs the Tech user level.");
    // HandleJobCommand fills both placeholders, so their names must match the COMMAND and REASON
    // variables it sets. With the label "Delete All" and the reason "disk full" the operator reads
    // "Delete All failed: disk full".
    SetText("JOB_COMMAND_FAILED", "%COMMAND% failed: %REASON%");
}

namespace {

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

PageCyclePreferences::Groups GroupsOf(NMachine* machine)
{
    // A missing machine gives four null pointers. A machine without its preferences object still
    // gives the parameter group, which is enough for CreatePage to build the tree.
    PageCyclePreferences::Groups groups;
    if (machine == nullptr) {
        return groups;
    }
    groups.mPreferences = &machine->mPreferencesGroup;
    if (machine->mPreferences) {
        groups.mJobStorage = machine->mPreferences->mJobStoragePreferences.get();
        groups.mPorts = machine->mPreferences->mCommPreferences.get();
        groups.mVerification = machine->mPreferences->mVerificationPreferences.get();
    }
    return groups;
}

// What the groups keep up to date for the operator to read: the job counts and the
// browsed job, the host link's state, the hidden port settings and the trace count
// towards the next verification. The page shows them and takes no input to them.
std::set<const NParam*> ShownOnlyOf(const PageCyclePreferences::Groups& groups)
{
    // The set holds the addresses of the live parameters, so a parameter is recognised by identity
    // and not by its name or value. An absent group adds nothing.
    std::set<const NParam*> shown;
    if (NJobStoragePreferences* jobs = groups.mJobStorage) {
        shown.insert({&jobs->mNumStored, &jobs->mNumProtected, &jobs->mJobNumber, &jobs->mProtected});
    }
    if (NCommPreferences* ports = groups.mPorts) {
        for (NDcsOptions* block : {&ports->mSerial, &ports->mEthernet, &ports->mUsbSerial}) {
            shown.insert({&block->mConnectedToHost, &block->mStripLeadingZeros, &block->mSimulationSerialPort});
        }
    }
    if (NVerificationPreferences* verification = groups.mVerification) {
        shown.insert(&verification->mTraceCounter);
    }
    return shown;
}

} // namespace

PageCyclePreferences::PageCyclePreferences(NMachine* machine, NTracerCycleStatus* cycleStatus,
                                           NCycleMessage* cycleMessage, HmiCycleInterface* cycleInterface,
                                           PageHostLinks* links)
    : PageCyclePreferences(GroupsOf(machine), cycleStatus, cycleMessage, cycleInterface, links)
{
}

PageCyclePreferences::PageCyclePreferences(const Groups& groups, NTracerCycleStatus* cycleStatus,
                                           NCycleMessage* cycleMessage, HmiCycleInterface* cycleInterface,
                                           PageHostLinks* links)
    : UxPage(), NUtils::NWLanguage(TracerText::ClassOf<PageCyclePreferences_Language>()), NObserver(),
      mGroups(groups), mCycleStatus(cycleStatus), mCycleMessage(cycleMessage), mCycleInterface(cycleInterface),
      mLinks(links)
{
}

PageCyclePreferences::~PageCyclePreferences()
{
    // Unregistered first, so that no command arrives while the page's bindings are being taken
    // down.
    mCommand.RemoveObserver(this);
    // The wrapper was built on the address of mCommand and is declared before it, so the automatic
    // order would destroy mCommand first. Resetting it here lets the wrapper go while the string
    // still exists.
    mCommandWrapper.reset();
    if (mGroups.mPorts != nullptr) {
        // These are the two blocks that CreatePage observes; the USB block is not registered there
        // and has nothing to undo.
        for (NDcsOptions* block : {&mGroups.mPorts->mSerial, &mGroups.mPorts->mEthernet}) {
            block->mDcsRoleType.RemoveObserver(this);
            block->mPortEnabled.RemoveObserver(this);
        }
    }
}

void PageCyclePreferences::CreatePage()
{
    // Before the buttons are bound: their bindings show them disabled below the level,
    // and the input broker takes no press of them there.
    for (NUIButtonParam* button : JobChangeButtons()) {
        button->mAccessLevel = JOB_CHANGE_LEVEL;
    }
    __set_id(ID);
    __set_pageDataTree(UxPageDataTree());
    // The wrapper must exist before the groups are added below, because AddListItemAndTabForGroup
    // passes its raw pointer to the tree for the sub-group buttons.
    if (!mCommandWrapper) {
        mCommand.Init("", "Command");
        mCommandWrapper = std::make_unique<NUxString>(&mCommand, PREFIX, NUxInput::Offered());
        mCommand.AddObserver(this);
    }
    pageDataTree.__set_selectedItemUid(PageTreeRecords::Bound("", std::string(PREFIX) + "_selectedItemUid"));
    if (mGroups.mPreferences != nullptr) {
        for (NUtils::NParamGroup* group : mGroups.mPreferences->GetGroups()) {
            AddListItemAndTabForGroup(group);
        }
    }
    if (mGroups.mPorts != nullptr) {
        // The present roles are noted before the observers are added. Otherwise the first
        // notification of an unchanged role would find no entry, count as a change and drop the
        // links.
        std::lock_guard<std::mutex> hold(mLock);
        for (NDcsOptions* block : {&mGroups.mPorts->mSerial, &mGroups.mPorts->mEthernet}) {
            mRoles[block] = block->mDcsRoleType.GetId();
        }
    }
    if (mGroups.mPorts != nullptr) {
        mGroups.mPorts->mSerial.mDcsRoleType.AddObserver(this);
        mGroups.mPorts->mEthernet.mDcsRoleType.AddObserver(this);
        mGroups.mPorts->mSerial.mPortEnabled.AddObserver(this);
        mGroups.mPorts->mEthernet.mPortEnabled.AddObserver(this);
    }
}

void PageCyclePreferences::AddListItemAndTabForGroup(NUtils::NParamGroup* group)
{
    NJobStoragePreferences* jobs = mGroups.mJobStorage;
    // The callbacks keep what they need by value: the job storage pointer and their own copy of
    // the shown-only set. Neither refers to a local variable of this method.
    const PageParamTree tree(
        PREFIX, "CreateCyclePreferences", mCommandWrapper.get(), [](const std::string&) { return SUB_GROUP_COLUMN_LIMIT; },
        [jobs](NParam* param, UxWidget& widget) {
            // Only the job number search gets the key pad, and only if its parameter was turned
            // into a string widget.
            if (jobs != nullptr && param == &jobs->mJobNumberSearch && widget.__isset.stringWidget) {
                widget.stringWidget.__set_keyPadEntry(PageTreeRecords::Flag(true));
            }
        },
        [shown = ShownOnlyOf(mGroups)](const NParam* param) { return shown.count(param) != 0; });
    UxDataTreeListItem* item = tree.AddListItemAndTabForGroup(pageDataTree, group);
    // The group is found by its display name, so JOB_HISTORY must stay equal to that name. A null
    // item or one without tabs is left alone; otherwise its first tab takes index 99 in place of
    // the one the tree gave it.
    if (item != nullptr && PageParamTree::DisplayName(*group) == JOB_HISTORY && !item->tabs.empty()) {
        item->tabs.front().__set_tabIndex(JOB_HISTORY_TAB_INDEX);
    }
}

std::string PageCyclePreferences::GetLastFailure() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mLastFailure;
}

void PageCyclePreferences::Fail(const std::string& key, const std::string& detail)
{
    NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "%s %s", key.c_str(), detail.c_str());
    std::cout << "PageCyclePreferences: " << key << " " << detail << std::endl;
    // The lock is taken after the logging, so a reader of the last failure does not wait for the
    // output.
    const std::lock_guard<std::mutex> hold(mLock);
    mLastFailure = key;
}

bool PageCyclePreferences::RoleChanged(NDcsOptions& block)
{
    const int role = block.mDcsRoleType.GetId();
    const std::lock_guard<std::mutex> hold(mLock);
    const auto known = mRoles.find(&block);
    // A block without an entry counts as changed. If the stored role is 2, a notification with 2
    // returns false, while one with 3 stores 3 and returns true, so a repeat of 3 is then ignored.
    if (known != mRoles.end() && known->second == role) {
        return false;
    }
    mRoles[&block] = role;
    return true;
}

void PageCyclePreferences::UpdateObserver(NObservable* source, void*)
{
    if (mGroups.mPorts != nullptr) {
        for (NDcsOptions* block : {&mGroups.mPorts->mSerial, &mGroups.mPorts->mEthernet}) {
            // Only switching a port off acts here; switching it on opens no link. Host and device
            // links are both dropped, since the block may have been used in either role.
            if (source == &block->mPortEnabled && !block->mPortEnabled.GetValue()) {
                HandleHostDisconnect(block);
                HandleDeviceDisconnect(block);
            }
        }
        for (NDcsOptions* block : {&mGroups.mPorts->mSerial, &mGroups.mPorts->mEthernet}) {
            // A list notifies on more than a new choice; the links go only when the
            // role itself changed.
            if (source == &block->mDcsRoleType && RoleChanged(*block)) {
                HandleHostDisconnect(block);
                HandleDeviceDisconnect(block);
            }
        }
    }
    if (source != &mCommand) {
        return;
    }
    const std::string value = mCommand.GetValue();
    // Emptying the string further down can notify this observer again; that round ends here and
    // does not run as a command.
    if (value.empty()) {
        return;
    }
    std::cout << "PageCyclePreferences::UpdateObserver" << std::endl << "Command value to process " << value << std::endl;
    // The text was copied into value beforehand, so it survives the clearing. Clearing before the
    // command runs also means that a slow or failing command leaves no old text behind.
    mCommand.SetValue("");
    if (mCycleStatus == nullptr) {
        return;
    }
    {
        // The block ends the lock before HandleCommand is called. Fail takes the same mutex, which
        // is not recursive, so holding it across the command would deadlock on the first failure.
        const std::lock_guard<std::mutex> hold(mLock);
        mLastFailure.clear();
    }
    HandleCommand(value);
}

void PageCyclePreferences::HandleCommand(const std::string& value)
{
    // The two handlers are not alternatives: a job text goes on to HandlePortCommand as well,
    // which ignores it unless it contains one of the port command words.
    if (Contains(value, "JOB_")) {
        HandleJobCommand(value);
    }
    HandlePortCommand(value);
}

void PageCyclePreferences::HandleJobCommand(const std::string& value)
{
    NJobStoragePreferences* jobs = mGroups.mJobStorage;
    if (jobs == nullptr) {
        return;
    }
    // Viewing is picked out before the level check, because it only recalls a job and needs no
    // special user level.
    if (value == jobs->mView.GetActionValue()) {
        ViewJob();
        return;
    }
    // Stays null for a job command that changes no saved files. It decides whether the level check
    // applies and, after a failure, whether a button label can be shown.
    NUIButtonParam* changesFiles = nullptr;
    for (NUIButtonParam* button : JobChangeButtons()) {
        if (value == button->GetActionValue()) {
            changesFiles = button;
        }
    }
    // Checked here, where the text arrives, whoever wrote it into the command string.
    if (changesFiles != nullptr && !NUserManagement::GetInstance()->IsLevelAllowed(JOB_CHANGE_LEVEL)) {
        Fail("REFUSED_USER_LEVEL", value);
        return;
    }
    std::string reason;
    try {
        // Success returns at once, so everything after the try block handles failures only.
        // mLastFailure then stays empty, as UpdateObserver cleared it before the command.
        jobs->HandleCommand(value);
        return;
    } catch (const NUtils::NWException& caught) {
        Fail("JOB_COMMAND_FAILED", value + ": " + caught.ToString());
        // The log line gets the exception's own text, while the operator gets the translated one.
        reason = caught.GetStringTranslatedForUI();
    } catch (const std::exception& caught) {
        Fail("JOB_COMMAND_FAILED", value + ": " + caught.what());
        reason = caught.what();
    }
    // The operator sees the button's label where one is known, and otherwise the raw command text.
    NUtils::NWStringVar variables("COMMAND", changesFiles != nullptr ? changesFiles->GetUILabel() : value);
    variables.Set("REASON", reason);
    TellOperator(variables.ReplaceVariables(GetTranslatedText("JOB_COMMAND_FAILED").ToString()));
}

std::vector<NUIButtonParam*> PageCyclePreferences::JobChangeButtons() const
{
    NJobStoragePreferences* jobs = mGroups.mJobStorage;
    if (jobs == nullptr) {
        return {};
    }
    // CreatePage uses this list to set the access level and HandleJobCommand uses it to check the
    // level, so a button added here is covered in both places.
    return {&jobs->mDeleteAll, &jobs->mDeleteUnprotected, &jobs->mDeleteCurrent, &jobs->mToggleProtection};
}

void PageCyclePreferences::TellOperator(const std::string& text)
{
    // Through the cycle's message, as the host connection talks to the operator; the
    // screen comes back to this page once the operator has read it.
    if (mCycleInterface != nullptr && mCycleInterface->TellOperator(text)) {
        SetCurrentPage(ID);
    }
}

void PageCyclePreferences::ViewJob()
{
    // HandleJobCommand has already made sure that the job storage exists. No current job, an empty
    // path or the NOT_FOUND mark all end the view without a command to the cycle.
    const std::optional<JobNameStruct> job = mGroups.mJobStorage->GetCurrentJob();
    if (!job || job->path.empty() || job->path == NJobStoragePreferences::NOT_FOUND) {
        return;
    }
    if (mCycleInterface == nullptr || mCycleInterface->GetCycle() == nullptr) {
        return;
    }
    NTracerCycle* cycle = mCycleInterface->GetCycle();
    // The path has to be in the command's parameter before RECALL_JOB is sent, as the command
    // itself does not carry it.
    cycle->GetCommand().stringParameterA.SetValue(job->path);
    cycle->SendCommand(NCycleCommand::RECALL_JOB, false);
}

void PageCyclePreferences::HandlePortCommand(const std::string& value)
{
    if (mGroups.mPorts == nullptr) {
        return;
    }
    NDcsOptions* serial = &mGroups.mPorts->mSerial;
    NDcsOptions* ethernet = &mGroups.mPorts->mEthernet;
    NDcsOptions* usb = &mGroups.mPorts->mUsbSerial;
    // Commands are recognised by parts of their text. DISCONNECT_FROM_HOST does not contain
    // CONNECT_TO_HOST, so a disconnect cannot match this test too. The host commands have no USB
    // branch.
    if (Contains(value, "CONNECT_TO_HOST")) {
        if (Contains(value, "_Serial")) {
            HandleHostConnect(serial);
        } else if (Contains(value, "_Ethernet")) {
            HandleHostConnect(ethernet);
        }
    }
    if (Contains(value, "DISCONNECT_FROM_HOST")) {
        if (Contains(value, "_Serial")) {
            HandleHostDisconnect(serial);
        } else if (Contains(value, "_Ethernet")) {
            HandleHostDisconnect(ethernet);
        }
    }
    if (Contains(value, "HOST_START_LISTEN")) {
        // _USB is tested first, so a text that contains both _USB and _Serial goes to the USB
        // block and not to the serial one.
        if (Contains(value, "_USB")) {
            HandleDeviceConnect(usb);
        } else if (Contains(value, "_Serial")) {
            HandleDeviceConnect(serial);
        } else if (Contains(value, "_Ethernet")) {
            HandleDeviceConnect(ethernet);
        }
    }
    if (Contains(value, "HOST_STOP_LISTEN")) {
        if (Contains(value, "_USB")) {
            HandleDeviceDisconnect(usb);
        } else if (Contains(value, "_Serial")) {
            HandleDeviceDisconnect(serial);
        } else if (Contains(value, "_Ethernet")) {
            HandleDeviceDisconnect(ethernet);
        }
    }
}

void PageCyclePreferences::SetConnected(NDcsOptions& block, bool connected)
{
    // Exactly one of the two buttons is enabled at a time: connected disables Connect and enables
    // Disconnect, and the reverse holds otherwise. Host and device links share these buttons.
    block.mConnect.SetEnabled(!connected);
    block.mDisconnect.SetEnabled(connected);
    block.mConnectedToHost.SetValue(connected);
}

void PageCyclePreferences::SetCurrentPage(const std::string& page)
{
    if (mCycleInterface != nullptr) {
        mCycleInterface->mCurrentPageParam.SetValue(page);
    }
}

void PageCyclePreferences::HandleHostConnect(NDcsOptions* block)
{
    std::cout << "Handle Host Connect for " << static_cast<const void*>(block) << std::endl;
    // The message page is brought up before connecting, so the operator can see what the
    // connection asks; the last line of this method brings him back.
    SetCurrentPage("cyclemessage");
    const auto linked = [&] {
        // The slots are the cycle's too (a job being stored holds its own copy of the link).
        using NTracerCycleStates::CONNECT_TO_HOST;
        return (block == &mGroups.mPorts->mSerial && CONNECT_TO_HOST::LoadLink(mCycleStatus->mSerialHostConnection)) ||
               (block == &mGroups.mPorts->mEthernet && CONNECT_TO_HOST::LoadLink(mCycleStatus->mEthernetHostConnection));
    };
    try {
        // The connection talks to the operator through the cycle's message: it runs on
        // the cycle's side, never beside it on this input thread.
        if (mLinks != nullptr) {
            mLinks->ConnectToHost(*block);
        }
        // The shown state comes from the link slot after the attempt, not from the call having
        // returned. A connection that ends without an exception but leaves no link shows as
        // disconnected.
        SetConnected(*block, linked());
    } catch (const std::exception& caught) {
        std::cout << "Error connecting to host " << std::endl;
        NLog::Log(&mLog, NLog::LOG_COMM, NLog::LOG_LEVEL_1, "Host connection failed: %s", caught.what());
        // The slot is read again after a failure as well, so a link that is still stored keeps
        // showing as connected.
        SetConnected(*block, linked());
    }
    SetCurrentPage(ID);
}

void PageCyclePreferences::HandleHostDisconnect(NDcsOptions* block)
{
    std::cout << "Handle host disconnect" << std::endl;
    try {
        // The buttons are reset before the null checks, so the page shows the port as disconnected
        // even when there is no cycle status to clear a link in.
        SetConnected(*block, false);
        if (mCycleStatus == nullptr || mGroups.mPorts == nullptr) {
            return;
        }
        // A store under way on the cycle's thread keeps the link it loaded until it is done.
        using NTracerCycleStates::CONNECT_TO_HOST;
        if (block == &mGroups.mPorts->mSerial) {
            // Storing null releases the slot's hold on the link. Only serial and Ethernet have
            // such a slot.
            CONNECT_TO_HOST::StoreLink(mCycleStatus->mSerialHostConnection, nullptr);
        } else if (block == &mGroups.mPorts->mEthernet) {
            CONNECT_TO_HOST::StoreLink(mCycleStatus->mEthernetHostConnection, nullptr);
        }
    } catch (const std::exception&) {
    }
}

void PageCyclePreferences::HandleDeviceConnect(NDcsOptions* block)
{
    std::cout << "Create Instances for devices to connect: " << block->mDcsRoleType.GetId() << std::endl;
    // An empty port type list has no choice to read, so nothing is requested and the buttons keep
    // their state.
    if (block->mConnectionPortType.GetItemCount() > 0) {
        const int type = block->mConnectionPortType.GetId();
        if (type == NDcsOptions::PORT_SERIAL) {
            if (mLinks != nullptr) {
                // The flag tells the link owner to open the link, and HandleDeviceDisconnect sends
                // false for the same block. The Ethernet request names no block.
                mLinks->RequestSerialDeviceLink(*block, true);
            }
            SetConnected(*block, true);
        } else if (type == NDcsOptions::PORT_ETHERNET) {
            if (mLinks != nullptr) {
                mLinks->RequestEthernetListen(true);
            }
            SetConnected(*block, true);
        }
    }
    SetCurrentPage(ID);
}

void PageCyclePreferences::HandleDeviceDisconnect(NDcsOptions* block)
{
    std::cout << "Handle Device disconnect" << std::endl;
    // Same condition as when connecting. This method also runs on role and enable changes, when no
    // device link need have been requested.
    if (block->mConnectionPortType.GetItemCount() == 0) {
        return;
    }
    const int type = block->mConnectionPortType.GetId();
    if (type == NDcsOptions::PORT_SERIAL) {
        if (mLinks != nullptr) {
            mLinks->RequestSerialDeviceLink(*block, false);
        }
        SetConnected(*block, false);
    } else if (type == NDcsOptions::PORT_ETHERNET) {
        if (mLinks != nullptr) {
            mLinks->RequestEthernetListen(false);
        }
        SetConnected(*block, false);
    }
}
