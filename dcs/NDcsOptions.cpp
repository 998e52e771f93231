/*
 * Keeps the parameters of one DCS port consistent while the operator, the link state and, for USB
 * serial, a detection thread change them. The constructor fills the lists, adds the parameters to
 * the group and starts the thread as its last step. After that a change arrives in UpdateObserver,
 * which calls the rule methods; these set further parameters and so can lead back into
 * UpdateObserver on the same thread, which is why the rules share a recursive mutex. The detection
 * thread lists the adapters once per period and switches the port off when none is found.
 */
#include "dcs/NDcsOptions.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsOptions_Language.h"
#include "dcs/NDcsTextTable.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NNetworkTools.h"
#include "utils/NWException.h"

#include <chrono>

// Text() looks these up by the first argument, so a key has to match its use in the code, while
// the second argument can be reworded freely.
void NDcsOptions_Language::DefineText()
{
    SetText("None", "None");
    SetText("Auto-Connect", "Auto-Connect");
    SetText("Local", "Local");
    SetText("HOST", "Host");
    SetText("DEVICE", "Device");
    SetText("Remote", "Remote");
    SetText("Serial", "Serial");
    SetText("Ethernet", "Ethernet");
    SetText("Serial - (Q2)", "Serial - (Q2)");
    SetText("Serial - (Q5)", "Serial - (Q5)");
    SetText("Automatic", "Automatic");
    SetText("Back", "Back");
    SetText("Center", "Center");
    SetText("Base", "Base");
    SetText("Base %", "Base %");
    SetText("Fixed", "Fixed");
    SetText("Percent", "Percent");
    SetText("Front", "Front");
    SetText("EVEN", "E (Even)");
    SetText("UNEVEN", "U (Uneven)");
    SetText("CREATIVE", "C (Creative)");
    SetText("ALL", "All");
    SetText("400", "400");
    SetText("800", "800");
    SetText("BOTH", "Both");
    SetText("PORT_TYPE", "Port Type");
    SetText("CONNECTION_TYPE", "Connection Type");
    SetText("DCS_ROLE_TYPE", "(Tracer is a) DCS Role Type");
    SetText("DCS_ROLE_DEVICE", "Device");
    SetText("DCS_ROLE_HOST", "Host");
    SetText("ALLOW_INCOMING", "Allow Incoming");
    SetText("IGNORE_INCOMING", "Ingore Incoming");
    SetText("CONNECT", "Connect");
    SetText("DISCONNECT", "Disconnect");
    SetText("PORT_ENABLED", "Port Enabled");
}

namespace {

// Ids of the combined choices. They share their lists with ids that are real values, 400 and 800
// for the points and the character codes 67, 69 and 85 for the angles, so they must differ from
// those.
constexpr int POINTS_BOTH = 3;
constexpr int ANGLE_ALL = 4;
// The adapter listing; the pattern needs a shell to be expanded.
const std::vector<std::string> USB_LISTING = {"sh", "-c", "ls /dev/ttyUSB*"};

// Built on first use, so logging does not depend on the order in which statics are constructed.
const NLogSource& ListingLog()
{
    static const NLogSource source("DcsOptions");
    return source;
}

} // namespace

