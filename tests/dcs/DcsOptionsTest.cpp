/*
 * Exercises NDcsOptions, the settings block of one host link, through its public parameters: a
 * block is built for a link type, a parameter is changed, and visibility, enabled state, labels
 * and action values are read back. Shell commands are answered by a fake runner, so a test decides
 * which address and which USB adapters the block sees. A USB block lists the adapters in its
 * constructor and again on a detection thread, so the fake answer has to be in place before the
 * block is built. The USB tests then change the answer and call EnableOptionsIfNeededForUSB to
 * have it looked at again.
 */
#include "dcs/NDcsOptions.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TextCount.h"
#include "utils/NLog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using ZandorTest::Occurrences;

using DcsLinkTest::LoopbackNetwork;

// The fake runners look commands up by their whole argument vector, so this must equal word for
// word what the block runs. The pattern is left to sh to expand.
const std::vector<std::string> USB_LISTING = {"sh", "-c", "ls /dev/ttyUSB*"};

// Keeps the order of GetParams, so comparing the result with a list checks the order of the
// parameters as well as their names.
std::vector<std::string> MemberNames(const NDcsOptions& options)
{
    std::vector<std::string> names;
    for (const NParam* param : options.GetParams()) {
        names.push_back(param->GetName());
    }
    return names;
}

// Searches by id because an item's position in the list is not its id. A missing id records a
// failure of its own, so an EXPECT_FALSE around this call cannot pass unnoticed on the false
// returned at the end.
bool ItemSelectable(const NUIListParam& list, int id)
{
    for (int i = 0; i < list.GetItemCount(); ++i) {
        if (list.GetListItem(i)->mId == id) {
            return list.GetListItem(i)->mSelectable;
        }
    }
    ADD_FAILURE() << "no item " << id;
    return false;
}

TEST(DcsOptions, NewEthernetBlock)
{
    // Declared before the options in every test here, so it is destroyed after them and its runner
    // is there for as long as the block may run commands.
    LoopbackNetwork network;
    const NDcsOptions options(DCS_OPTIONS_ETHERNET);
    EXPECT_EQ(options.GetName(), "Ethernet");
    EXPECT_EQ(options.mLabel, "DCS_Ethernet");
    EXPECT_EQ(options.mConnectionPortType.GetId(), NDcsOptions::PORT_ETHERNET);
    // With no connection chosen there is nothing to address, which is why address and port are
    // hidden below although they already hold default values.
    EXPECT_EQ(options.mConnection.GetId(), NDcsOptions::CONNECTION_NONE);
    EXPECT_FALSE(options.mIpAddress.IsVisible());
    EXPECT_FALSE(options.mPort.IsVisible());
    EXPECT_FALSE(options.mBaudRate.IsVisible());
    EXPECT_FALSE(options.mConnectionPortType.IsVisible());
    EXPECT_FALSE(options.mStripLeadingZeros.IsVisible());
    EXPECT_EQ(options.mConnect.GetUILabel(), "Connect");
    EXPECT_EQ(options.mDisconnect.GetUILabel(), "Disconnect");
    EXPECT_EQ(options.mConnect.GetActionValue(), "CONNECT_TO_HOST_Ethernet");
    EXPECT_EQ(options.mDisconnect.GetActionValue(), "DISCONNECT_FROM_HOST_Ethernet");
    EXPECT_EQ(options.mIpAddress.GetValue(), "192.168.1.1");
    EXPECT_EQ(options.mPort.GetValue(), 33512);
    EXPECT_EQ(options.mSimulationSerialPort.GetValue(), "/dev/tty-ext");
    // The serial choice belongs to another link type: it stays in the list but cannot be picked.
    // ItemSelectable would report it if it were gone.
    EXPECT_FALSE(ItemSelectable(options.mConnection, NDcsOptions::CONNECTION_SERIAL));
    for (const int id : {NDcsOptions::CONNECTION_NONE, NDcsOptions::CONNECTION_AUTO, NDcsOptions::CONNECTION_LOCAL,
                         NDcsOptions::CONNECTION_REMOTE}) {
        EXPECT_TRUE(ItemSelectable(options.mConnection, id)) << id;
    }
    // The order counts, as the vectors are compared element by element. The port type checked
    // above is not among these 15 parameters.
    const std::vector<std::string> members = {"PortEnabled", "DcsRoleType", "StripLeadingZeros", "Connection",
                                              "IpAddress",   "Port",        "SimulationSerialPort", "BaudRate",
                                              "Initialization", "Trcfmt",   "TrcNumPts",         "TrcAngle",
                                              "Connect",     "Disconnect",  "ConnectedToHost"};
    EXPECT_EQ(MemberNames(options), members);
}

