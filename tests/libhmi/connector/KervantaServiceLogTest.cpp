// The connector's lines go to its caller's sink, or to standard error, and never
// into the standard output of the program that loaded the library.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "libhmi/connector/KervantaServiceException.h"
#include "libhmi/connector/KervantaServiceLog.h"
#include "libhmi/connector/UxConnector.h"
#include "tests/libhmi/connector/LogRecorder.h"
#include "tests/support/BrokerStandIn.h"
#include "tests/support/FreePort.h"

using namespace Kervanta::Services::Connector;
using Kervanta::Services::Ventrel::UxConnector;

namespace {

// Joined with an operation's name this gives a full queue name, such as
// kervanta.services.ux.publishPage.
const std::string kQueue = "kervanta.services.ux.";

// One row pairs a level with the bytes a terminal must get. The pipe's text needs no field, since
// it is "queue up" and a line end at each level.
struct LevelCase {
    KervantaServiceLog::LEVEL mLevel;
    std::string mOnTerminal; // for the line "queue up"
};

// The colours these lines have always had on a terminal.
const std::vector<LevelCase> kLevels = {
    {KervantaServiceLog::INFO, "queue up"},
    {KervantaServiceLog::NOTICE, "\033[4;33mqueue up\033[0m"},
    {KervantaServiceLog::WARNING, "queue up"},
    {KervantaServiceLog::ERROR, "\033[31mqueue up\033[0m"},
};

// What a stream sink writes for one line, read back from the other end.
std::string WrittenThrough(int writeFd, int readFd, KervantaServiceLog::LEVEL level)
{
    // The stream takes the descriptor over, so the fclose below also closes writeFd and the caller
    // must not close it again.
    std::FILE* stream = fdopen(writeFd, "w");
    if (stream == nullptr) {
        return "no stream";
    }
    KervantaServiceLog::ToStream(stream)(level, "queue up");
    // Closed before the reading starts: this flushes the buffered line and gives up the write end,
    // without which a read from the pipe would wait forever. One short line fits the pipe's
    // buffer, so writing it all before reading cannot block.
    std::fclose(stream);
    std::string text;
    char chunk[256];
    ssize_t got;
    // Ends on 0, a pipe's end of file, and on -1, which a pseudo-terminal's master gives once its
    // other side is closed or nothing is left to read.
    while ((got = read(readFd, chunk, sizeof(chunk))) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    close(readFd);
    return text;
}

// Every operation the program uses, and a get-value that the stand-in answers.
void UseEveryOperation(UxConnector& connector)
{
    // Page and text are handed over by address and live until the end of this function.
    UxPage page;
    page.__set_id("home");
    connector.PublishPage(&page);
    UxString text;
    text.__set_value("v");
    text.__set_value_URI("amqp://system_CurrentPage_Value");
    connector.PublishString(&text);
    connector.SetCurrentPageURI("amqp://system_CurrentPage_Value");
    // Registered before the pulse, because a pulse for an application that was never registered
    // sends nothing.
    connector.RegisterHeartbeat("Zandor");
    connector.PulseHeartbeat("Zandor");
    connector.SetValue("amqp://system_Command_Value", "TRACE");
    EXPECT_EQ(connector.GetValue("amqp://asked"), "42");
}

// Calls that fail: nobody listens, the login is refused.
void FailToConnect(const KervantaServiceSettings& settings)
{
    for (const bool refusedLogin : {false, true}) {
        // A copy, so the caller's settings stay fit for the connection that follows. The log sink
        // is copied along, and the failures are therefore written to the same place as everything
        // else.
        KervantaServiceSettings failing = settings;
        if (refusedLogin) {
            failing.mPassword = "wrong-pass-4711";
        } else {
            failing.mPort = ZandorTest::FreePort();
        }
        // The constructor itself connects, so both cases end here: first the unused port with the
        // right password, then the broker's own port with the wrong one.
        EXPECT_THROW(UxConnector connector(failing), KervantaServiceException);
    }
}

// What the calls threw, empty when nothing: the standard streams are taken back
// after them however they end, so that a failure is still reported.
std::string ThrownBy(const std::function<void()>& calls)
{
    try {
        // A failed EXPECT in the calls does not throw. The test framework prints it to standard
        // output, which the callers have captured, so it also shows up where they compare that
        // output with nothing.
        calls();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
    return "";
}

} // namespace

TEST(KervantaServiceLog, AStreamGetsTheLinePlainAndColouredOnlyOnATerminal)
{
    for (const LevelCase& c : kLevels) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // The helper closes both pipe ends, so each level needs a new pair.
        EXPECT_EQ(WrittenThrough(pipeFds[1], pipeFds[0], c.mLevel), "queue up\n") << c.mLevel;

        int master = -1;
        int slave = -1;
        // Skipping leaves the whole test, not just this level.
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            GTEST_SKIP() << "no pseudo-terminal on this machine";
        }
        // Raw, so that the terminal hands back the bytes as they were written.
        struct termios raw;
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        // With the usual output processing the line end would come back as a carriage return and a
        // line feed, and the comparison below would fail.
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
        const int flags = fcntl(master, F_GETFL);
        // The flag is added to those already set. A master with nothing left then returns an error
        // to the read loop instead of blocking it.
        ASSERT_EQ(fcntl(master, F_SETFL, flags | O_NONBLOCK), 0);
        // The sink's stream is on the slave, the side that counts as a terminal. The line end
        // comes after the colour reset: an ERROR gives "\033[31mqueue up\033[0m\n".
        EXPECT_EQ(WrittenThrough(slave, master, c.mLevel), c.mOnTerminal + "\n") << c.mLevel;
    }
}