NDcsOptions::NDcsOptions(NDcsOptionsType type)
    : NParamGroup(NDcsOptionsTypeToString(type)), NWLanguage(NDcsTextTable<NDcsOptions_Language>()), mType(type)
{
    mLabel = "DCS_" + GetTypeText();
    InitialiseParameters();

    const bool serialPort = mType == DCS_OPTIONS_SERIAL || mType == DCS_OPTIONS_USB_SERIAL;
    // For a USB serial block this first listing runs on the constructing thread, so construction
    // waits for the command; other types return at once.
    EnableOptionsIfNeededForUSB();
    Add(&mPortEnabled);
    Add(&mDcsRoleType);
    Add(&mStripLeadingZeros);
    // A serial block keeps this list out of the group, and mConnectionPortType stays out for every
    // type, yet the rules go on reading both.
    if (!serialPort) {
        Add(&mConnection);
    }
    Add(&mIpAddress);
    Add(&mPort);
    Add(&mSimulationSerialPort);
    Add(&mBaudRate);
    Add(&mInitialization);
    Add(&mTrcfmt);
    Add(&mTrcNumPts);
    Add(&mTrcAngle);
    Add(&mConnect);
    Add(&mDisconnect);
    Add(&mConnectedToHost);
    mConnectedToHost.AddObserver(this);
    HideConnectionFieldsAsNeeded();

    // The thread uses the parameters and locks immediately, so it starts once they are all set up.
    // The stop flag is cleared first because the thread ends as soon as it finds it set.
    if (mType == DCS_OPTIONS_USB_SERIAL) {
        mStopUsbDetection.store(false);
        mWorker.Start([this] { SerialUSBDetectionThread(); });
    }
}