TEST(DcsOptions, SerialBlockHidesTheNetworkFields)
{
    LoopbackNetwork network;
    const NDcsOptions options(DCS_OPTIONS_SERIAL);
    EXPECT_EQ(options.GetName(), "Serial");
    EXPECT_EQ(options.mConnectionPortType.GetId(), NDcsOptions::PORT_SERIAL);
    // The connection is fixed to serial by the type, so the parameter is hidden and the network
    // choices cannot be selected.
    EXPECT_EQ(options.mConnection.GetId(), NDcsOptions::CONNECTION_SERIAL);
    EXPECT_FALSE(options.mConnection.IsVisible());
    EXPECT_TRUE(options.mBaudRate.IsVisible());
    EXPECT_EQ(options.mIpAddress.GetValue(), "");
    EXPECT_FALSE(options.mIpAddress.IsVisible());
    EXPECT_FALSE(options.mPort.IsVisible());
    for (const int id : {NDcsOptions::CONNECTION_AUTO, NDcsOptions::CONNECTION_LOCAL, NDcsOptions::CONNECTION_REMOTE}) {
        EXPECT_FALSE(ItemSelectable(options.mConnection, id)) << id;
    }
    const std::vector<std::string> names = MemberNames(options);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Connection"), 0);
    // The 15 names of the Ethernet block less "Connection".
    EXPECT_EQ(names.size(), 14u);
}

// A device with a local connection and a host with a remote one both wait for the other side to
// call. The address shown is then the board's own, so it is visible but cannot be edited, and the
// buttons speak of incoming calls. Only the action differs: the device keeps CONNECT_TO_HOST, the
// host gets HOST_START_LISTEN.
TEST(DcsOptions, ListeningRolesShowTheBoardAddressReadOnly)
{
    struct Case {
        int role;
        int connection;
        const char* connect;
        const char* disconnect;
        const char* connectAction;
    };
    const Case cases[] = {
        {NDcsOptions::ROLE_DEVICE, NDcsOptions::CONNECTION_LOCAL, "Allow Incoming", "Ingore Incoming",
         "CONNECT_TO_HOST_Ethernet"},
        {NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_REMOTE, "Allow Incoming", "Ingore Incoming",
         "HOST_START_LISTEN_Ethernet"},
    };
    for (const Case& c : cases) {
        LoopbackNetwork network;
        network.Runner().SetOutput({"hostname", "-I"}, "10.20.30.40 \n");
        NDcsOptions options(DCS_OPTIONS_ETHERNET);
        options.mDcsRoleType.GoToID(c.role);
        options.mConnection.GoToID(c.connection);
        EXPECT_EQ(options.mIpAddress.GetValue(), "10.20.30.40");
        EXPECT_FALSE(options.mIpAddress.IsEnabled());
        EXPECT_TRUE(options.mIpAddress.IsVisible());
        EXPECT_TRUE(options.mPort.IsVisible());
        EXPECT_EQ(options.mConnect.GetUILabel(), c.connect);
        EXPECT_EQ(options.mDisconnect.GetUILabel(), c.disconnect);
        EXPECT_EQ(options.mConnect.GetActionValue(), c.connectAction);
    }
}

// The USB type offers the host role alone, so the listening labels and actions apply without any
// selection. The action is a prefix plus the type name, blanks included: "HOST_START_LISTEN_" and
// "USB to Serial".
TEST(DcsOptions, HostRoleActionsNameTheType)
{
    LoopbackNetwork network;
    // Set before the block is built, because the constructor takes the serial port's name from
    // this listing.
    network.Runner().SetOutput(USB_LISTING, "/dev/ttyUSB0\n");
    NDcsOptions options(DCS_OPTIONS_USB_SERIAL);
    EXPECT_EQ(options.mDcsRoleType.GetItemCount(), 1);
    EXPECT_EQ(options.mDcsRoleType.GetId(), NDcsOptions::ROLE_HOST);
    EXPECT_EQ(options.mConnect.GetActionValue(), "HOST_START_LISTEN_USB to Serial");
    EXPECT_EQ(options.mDisconnect.GetActionValue(), "HOST_STOP_LISTEN_USB to Serial");
    EXPECT_EQ(options.mConnect.GetUILabel(), "Allow Incoming");
    EXPECT_EQ(options.mSimulationSerialPort.GetValue(), "/dev/ttyUSB0");
}