TEST(KervantaServiceLog, WithoutASinkTheLineGoesToStandardError)
{
    const KervantaServiceLog log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // NOTICE is a level that a terminal would show in colour, so the plain text expected below
    // also proves that the check for a terminal was made; an INFO line would look the same either
    // way.
    log.Write(KervantaServiceLog::NOTICE, "DeclareQueue onSuccess");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Captured into a file, which is no terminal: no colour codes.
    EXPECT_EQ(errors, "DeclareQueue onSuccess\n");
}

TEST(KervantaServiceLogBroker, WithoutASinkTheConnectorWritesToStandardErrorAndNothingToStandardOutput)
{
    // Six queues serve the seven operations, since SetCurrentPageURI goes out on setValue as well.
    BrokerStandIn standIn({kQueue + "publishPage", kQueue + "publishString", kQueue + "setValue",
                           kQueue + "getValue", kQueue + "newHeartbeat", kQueue + "pulseHeartbeat"});
    standIn.AnswerGetValueWith("42");
    const KervantaServiceSettings settings = BrokerSettings();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string thrown = ThrownBy([&] {
        FailToConnect(settings);
        // The connector ends with this lambda, before the streams are taken back, so what it
        // writes while closing is captured too.
        UxConnector connector(settings);
        UseEveryOperation(connector);
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(thrown, "") << errors;

    // Entries that end in a line end fix the whole rest of the line; the others stop where
    // changing text follows. The odd spellings are part of the expected output.
    for (const char* line :
         {"Kervanta::Services::Connectorfor: ux\n", "OnErroMessage was ",
          "DeclareQueue onSuccess for requestedname: kervanta.services.ux.publishPage with name: "
          "kervanta.services.ux.publishPage after ",
          "UxConnector::PublishString for amqp://system_CurrentPage_Value\n",
          "UxConnector::SetuCurrentPageURI to :amqp://system_CurrentPage_Value\n",
          "UxConnector::RegisterHeartbeat\n"}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
    }
    EXPECT_EQ(errors.find('\033'), std::string::npos) << errors;
}

TEST(KervantaServiceLogBroker, AGivenSinkGetsEveryLineWithItsLevelAndTheStandardStreamsNone)
{
    BrokerStandIn standIn({kQueue + "publishPage", kQueue + "publishString", kQueue + "setValue",
                           kQueue + "getValue", kQueue + "newHeartbeat", kQueue + "pulseHeartbeat"});
    standIn.AnswerGetValueWith("42");
    LogRecorder log;
    KervantaServiceSettings settings = BrokerSettings();
    // Set before the failing attempts, which copy these settings, so their lines reach the
    // recorder too.
    settings.mLog = log.Sink();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string thrown = ThrownBy([&] {
        FailToConnect(settings);
        UxConnector connector(settings);
        UseEveryOperation(connector);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(thrown, "") << log.Text();

    using Level = KervantaServiceLog::LEVEL;
    // Each row holds a level and the start of a line, and is looked for anywhere in the log, so
    // the order in which threads wrote does not matter.
    const std::vector<std::pair<Level, std::string>> expected = {
        {KervantaServiceLog::INFO, "Kervanta::Services::Connectorfor: ux"},
        {KervantaServiceLog::WARNING, "TcpConnectionHandler::onError"},
        {KervantaServiceLog::INFO, "channelToProduce onReady"},
        {KervantaServiceLog::NOTICE, "DeclareQueue onSuccess for requestedname: kervanta.services.ux.getValue with "
                                     "name: kervanta.services.ux.getValue after "},
        {KervantaServiceLog::INFO, "UxConnector::PublishString for amqp://system_CurrentPage_Value"},
        {KervantaServiceLog::INFO, "UxConnector::SetuCurrentPageURI to :amqp://system_CurrentPage_Value"},
        {KervantaServiceLog::INFO, "UxConnector::RegisterHeartbeat"},
        {KervantaServiceLog::INFO, "RegisterMessageConsumer.OnSucess for :"},
    };
    const auto kept = log.Kept();
    for (const auto& line : expected) {
        const bool found = std::any_of(kept.begin(), kept.end(), [&](const std::pair<Level, std::string>& got) {
            // Searching backwards from position 0 can only match at the start, which makes this a
            // prefix test.
            return got.first == line.first && got.second.rfind(line.second, 0) == 0;
        });
        EXPECT_TRUE(found) << line.first << " " << line.second << "\n" << log.Text();
    }
    // Checks all kept lines, not just the expected ones: a sink gets bare text, and colour and
    // line end are left to the stream sink.
    for (const auto& got : kept) {
        EXPECT_EQ(got.second.find('\033'), std::string::npos) << got.second;
        EXPECT_EQ(got.second.find('\n'), std::string::npos) << got.second;
    }
}