// Each observer added here is attached after its parameter has received its items and start value,
// so filling the lists does not run the rules. The constructor and the end of this method call the
// needed rules directly instead.
void NDcsOptions::InitialiseParameters()
{
    const bool serialPort = mType == DCS_OPTIONS_SERIAL || mType == DCS_OPTIONS_USB_SERIAL;

    mStripLeadingZeros.Init(false, "StripLeadingZeros");
    mStripLeadingZeros.SetUILabel("Strip Leading Zeroes");
    mStripLeadingZeros.SetVisible(false);

    mPortEnabled.Init(false, "PortEnabled");
    mPortEnabled.SetUILabel(Text("PORT_ENABLED"));
    mPortEnabled.AddObserver(this);

    mConnectionPortType.mName = "ConnectionPortType";
    mConnectionPortType.SetUILabel(Text("PORT_TYPE"));
    mConnectionPortType.AddItem(Text("None"), "", PORT_NONE);
    if (mType != DCS_OPTIONS_ETHERNET) {
        mConnectionPortType.AddItem(Text("Serial"), "", PORT_SERIAL);
    }
    if (mType == DCS_OPTIONS_NONE || mType == DCS_OPTIONS_ETHERNET) {
        mConnectionPortType.AddItem(Text("Ethernet"), "", PORT_ETHERNET);
    }
    // Both serial types give PORT_SERIAL (2), Ethernet gives PORT_ETHERNET (8) and an untyped
    // block starts at PORT_NONE (0). The items added above have to include the result, as GoToID
    // selects among them.
    const int portType = serialPort ? PORT_SERIAL : mType == DCS_OPTIONS_ETHERNET ? PORT_ETHERNET : PORT_NONE;
    mConnectionPortType.GoToID(portType);
    mConnectionPortType.mDefaultId = portType;
    mConnectionPortType.SetVisible(false);
    mConnectionPortType.AddObserver(this);

    mDcsRoleType.mName = "DcsRoleType";
    mDcsRoleType.SetUILabel(Text("DCS_ROLE_TYPE"));
    // A USB serial block offers the host role alone.
    if (mType != DCS_OPTIONS_USB_SERIAL) {
        mDcsRoleType.AddItem(Text("DCS_ROLE_DEVICE"), "", ROLE_DEVICE);
    }
    mDcsRoleType.AddItem(Text("DCS_ROLE_HOST"), "", ROLE_HOST);
    mDcsRoleType.AddObserver(this);

    mConnection.mName = "Connection";
    mConnection.SetUILabel(Text("CONNECTION_TYPE"));
    mConnection.AddItem(Text("None"), "", CONNECTION_NONE);
    mConnection.AddItem(Text("Auto-Connect"), "", CONNECTION_AUTO);
    mConnection.AddItem(Text("Local"), "", CONNECTION_LOCAL);
    mConnection.AddItem(Text("Remote"), "", CONNECTION_REMOTE);
    mConnection.AddItem(Text("Serial"), "", CONNECTION_SERIAL);
    if (serialPort) {
        mConnection.GoToID(CONNECTION_SERIAL);
        mConnection.mDefaultId = CONNECTION_SERIAL;
        mConnection.SetVisible(false);
    }
    mConnection.AddObserver(this);

    mIpAddress.Init(DEFAULT_IP_ADDRESS, "IpAddress");
    mIpAddress.SetUILabel("IP Address");
    // The bounds are the full range of a 16-bit port number.
    mPort.Init(DEFAULT_PORT, 0, 65535, "Port");
    mPort.SetUILabel("Port");
    mSimulationSerialPort.Init(mType == DCS_OPTIONS_USB_SERIAL ? "/dev/ttyUSB0" : "/dev/tty-ext", "SimulationSerialPort");
    mSimulationSerialPort.SetVisible(false);

    mBaudRate.mName = "BaudRate";
    mBaudRate.SetUILabel("BaudRate");
    // The id is the position in this array, not the rate: 3 stands for 57600. A rate inserted in
    // the middle shifts the ids of those after it.
    const char* const rates[] = {"9600", "19200", "38400", "57600", "115200"};
    for (int id = 0; id < 5; ++id) {
        mBaudRate.AddItem(rates[id], "", id);
    }
    mBaudRate.SetVisible(serialPort);

    mInitialization.mName = "Initialization";
    mInitialization.SetUILabel("InitializationType");
    mInitialization.AddItem("Auto", "", INIT_AUTO);
    mInitialization.AddItem("Preset", "", INIT_PRESET);
    mInitialization.AddItem("None", "", INIT_NONE);
    mInitialization.AddObserver(this);

    mTrcfmt.mName = "Trcfmt";
    mTrcfmt.SetUILabel("TraceFormat");
    for (int format = 1; format <= 4; ++format) {
        mTrcfmt.AddItem(std::to_string(format), "", format);
    }

    mTrcNumPts.mName = "TrcNumPts";
    mTrcNumPts.SetUILabel("TraceNumPts");
    mTrcNumPts.AddItem("400", "", 400);
    mTrcNumPts.AddItem("800", "", 800);
    mTrcNumPts.AddItem(Text("BOTH"), "", POINTS_BOTH);
    mTrcNumPts.GoToID(POINTS_BOTH);
    mTrcNumPts.mDefaultId = POINTS_BOTH;

    mTrcAngle.mName = "TrcAngle";
    mTrcAngle.SetUILabel("TraceAngle");
    // The ids are the character codes themselves, which lets GetOfferedTraceFormats turn the
    // chosen id back into the angle letter.
    mTrcAngle.AddItem(Text("EVEN"), "", 'E');
    mTrcAngle.AddItem(Text("UNEVEN"), "", 'U');
    mTrcAngle.AddItem(Text("CREATIVE"), "", 'C');
    mTrcAngle.AddItem(Text("ALL"), "", ANGLE_ALL);
    mTrcAngle.GoToID(ANGLE_ALL);
    mTrcAngle.mDefaultId = ANGLE_ALL;

    mConnect.mName = "Connect";
    mDisconnect.mName = "Disconnect";
    // Reads the role, port type and connection, so it has to come after those lists are filled.
    UpdateButtonLabelsAndActions();

    mConnectedToHost.Init(false, "ConnectedToHost");
    mConnectedToHost.SetUILabel("Connected");
}

NDcsOptions::~NDcsOptions() = default;

// The flag is set under the lock so that it cannot change between the waiting thread's check and
// its falling asleep. Otherwise the notification could be missed and the join would wait out the
// rest of the 30 second period.
void NDcsOptions::RequestStopForJoin()
{
    {
        const std::lock_guard<std::mutex> hold(mDetectionWakeLock);
        mStopUsbDetection.store(true);
    }
    mDetectionWake.notify_all();
}

void NDcsOptions::StopObserving()
{
    mConnectedToHost.RemoveObserver(this);
    mConnectionPortType.RemoveObserver(this);
    mConnection.RemoveObserver(this);
    mInitialization.RemoveObserver(this);
}

void NDcsOptions::SetButtonsEnabled(bool connect, bool disconnect)
{
    mConnect.SetEnabled(connect);
    mDisconnect.SetEnabled(disconnect);
}