TEST(DcsOptions, AutoConnectShowsThePortOnly)
{
    LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    options.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
    EXPECT_TRUE(options.mPort.IsVisible());
    EXPECT_FALSE(options.mIpAddress.IsVisible());
    // Hidden and disabled are separate states: the address is not shown here, yet it is not locked
    // as it is for the listening roles.
    EXPECT_TRUE(options.mIpAddress.IsEnabled());
}

TEST(DcsOptions, DisablingThePortWhileConnected)
{
    LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    options.mConnection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    options.mPortEnabled.SetValue(true);
    // Reports the link as up. From here only Disconnect makes sense, so the two buttons must be in
    // opposite states.
    options.UpdateConnectionStatus(true);
    EXPECT_TRUE(options.mConnectedToHost.GetValue());
    EXPECT_FALSE(options.mConnect.IsEnabled());
    EXPECT_TRUE(options.mDisconnect.IsEnabled());

    // Switching the port off is enough to drop the connected state; no second
    // UpdateConnectionStatus call is made. Both buttons go dead, since a disabled port can neither
    // connect nor disconnect.
    options.mPortEnabled.SetValue(false);
    EXPECT_FALSE(options.mConnectedToHost.GetValue());
    EXPECT_FALSE(options.mConnect.IsEnabled());
    EXPECT_FALSE(options.mDisconnect.IsEnabled());
}

TEST(DcsOptions, WithoutInitialisationBothButtonsStayEnabled)
{
    LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    options.mConnection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    options.mPortEnabled.SetValue(true);
    // Without an initialization the reported connection does not choose between the buttons: the
    // same status that disables Connect in the test above leaves both enabled here.
    options.mInitialization.GoToID(NDcsOptions::INIT_NONE);
    options.UpdateConnectionStatus(true);
    EXPECT_TRUE(options.mConnect.IsEnabled());
    EXPECT_TRUE(options.mDisconnect.IsEnabled());
}

TEST(DcsOptions, ATraceSpacingChangeOnlyMarksTheGroup)
{
    LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    // Cleared first, so that only the spacing change below can be what sets it.
    options.SetChangedFlag(false);
    const bool connect = options.mConnect.IsEnabled();
    const std::string address = options.mIpAddress.GetValue();
    // The ids of this list are character codes, so the letter itself is passed as the id.
    options.mTrcAngle.GoToID('E');
    EXPECT_TRUE(options.GetChangedFlag());
    EXPECT_EQ(options.mConnect.IsEnabled(), connect);
    EXPECT_EQ(options.mIpAddress.GetValue(), address);
}

TEST(DcsOptions, UsbPortFollowsTheAdapter)
{
    LoopbackNetwork network;
    // A listing that ran and printed nothing means no adapter, which switches the port off and
    // locks it together with both buttons.
    network.Runner().SetOutput(USB_LISTING, "");
    NDcsOptions options(DCS_OPTIONS_USB_SERIAL);
    EXPECT_FALSE(options.mPortEnabled.GetValue());
    EXPECT_FALSE(options.mPortEnabled.IsEnabled());
    EXPECT_FALSE(options.mConnect.IsEnabled());
    EXPECT_FALSE(options.mDisconnect.IsEnabled());

    // An adapter that appears unlocks the port but does not switch it on; that is left to the
    // user.
    network.Runner().SetOutput(USB_LISTING, "/dev/ttyUSB0\n");
    options.EnableOptionsIfNeededForUSB();
    EXPECT_TRUE(options.mPortEnabled.IsEnabled());
    EXPECT_FALSE(options.mPortEnabled.GetValue());

    // The complaint contains "/dev/ttyUSB" too, so finding that text somewhere in the output must
    // not count as an adapter.
    network.Runner().SetOutput(USB_LISTING, "ls: cannot access '/dev/ttyUSB*': No such file or directory\n");
    // Switched on by hand first, as otherwise the value would be false already and the check below
    // would show nothing.
    options.mPortEnabled.SetValue(true);
    options.EnableOptionsIfNeededForUSB();
    EXPECT_FALSE(options.mPortEnabled.GetValue());
    EXPECT_FALSE(options.mPortEnabled.IsEnabled());
}

