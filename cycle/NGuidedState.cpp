#include "cycle/NGuidedState.h"

#include "cycle/CycleText.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/TRACE.h"
#include "cycle/TRACE_Language.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TraceInterface.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"

#include <chrono>
#include <thread>

namespace {

constexpr auto FINISH_POLL = std::chrono::milliseconds(10);

} // namespace

NGuidedState::NGuidedState(NTracerCycleStatus* status, NCycleMachine* machine, const NUtils::NWClassID& texts)
    : NTracerCycleState(status, machine), NWLanguage(texts)
{
}

std::string NGuidedState::Text(const char* key, const NUtils::NWStringVar& variables) const
{
    return NUtils::NWException(NUtils::NWStringID(&GetClassID(), key), variables).GetStringTranslatedForUI();
}

NUtils::NWStringVar NGuidedState::Number(const char* name, double value)
{
    NUtils::NWStringVar variables;
    variables.Set(name, value);
    return variables;
}

void NGuidedState::ShowNotice(const std::string& text)
{
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_SILENT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
    message.text.SetValue(text);
    SendCycleMessage(message);
}

void NGuidedState::ShowInstruction(const std::string& text)
{
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue(text);
    SendCycleMessage(message);
}

std::optional<double> NGuidedState::AskDiameter(const std::string& text, double preset)
{
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    message.text.SetValue(text);
    message.doubleValueA.SetVisible(true);
    message.doubleValueA.SetValue(preset);
    SendCycleMessage(message);
    if (message.responseId.GetValue() == NCycleMessage::RES_CANCEL) {
        return std::nullopt;
    }
    return message.doubleValueA.GetValue();
}

bool NGuidedState::AskYesNo(const std::string& text)
{
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_YES_NO);
    message.text.SetValue(text);
    SendCycleMessage(message);
    return message.responseId.GetValue() == NCycleMessage::RES_YES;
}

std::shared_ptr<TRACER_COMMAND> NGuidedState::RunTracerCommand(int32_t id, uint16_t controlWord)
{
    // The worker clears a stop once the command it was meant for has ended: an exit
    // that came during the last one must not let this one start.
    EndIfExitRequested();
    std::shared_ptr<TRACER_COMMAND> command = RunToItsEnd(id, controlWord);
    // A run the exit stopped has no verdict to report.
    EndIfExitRequested();
    return command;
}

void NGuidedState::RunClosingCommand(int32_t id)
{
    RunToItsEnd(id, 0);
}

std::shared_ptr<TRACER_COMMAND> NGuidedState::RunToItsEnd(int32_t id, uint16_t controlWord)
{
    auto command = std::make_shared<TRACER_COMMAND>(id, controlWord, 0);
    TraceInterface& worker = *TraceInterface::GetInstance();
    worker.ExecuteCommand(command, true);
    // A run the core ends with an error (or a stop) lets its waiter go while the core
    // still finishes it; its verdict and figures are read only once it has ended.
    while (worker.IsCommandActive(command)) {
        std::this_thread::sleep_for(FINISH_POLL);
    }
    return command;
}

void NGuidedState::ThrowIfCalibrationFailed() const
{
    // Read once the run has ended: the worker no longer writes it.
    const int32_t code = TraceInterface::ReadProgress().Error;
    const char* key = NTracerCycleStates::TRACE::ErrorKeyOf(code);
    if (key == nullptr || mTracerStatus->IsStopRequested()) {
        return;
    }
    NUtils::NWStringVar variables;
    variables.Set("CODE", static_cast<int>(code));
    throw NUtils::NWException(NUtils::NWStringID(&CycleText::ClassOf<TRACE_Language>(), key), variables);
}
