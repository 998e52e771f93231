#include "cycle/DIAGNOSTICS_RUN_MOVEMENT_TEST.h"

#include "cycle/CycleText.h"
#include "cycle/DIAGNOSTICS_READY.h"
#include "cycle/DIAGNOSTICS_RUN_MOVEMENT_TEST_Language.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TraceInterface.h"
#include "utils/NSerialPort.h"
#include "utils/NThread.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

void DIAGNOSTICS_RUN_MOVEMENT_TEST_Language::DefineText()
{
    SetText("", "");
}

namespace NTracerCycleStates {

namespace {

constexpr int PORT_NONE = 0;
constexpr int PORT_SERIAL = 2;
constexpr int64_t LETTER_PERIOD_MS = 1000;
constexpr auto EXIT_LOOK = std::chrono::milliseconds(10);

// One second on the program's tick clock: a test moves it by hand. The program's end
// cuts it short.
void SleepOneSecond(const NCycleState& state)
{
    const int64_t start = NThread::GetTickMs();
    while (NThread::GetTickMs() - start < LETTER_PERIOD_MS && !state.GetStatus()->IsExitRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The serial line belongs to DCS again on every way out of the test, with the
// setting it had before: a write error must not leave the operator's setting changed.
class SerialLineLoan {
public:
    explicit SerialLineLoan(NCycleMachine& machine) : mMachine(machine), mPrevious(machine.GetSerialPortType())
    {
        mMachine.SetSerialPortType(PORT_NONE);
    }
    ~SerialLineLoan()
    {
        try {
            mMachine.SetSerialPortType(mPrevious);
        } catch (...) {
            // The observers of the setting may fail; the test's own outcome stands.
        }
    }
    SerialLineLoan(const SerialLineLoan&) = delete;
    SerialLineLoan& operator=(const SerialLineLoan&) = delete;

private:
    NCycleMachine& mMachine;
    int mPrevious;
};

} // namespace

DIAGNOSTICS_RUN_MOVEMENT_TEST::DIAGNOSTICS_RUN_MOVEMENT_TEST(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<DIAGNOSTICS_RUN_MOVEMENT_TEST_Language>())
{
}

void DIAGNOSTICS_RUN_MOVEMENT_TEST::ExecuteState()
{
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    NCycleMessage running;
    running.type.SetValue(NCycleMessage::MSG_TYPE_SILENT);
    running.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
    running.text.SetValue("Running Machine Test");

    const SerialLineLoan loan(*mMachine);
    auto port = std::make_unique<NUtils::NSerialPort>(mMachine->GetInternalSerialDevice(), nullptr, nullptr);
    NUtils::NSerialPortSetting setting(0, 1, 0, 8, 0);

    NCycleMessage baud;
    baud.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    baud.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    baud.text.SetValue("Select Baud Rate");
    const char* rates[] = {"9600", "19200", "38400", "57600", "115200"};
    for (int id = 0; id < 5; ++id) {
        baud.listValueA.AddItem(rates[id], "", id);
    }
    SendCycleMessage(baud);
    SendCycleMessage(running);
    const int chosen = baud.listValueA.GetId();
    if (chosen >= 1 && chosen <= 4) {
        setting.mBaud = chosen;
    }
    port->mSetting = setting;
    port->Open();

    TraceInterface& worker = *TraceInterface::GetInstance();
    uint64_t count = 0;
    while (!mTracerStatus->IsPauseRequested() && !IsInterrupted()) {
        TraceInterface::SetRequest({TraceInterface::EYES_BOTH, 1, TraceInterface::OBJECT_FRAME});
        auto trace = std::make_shared<TRACER_COMMAND>(TraceInterface::TRACE, 2, 0);
        worker.ExecuteCommand(trace, false);
        while (worker.IsCommandActive(trace)) {
            if (GetStatus()->IsExitRequested()) {
                // The exit has stopped the trace: the worker lets go of it within moments.
                std::this_thread::sleep_for(EXIT_LOOK);
                continue;
            }
            if (port->IsOpen()) {
                const char letter = LetterOf(count++);
                std::printf("Write %c\n", letter);
                port->Write(&letter, 1);
                char dropped[NUtils::NSerialPort::CHUNK];
                (void)!read(port->GetHandle(), dropped, sizeof dropped);
            }
            SleepOneSecond(*this);
        }
        SleepOneSecond(*this);
    }
    // Closing the port writes "Port closed" to the console and the log.
    port.reset();
    EndIfExitRequested();
    mTracerStatus->SetPauseRequested(false);
    mTracerStatus->SetStopRequested(false);
}

std::unique_ptr<NCycleState> DIAGNOSTICS_RUN_MOVEMENT_TEST::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<DIAGNOSTICS_READY>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