// Works out the state of every item afresh, so what an earlier port type barred becomes available
// again. Going from Ethernet to serial frees item 2 and bars 3, 4 and 5. Only items whose state
// really changes are marked and announced.
void NDcsOptions::EnableConnectionItems(const std::vector<int>& disabled)
{
    for (int i = 0; i < mConnection.GetItemCount(); ++i) {
        const auto item = mConnection.GetListItem(i);
        bool selectable = true;
        for (const int id : disabled) {
            selectable = selectable && item->mId != id;
        }
        if (item->mSelectable != selectable) {
            item->mSelectable = selectable;
            item->mChanged = true;
            item->NotifyObservers(NListParam::HintOf(NListParam::LIST_CLEARED));
        }
    }
}

// Works in two stages: the port type first decides which connections are possible, then the
// connection decides which address fields show.
void NDcsOptions::HideConnectionFieldsAsNeeded()
{
    const std::lock_guard<std::recursive_mutex> hold(mRulesLock);
    switch (mConnectionPortType.GetId()) {
    case PORT_SERIAL:
        mConnection.SetEnabled(true);
        EnableConnectionItems({CONNECTION_AUTO, CONNECTION_LOCAL, CONNECTION_REMOTE});
        mIpAddress.SetValue("");
        break;
    case PORT_ETHERNET:
        mConnection.SetEnabled(true);
        EnableConnectionItems({CONNECTION_SERIAL});
        break;
    default:
        // Without a port type the settings fall back to a neutral state; the address becomes blank
        // here, not DEFAULT_IP_ADDRESS.
        mConnection.GoToID(CONNECTION_NONE);
        mConnection.SetEnabled(false);
        SetButtonsEnabled(false, false);
        mPort.SetValue(DEFAULT_PORT);
        mIpAddress.SetValue("");
        break;
    }
    mSimulationSerialPort.SetVisible(false);
    // The connection is read only now because the branch above may just have moved it to
    // CONNECTION_NONE, which hides both fields.
    switch (mConnection.GetId()) {
    case CONNECTION_AUTO:
        mIpAddress.SetVisible(false);
        mPort.SetVisible(true);
        break;
    case CONNECTION_LOCAL:
    case CONNECTION_REMOTE:
        mIpAddress.SetVisible(true);
        mPort.SetVisible(true);
        break;
    default:
        mIpAddress.SetVisible(false);
        mPort.SetVisible(false);
        break;
    }
}

// The action values depend on the role and the block's type alone, while the captions also depend
// on the port type and connection.
void NDcsOptions::UpdateButtonLabelsAndActions()
{
    const std::lock_guard<std::recursive_mutex> hold(mRulesLock);
    NDcsElement::Echo("NDcsOptions::UpdateButtonLabelsAndActions");
    const std::string type = GetTypeText();
    const int port = mConnectionPortType.GetId();
    const int connection = mConnection.GetId();
    bool incoming = false;
    if (mDcsRoleType.GetId() == ROLE_HOST) {
        mConnect.SetActionValue("HOST_START_LISTEN_" + type);
        mDisconnect.SetActionValue("HOST_STOP_LISTEN_" + type);
        // The host waits for the other end on a serial port or on Ethernet with Remote, and the
        // device on Ethernet with Local. So a host on Ethernet shows "Allow Incoming" for Remote
        // but "Connect" for Local.
        incoming = (port == PORT_ETHERNET && connection == CONNECTION_REMOTE) || port == PORT_SERIAL;
    } else {
        mConnect.SetActionValue("CONNECT_TO_HOST_" + type);
        mDisconnect.SetActionValue("DISCONNECT_FROM_HOST_" + type);
        incoming = port == PORT_ETHERNET && connection == CONNECTION_LOCAL;
    }
    mConnect.SetUILabel(Text(incoming ? "ALLOW_INCOMING" : "CONNECT"));
    mDisconnect.SetUILabel(Text(incoming ? "IGNORE_INCOMING" : "DISCONNECT"));
}

