/*
 * Checks on which side of a thread boundary each link request is carried out. Device link requests
 * only raise a flag on the host instance, which can be read back because that instance is never
 * started. A host connection is instead run by the cycle's own thread while the caller waits, so
 * it needs a started cycle and throws without one. An observer on the cycle's message notes which
 * thread posted each text.
 */
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "dcs/NDcsOptions.h"
#include "pages/PageCycleHostLinks.h"
#include "tests/cycle/CycleTestSupport.h"
#include "utils/NObserver.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Request = NTracerCycleHostInstance::REQUEST;

// The threads the shared message was posted from, with the texts.
class PostingThreads : public NObserver {
public:
    // Runs on the thread that changed the message, which is what makes the recorded id meaningful.
    // The cast is unchecked, so this observer may be added to an NCycleMessage only.
    void UpdateObserver(NObservable* source, void* hint) override
    {
        (void)hint;
        auto* message = static_cast<NCycleMessage*>(source);
        const std::lock_guard<std::mutex> hold(mLock);
        mPosts.push_back({std::this_thread::get_id(), message->text.GetValue()});
    }
    struct Post {
        std::thread::id thread;
        std::string text;
    };
    // Returns a copy made under the lock, so the caller can walk it while the cycle thread may
    // still post.
    std::vector<Post> Posts()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mPosts;
    }

private:
    std::mutex mLock;
    std::vector<Post> mPosts;
};

// The cycle waiting in a state for a successor that never comes, as READY waits for
// a command; the host instance is not started, so its flags stay as raised.
class PageCycleHostLinksTest : public testing::Test {
protected:
    PageCycleHostLinksTest()
    {
        auto first = std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine);
        first->mExecute = [this](CycleTest::ScriptedState&) {
            const std::lock_guard<std::mutex> hold(mLock);
            mCycleThread = std::this_thread::get_id();
        };
        cycle.Build(std::move(first));
        links = std::make_unique<PageCycleHostLinks>(*cycle.mCycle, hostInstance);
    }
    // Gives the empty id until the first state has run, which a test can use to tell that the
    // cycle is up.
    std::thread::id CycleThread()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mCycleThread;
    }

    CycleTest::CycleRig cycle;
    NTracerCycleHostInstance hostInstance{"0"};
    // Declared after the cycle and the host instance it is built on, so it is destroyed before
    // them.
    std::unique_ptr<PageCycleHostLinks> links;
    NDcsOptions serial{DCS_OPTIONS_SERIAL};
    NDcsOptions ethernet{DCS_OPTIONS_ETHERNET};
    NDcsOptions usbSerial{DCS_OPTIONS_USB_SERIAL};

private:
    std::mutex mLock;
    std::thread::id mCycleThread;
};

TEST_F(PageCycleHostLinksTest, DeviceLinkActionsRaiseTheHostInstanceFlags)
{
    struct Case {
        const char* what;
        std::function<void()> action;
        Request raised;
    };
    // The actions reach links through the fixture when they are called, not when the table is
    // made, so they use the object that the loop below puts there.
    const std::vector<Case> cases = {
        {"build serial", [&] { links->RequestSerialDeviceLink(serial, true); },
         NTracerCycleHostInstance::BUILD_SERIAL_LINK},
        {"drop serial", [&] { links->RequestSerialDeviceLink(serial, false); },
         NTracerCycleHostInstance::DROP_SERIAL_LINK},
        {"build usb", [&] { links->RequestSerialDeviceLink(usbSerial, true); },
         NTracerCycleHostInstance::BUILD_USB_SERIAL_LINK},
        {"drop usb", [&] { links->RequestSerialDeviceLink(usbSerial, false); },
         NTracerCycleHostInstance::DROP_USB_SERIAL_LINK},
        {"listen", [&] { links->RequestEthernetListen(true); }, NTracerCycleHostInstance::START_DISCOVERY},
        {"refuse", [&] { links->RequestEthernetListen(false); }, NTracerCycleHostInstance::REFUSE_ETHERNET},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new instance for each case, as a flag raised by an earlier one would still be pending.
        NTracerCycleHostInstance fresh{"0"};
        links = std::make_unique<PageCycleHostLinks>(*cycle.mCycle, fresh);
        test.action();
        // Goes through all requests, so a case passes only if its own flag is up and the others
        // are down: "drop usb" must not raise the plain serial drop as well.
        for (int request = 0; request < NTracerCycleHostInstance::REQUEST_COUNT; ++request) {
            EXPECT_EQ(fresh.IsPending(static_cast<Request>(request)), request == test.raised) << request;
        }
        // Dropped here because the instance it was built on ends with this pass.
        links.reset();
    }
}

TEST_F(PageCycleHostLinksTest, HostConnectionRunsOnTheCycleThread)
{
    PostingThreads posts;
    cycle.mCycle->GetMessage().AddObserver(&posts);
    cycle.Start();
    // Without this wait the request could come before the cycle runs, and the thread id compared
    // below might still be empty.
    ASSERT_TRUE(CycleTest::WaitUntil([&] { return CycleThread() != std::thread::id(); }));

    // The USB serial block has no host-link slot: the attempt shows its notice and
    // clears it, and makes no link.
    links->ConnectToHost(usbSerial);

    // No wait is needed: ConnectToHost returns only after the cycle thread has finished the
    // attempt, so both posts are already in.
    const std::vector<PostingThreads::Post> seen = posts.Posts();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Connecting to host...");
    EXPECT_EQ(seen[1].text, "");
    for (const PostingThreads::Post& post : seen) {
        EXPECT_EQ(post.thread, CycleThread());
        EXPECT_NE(post.thread, std::this_thread::get_id());
    }
    EXPECT_FALSE(std::atomic_load(&cycle.mStatus->mSerialHostConnection));
    EXPECT_FALSE(std::atomic_load(&cycle.mStatus->mEthernetHostConnection));
    // The observer is a local of this test and the cycle is still running, so it has to be taken
    // off before it goes out of scope.
    cycle.mCycle->GetMessage().RemoveObserver(&posts);
}

TEST_F(PageCycleHostLinksTest, HostConnectionFailsWithoutARunningCycle)
{
    PostingThreads posts;
    cycle.mCycle->GetMessage().AddObserver(&posts);
    // The cycle was built but not started, so no thread can take the request. The call has to
    // throw rather than wait or connect on the caller's thread, and the notice must not appear.
    EXPECT_THROW(links->ConnectToHost(ethernet), NUtils::NWException);
    EXPECT_TRUE(posts.Posts().empty());
    cycle.mCycle->GetMessage().RemoveObserver(&posts);
}

} // namespace
