#pragma once

#include <amqp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libhmi/connector/KervantaServiceSettings.h"

// The broker the test run started (tools/broker): its port from
// ZANDOR_BROKER_PORT, or from the port file in ZANDOR_BROKER_DIR.
int BrokerPort();
Kervanta::Services::Connector::KervantaServiceSettings BrokerSettings();
// Runs tools/broker with the arguments; returns its output.
std::string RunBrokerScript(const std::string& arguments);

// The UX server's side, on rabbitmq-c connections of its own: consumes the queues it
// is given (declared auto-delete, as the UX server does), records every delivery,
// answers get-value requests, and publishes as the UX server would. It publishes on a
// second connection, so that a test that publishes while deliveries pour in never
// waits for the reader to let go of the first.
class BrokerStandIn {
public:
    struct Received {
        std::string mQueue;
        std::string mBody;
        std::map<std::string, std::string> mProperties; // "app_id", "content_type", ... when present
    };

    // Each queue is emptied first, unless keep: a UX server that comes back after the
    // program finds what the program sent while it was away.
    explicit BrokerStandIn(const std::vector<std::string>& queues, int port = BrokerPort(), bool keep = false);
    ~BrokerStandIn();
    BrokerStandIn(const BrokerStandIn&) = delete;
    BrokerStandIn& operator=(const BrokerStandIn&) = delete;

    // Waits until the queue holds count deliveries (or the time is up) and returns them.
    std::vector<Received> WaitFor(const std::string& queue, size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<Received> Deliveries(const std::string& queue);

    // The value that get-value requests are answered with; none: no answer.
    void AnswerGetValueWith(const std::string& value);

    void Publish(const std::string& exchange, const std::string& routingKey, const std::string& body,
                 const std::string& correlationId = "", const std::string& replyTo = "");
    // A server-named queue of the stand-in, consumed like the others.
    std::string DeclareOwnQueue();
    void Bind(const std::string& queue, const std::string& exchange, const std::string& key);
    // Declares a queue with attributes the connector does not use (not auto-delete).
    void DeclareDurableLess(const std::string& queue);
    void DeleteQueue(const std::string& queue);

private:
    void Run();
    // Sleeps until the socket fd (none: -1) has something to read or the reader is woken.
    void WaitForData(int fd);
    bool ReadableLocked();
    void WakeReader();
    void ConsumeLocked(const std::string& queue);
    void Check(amqp_rpc_reply_t reply, const char* what);

    // The consuming connection: the reader holds its lock only while something is there
    // to read, never while it waits.
    std::mutex mLibraryMutex;
    amqp_connection_state_t mConnection = nullptr;
    bool mBroken = false; // under mLibraryMutex: the link is gone, nothing more will come
    std::mutex mPublishMutex;
    amqp_connection_state_t mPublisher = nullptr;
    int mWakeFd = -1;

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::string, std::vector<Received>> mReceived;
    bool mAnswer = false;
    std::string mAnswerValue;

    bool mStop = false; // under mMutex
    std::thread mThread;
};

// A TCP relay between the connector and the broker that can stop carrying bytes,
// as a dead or stalled link does.
class TcpRelay {
public:
    // listenPort 0: any free port; else that one, as a broker that starts late takes its port.
    explicit TcpRelay(int brokerPort, int listenPort = 0);
    ~TcpRelay();
    int Port() const { return mPort; }
    // While frozen nothing is read from either side.
    void Freeze(bool frozen);

private:
    void Run();

    int mListen = -1;
    int mPort = 0;
    int mBrokerPort;
    std::mutex mMutex;
    bool mFrozen = false;
    bool mStop = false;
    std::thread mThread;
};