// Answers the adapter listing with what is set at the call's start, and can hold one call
// there until released, as a slow "ls" would.
class HeldListingRunner : public NCommandRunner {
public:
    // Counts only adapter listings and answers each with the text that was set when it started.
    // The call whose number equals mHoldCall then waits for Release before it returns, so its
    // answer can be out of date by then.
    NCommandResult Run(const std::vector<std::string>& argv) override
    {
        std::unique_lock<std::mutex> hold(mLock);
        NCommandResult result;
        result.mStarted = true;
        result.mExitCode = 0;
        // Other commands succeed with empty output and are not counted, so they cannot shift the
        // number given to HoldCall.
        if (argv != USB_LISTING) {
            return result;
        }
        // Copied before the wait below: a SetListing made during the hold must not reach the held
        // call.
        result.mOutput = mListing;
        // Calls are numbered from 1, so the initial mHoldCall of 0 holds none.
        if (++mCalls == mHoldCall) {
            mHeld = true;
            mChanged.notify_all();
            // Waiting gives up mLock, so other threads can run listings of their own, change the
            // text and call Release meanwhile.
            mChanged.wait(hold, [this] { return !mHeld; });
        }
        mChanged.notify_all();
        return result;
    }
    void SetListing(const std::string& listing)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mListing = listing;
    }
    void HoldCall(int call)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mHoldCall = call;
    }
    // Waits for at least this many listings to have started, not finished, and returns false after
    // 30 s so that a test fails instead of hanging.
    bool WaitForCalls(int calls)
    {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, std::chrono::seconds(30), [&] { return mCalls >= calls; });
    }
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, std::chrono::seconds(30), [this] { return mHeld; });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mHeld = false;
        mChanged.notify_all();
    }

private:
    // Guards all the members below, which the test's threads and the block's detection thread
    // share.
    std::mutex mLock;
    std::condition_variable mChanged;
    std::string mListing;
    int mCalls = 0;
    int mHoldCall = 0;
    bool mHeld = false;
};

TEST(DcsOptions, AUsbListingThatEndsLateNeverUndoesANewerOne)
{
    LoopbackNetwork network;
    const auto runner = std::make_shared<HeldListingRunner>();
    // Installed before the block is built, so that the constructor's listing is already counted as
    // call 1.
    NCommandRunner::Install(runner);
    NDcsOptions options(DCS_OPTIONS_USB_SERIAL);
    // The constructor's listing and the detection thread's first have started.
    ASSERT_TRUE(runner->WaitForCalls(2));

    // Calls 1 and 2 are taken, and the detection thread now pauses for 30 s, so the third listing
    // is the one made by the thread started next.
    runner->HoldCall(3);
    std::thread older([&] { options.EnableOptionsIfNeededForUSB(); });
    ASSERT_TRUE(runner->WaitUntilHeld());
    // The adapter is plugged in while the older look, which found none, is on its way.
    runner->SetListing("/dev/ttyUSB0\n");
    // Call 4 starts and finishes while call 3 is still held. A lock kept by the block across the
    // listing would make this line hang.
    options.EnableOptionsIfNeededForUSB();
    runner->Release();
    older.join();

    // The older look comes back last with an empty listing; had it been applied, the port would be
    // locked again.
    EXPECT_TRUE(options.mPortEnabled.IsEnabled());
}

