#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

// The thread of an NThread or NThreadNew, held as the last member of a final class:
//
//     class NSerialPort final : public NThread {
//         ...
//         NWorker mWorker{*this};
//     };
//
// Members go in the reverse order of their declaration, so the worker goes first:
// it asks the thread to stop, wakes it and joins it while every member the thread
// uses is still there, as std::jthread does with its stop token. The class is final
// because a derived class would add members the thread outlives. A class that holds
// no worker has no thread, and its Resume() ends the process at once.
//
// The owner's destructor body runs before the worker goes, while the thread still
// runs: what the owner must release only once the thread has ended (a descriptor the
// thread reads, parts it updates) it gives the worker as afterJoin:
//
//     NWorker mWorker{*this, [this] { ClosePort(); }};
class NWorker {
public:
    // What a worker asks of the object whose thread it holds.
    class Owner {
    public:
        Owner() = default;
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

    protected:
        ~Owner() = default;

    private:
        friend class NWorker;
        // The worker is in place; null once it is about to go.
        virtual void AttachWorker(NWorker* worker) = 0;
        // Asks the running thread to end soon and wakes it where it waits; the
        // worker joins it next.
        virtual void RequestStopForJoin() = 0;
    };

    template <class Final>
    explicit NWorker(Final& owner, std::function<void()> afterJoin = nullptr)
        : NWorker(static_cast<Owner&>(owner), std::move(afterJoin), Attached{})
    {
        static_assert(std::is_final<Final>::value,
                      "the worker belongs to a final class: a derived class would add members its thread outlives");
    }
    NWorker(const NWorker&) = delete;
    NWorker& operator=(const NWorker&) = delete;
    ~NWorker();

    // Ends the process, naming the thread, when its class holds no worker.
    static void Require(const NWorker* worker, const std::string& threadName);

    // Runs body on a new thread; a thread started before must have been joined.
    void Start(std::function<void()> body);
    // Asks the thread to stop, wakes it and waits for it; nothing when there is none.
    // Called on the thread itself, it only asks: the thread returns when its caller
    // does, and whoever stops it from outside, or the worker, joins it.
    void Stop();
    // Waits for the thread to end by itself; nothing when there is none, or when
    // called on the thread itself.
    void Join();
    // True on the thread this worker runs.
    bool OnOwnThread() const;

private:
    struct Attached {};
    NWorker(Owner& owner, std::function<void()> afterJoin, Attached);

    Owner& mOwner;
    const std::function<void()> mAfterJoin;
    // Held while the thread is started or joined, so that two callers never join it
    // both: the second waits for the first.
    std::mutex mJoinLock;
    std::thread mThread;
};

// A thread class that is used as it is and also as a base (NUdpConnection) holds no
// worker itself; where it is used as it is, it is made as this final class.
template <class Thread>
class NWithWorker final : public Thread {
public:
    using Thread::Thread;

private:
    NWorker mWorker{*this};
};