void NDcsOptions::UpdateConnectionStatus(bool connected)
{
    const std::lock_guard<std::recursive_mutex> hold(mRulesLock);
    NDcsElement::Echo(std::string("NDcsOptions::UpdateConnectStatus(") + (connected ? "1" : "0") + ")");
    // A disabled port overrides the argument: even a call with true leaves the block disconnected
    // and both buttons off.
    if (!mPortEnabled.GetValue()) {
        SetButtonsEnabled(false, false);
        mConnectedToHost.SetValue(false);
        return;
    }
    // This can re-enter the method through UpdateObserver with the value just set, which the
    // recursive lock permits.
    mConnectedToHost.SetValue(connected);
    if (mConnectionPortType.GetId() == PORT_NONE) {
        SetButtonsEnabled(false, false);
    } else if (mInitialization.GetId() == INIT_NONE) {
        SetButtonsEnabled(true, true);
    } else {
        SetButtonsEnabled(!connected, connected);
    }
}

// When this end listens, the address is the machine's own, so it is filled in and closed to
// editing. Leaving such a combination opens the field again but keeps the address last filled in.
void NDcsOptions::ApplyAddressRule()
{
    const int role = mDcsRoleType.GetId();
    const int connection = mConnection.GetId();
    const bool listening = (role == ROLE_HOST && connection == CONNECTION_REMOTE) ||
                           (role == ROLE_DEVICE && connection == CONNECTION_LOCAL);
    if (listening) {
        mIpAddress.SetValue(NNetworkTools::GetLocalIPV4Address());
    }
    mIpAddress.SetEnabled(!listening);
}

// One change can pass through several of these blocks: a new connection updates the captions, then
// the buttons, the visible fields and the address. The base class is told last, whatever the
// source.
void NDcsOptions::UpdateObserver(NObservable* source, void* hint)
{
    const std::lock_guard<std::recursive_mutex> hold(mRulesLock);
    if (source == &mPortEnabled) {
        // Enabling the port touches Connect alone; Disconnect keeps its state until a connection
        // status is applied.
        if (mPortEnabled.GetValue()) {
            mConnect.SetEnabled(true);
        } else {
            SetButtonsEnabled(false, false);
            mConnectedToHost.SetValue(false);
        }
    }
    if (source == &mDcsRoleType || source == &mConnection) {
        UpdateButtonLabelsAndActions();
    }
    if (source == &mConnectionPortType) {
        NDcsElement::Echo("ConnectionPortType changed");
        HideConnectionFieldsAsNeeded();
    }
    if (source == &mConnectedToHost || source == &mConnection) {
        if (!mPortEnabled.GetValue()) {
            SetButtonsEnabled(false, false);
        } else {
            // A change of the connection type always passes false, so choosing another type counts
            // as not connected. Only a change of mConnectedToHost passes its own value on.
            UpdateConnectionStatus(source == &mConnectedToHost && mConnectedToHost.GetValue());
        }
        HideConnectionFieldsAsNeeded();
        // Runs after the fields are updated, since that call can blank the address or reset the
        // connection this rule reads.
        ApplyAddressRule();
    }
    // Choosing None keeps the buttons as they are only for the listed combinations. A device set
    // to Remote, for example, has both turned off.
    if (source == &mInitialization && mInitialization.GetId() == INIT_NONE) {
        const int role = mDcsRoleType.GetId();
        const int connection = mConnection.GetId();
        const bool kept = (role == ROLE_DEVICE && (connection == CONNECTION_AUTO || connection == CONNECTION_LOCAL)) ||
                          (role == ROLE_HOST &&
                           (connection == CONNECTION_REMOTE || mConnectionPortType.GetId() == PORT_SERIAL));
        if (!kept) {
            SetButtonsEnabled(false, false);
        }
    }
    NParamGroup::UpdateObserver(source, hint);
}