// Without an adapter the pattern matches nothing, and ls says so at every look: the
// complaint goes to the log each time it changes, never to the console.
TEST(DcsOptions, AFailingAdapterListingIsLoggedOncePerChangeAndNeverPrinted)
{
    ZandorTest::ScratchDir scratch;
    LoopbackNetwork network;
    const std::string missing = "ls: cannot access '/dev/ttyUSB*': No such file or directory\n";
    const std::string denied = "ls: cannot access '/dev/ttyUSB0': Permission denied\n";
    // The command started, ended with exit code 2, printed nothing and left its complaint in the
    // error text.
    const auto failing = [](const std::string& errors) { return NCommandResult{true, 2, "", errors}; };
    network.Runner().SetResult(USB_LISTING, failing(missing));

    // Captured from before the constructor, because its look at the adapters already fails.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // The inner block destroys the options, and with them the detection thread, before the
        // captured text and the log are read.
        NDcsOptions options(DCS_OPTIONS_USB_SERIAL);
        // The constructor's look and the detection thread's first, the same answer.
        ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return network.Runner().CountCalls(USB_LISTING) >= 2; }));
        // The constructor has logged "missing" once. Of these looks, the first repeats it, the
        // second logs "denied", the third repeats that, the fourth finds an adapter and the fifth
        // logs "missing" again: three entries, two of them "missing" and one "denied".
        const std::vector<std::pair<NCommandResult, bool>> looks = {
            {failing(missing), false}, {failing(denied), false}, {failing(denied), false},
            {NCommandResult{true, 0, "/dev/ttyUSB0\n"}, true}, {failing(missing), false},
        };
        for (const auto& [answer, present] : looks) {
            network.Runner().SetResult(USB_LISTING, answer);
            options.EnableOptionsIfNeededForUSB();
            EXPECT_EQ(options.mPortEnabled.IsEnabled(), present);
        }
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string complained = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(printed, "cannot access"), 0u) << printed;
    EXPECT_EQ(complained, "");

    // Writes the collected entries out, so that the file read next holds them.
    NLog::GetInstance()->WriteLog(NLog::LOG_DCS);
    std::ifstream file(NLog::GetLogFileName(NLog::LOG_DCS));
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Occurrences(log, "Listing of the USB serial adapters failed: "), 3u) << log;
    EXPECT_EQ(Occurrences(log, "failed: ls: cannot access '/dev/ttyUSB*': No such file or directory"), 2u) << log;
    EXPECT_EQ(Occurrences(log, "failed: ls: cannot access '/dev/ttyUSB0': Permission denied"), 1u) << log;
}

TEST(DcsOptions, UsbListingThatCannotRunChangesNothing)
{
    LoopbackNetwork network;
    network.Runner().SetOutput(USB_LISTING, "/dev/ttyUSB0\n");
    NDcsOptions options(DCS_OPTIONS_USB_SERIAL);
    options.mPortEnabled.SetValue(true);
    // A default result stands for a listing that did not run. That tells nothing about the
    // adapter, unlike an empty listing that ran, so the port keeps both its value and its lock
    // state.
    network.Runner().SetResult(USB_LISTING, NCommandResult{});
    options.EnableOptionsIfNeededForUSB();
    EXPECT_TRUE(options.mPortEnabled.GetValue());
    EXPECT_TRUE(options.mPortEnabled.IsEnabled());
}

TEST(DcsOptions, UsbDetectionListsAtOnceAndStopsWithTheBlock)
{
    LoopbackNetwork network;
    network.Runner().SetOutput(USB_LISTING, "/dev/ttyUSB0\n");
    const auto start = DcsLinkTest::Clock::now();
    {
        NDcsOptions options(DCS_OPTIONS_USB_SERIAL);
        // Once in the constructor, once as the detection thread's first pass.
        EXPECT_TRUE(DcsLinkTest::WaitFor([&] { return network.Runner().CountCalls(USB_LISTING) >= 2; }));
    }
    // The 30 s pause between listings does not hold up the destruction.
    EXPECT_LT(DcsLinkTest::MsSince(start), 5000);
    // Taken after the destruction; a listing still made by a leftover thread during the wait would
    // raise it.
    const int calls = network.Runner().CountCalls(USB_LISTING);
    DcsLinkTest::SleepMs(100);
    EXPECT_EQ(network.Runner().CountCalls(USB_LISTING), calls);
}

// The values 0 and 7 have no name of their own and get the general one. The other names end up in
// block names and action values, so changing one changes those too.
TEST(DcsOptions, OptionsTypeNames)
{
    const std::pair<int, const char*> cases[] = {
        {0, "DcsOptions"}, {1, "Serial"}, {2, "Ethernet"}, {3, "USB to Serial"}, {7, "DcsOptions"}};
    for (const auto& c : cases) {
        EXPECT_EQ(NDcsOptionsTypeToString(static_cast<NDcsOptionsType>(c.first)), c.second);
    }
}

} // namespace