void NDcsOptions::EnableOptionsIfNeededForUSB()
{
    if (mType != DCS_OPTIONS_USB_SERIAL) {
        return;
    }
    // The operator's look and the detection thread's may cross while the listing runs:
    // a listing older than one already applied says nothing about the adapter any more.
    const std::uint64_t ticket = ++mUsbListingsTaken;
    // Without an adapter the pattern matches nothing and ls says so every period.
    const NCommandResult listing = NCommandRunner::Get()->RunCollectingErrors(USB_LISTING);
    NoteListingErrors(listing.mErrorOutput);
    // A command that did not start tells nothing about the adapter, so the last state stands. The
    // stop flag is checked after the listing because the block may have begun to shut down while
    // the command ran.
    if (!listing.mStarted || mStopUsbDetection.load()) {
        return;
    }
    // Taken only after the command has finished, so a slow listing does not hold up rules running
    // on the other thread.
    const std::lock_guard<std::recursive_mutex> hold(mRulesLock);
    // If listing 5 finishes after listing 6 was applied, 5 is less than 6 and its result is
    // dropped.
    if (ticket < mUsbListingApplied) {
        return;
    }
    mUsbListingApplied = ticket;
    const bool absent = listing.mOutput.empty() || listing.mOutput.find("cannot access") != std::string::npos;
    if (absent) {
        // Removing the adapter switches the port off as well as locking the setting.
        mPortEnabled.SetValue(false);
        mPortEnabled.SetEnabled(false);
        SetButtonsEnabled(false, false);
    } else {
        // Only the permission comes back with the adapter: a port switched off by its removal
        // stays off until it is enabled again.
        mPortEnabled.SetEnabled(true);
    }
}

void NDcsOptions::NoteListingErrors(const std::string& errors)
{
    // No text means nothing to log; without this filter a missing adapter would repeat the same
    // line every period.
    if (const std::optional<std::string> text = mListingErrors.Take(errors)) {
        NLog::Log(&ListingLog(), NLog::LOG_DCS, NLog::LOG_LEVEL_4, "Listing of the USB serial adapters failed: %s",
                  NLog::GetCStyleSafeString(*text).c_str());
    }
}

// Returns true when the next listing is due and false when the thread should end. The predicate
// covers spurious wake-ups and a stop requested before the wait began.
bool NDcsOptions::WaitForNextDetection()
{
    std::unique_lock<std::mutex> hold(mDetectionWakeLock);
    mDetectionWake.wait_for(hold, std::chrono::milliseconds(USB_DETECTION_PERIOD_MS),
                            [this] { return mStopUsbDetection.load(); });
    return !mStopUsbDetection.load();
}

// The first listing runs without waiting. Exceptions are caught inside the loop, so a failed look
// is reported and tried again after a period instead of ending the detection.
void NDcsOptions::SerialUSBDetectionThread()
{
    do {
        try {
            EnableOptionsIfNeededForUSB();
        } catch (const NUtils::NWException& error) {
            NDcsElement::Echo("USB serial detection failed: " + error.ToString());
        } catch (const std::exception& error) {
            NDcsElement::Echo(std::string("USB serial detection failed: ") + error.what());
        }
    } while (WaitForNextDetection());
}

// With both point counts and all angles chosen the result has six entries: 400 with E, U and C,
// then 800 with E, U and C. Single choices give one entry.
std::vector<NDcsTrcfmtStruct> NDcsOptions::GetOfferedTraceFormats() const
{
    std::vector<int> points;
    if (mTrcNumPts.GetId() == POINTS_BOTH) {
        points = {400, 800};
    } else {
        points = {mTrcNumPts.GetId()};
    }
    std::vector<char> angles;
    if (mTrcAngle.GetId() == ANGLE_ALL) {
        angles = {'E', 'U', 'C'};
    } else {
        angles = {static_cast<char>(mTrcAngle.GetId())};
    }
    std::vector<NDcsTrcfmtStruct> formats;
    for (const int count : points) {
        for (const char angle : angles) {
            formats.push_back(NDcsTrcfmtStruct{mTrcfmt.GetId(), count, angle, 'B'});
        }
    }
    return formats;
}
