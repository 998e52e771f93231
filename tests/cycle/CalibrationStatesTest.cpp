/*
 * Runs the calibration states of the cycle against a simulated board, with a scripted operator
 * answering their prompts. A test mounts shapes under the two eyes, fills the setup record,
 * scripts the answers and then executes one state. The answers have to be in place before the
 * state runs, because the prompts are met during that call. Afterwards the test compares what the
 * operator was shown, the text from the Core, the record, the commands sent to the board and the
 * list of finished calibrations. The record, Error and the temp diameters lie outside the
 * fixtures, so tests set the values they depend on.
 */
#include "cycle/CALIBRATION_BANDAID.h"
#include "cycle/CALIBRATION_FRAME_BEVEL.h"
#include "cycle/CALIBRATION_FRAME_SIZE_AXIS.h"
#include "cycle/CALIBRATION_LENS_SIZE.h"
#include "cycle/CALIBRATION_PATTERN_SIZE_AXIS.h"
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CALIBRATION_RUN.h"
#include "cycle/CALIBRATION_VERIFY_READY.h"
#include "cycle/CALIBRATION_VERIFY_RUN.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleExitException.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tests/cycle/ServiceStatesSupport.h"
#include "tracer/CommonTrace.h"
#include "tracer/NContourModel.h"
#include "tracer/NContourShape.h"
#include "tracer/SPILink.h"
#include "tracer/TracerRecords.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

using ServiceTest::Bench;
using ServiceTest::GuidedOperator;
using ServiceTest::Is;
using namespace NTracerCycleStates;

namespace {

// The bevel test picks bytes 70 to 73 out of the stored setup by number. If a field were inserted
// before them, it would read other data, so the build stops here instead.
static_assert(offsetof(SetupRecord, RFrameBevelPos) == 70 && offsetof(SetupRecord, LFrameBevelPos) == 72,
              "the frame bevel positions");
// The four diameters follow each other at steps of four bytes: 158, 162, 166, 170. Offset 158 is
// not a multiple of four, so the fields cannot be taken as aligned.
static_assert(offsetof(SetupRecord, RightTemplateDiameter) == 158 && offsetof(SetupRecord, LeftTemplateDiameter) == 162 &&
                  offsetof(SetupRecord, PatternTemplateDiameter) == 166 &&
                  offsetof(SetupRecord, LensTemplateDiameter) == 170,
              "the reference diameters");
static_assert(offsetof(SetupRecord, AllowedSlope) == 186 && offsetof(SetupRecord, FrameCalMethod) == 190 &&
                  offsetof(SetupRecord, PatternCalMethod) == 191,
              "the allowed slope and the two option bytes");

using Step = GuidedOperator::Step;

Step Answer(int response, std::optional<double> number = std::nullopt, std::function<void()> action = nullptr)
{
    Step step;
    step.response = response;
    step.number = number;
    step.action = std::move(action);
    return step;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search goes on one character after the last hit, so overlapping hits count too: "aa"
    // occurs twice in "aaa". The tests use it to tell how many runs the Core made from a line it
    // prints in each.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class Calibrations : public testing::Test {
protected:
    void SetUp() override
    {
        // All six calibrations start as due, so a true in Done() after a run was put there by that
        // run. The indexes in this list are the positions in the vectors that the tests compare
        // with Done().
        bench.MakeDue({0, 1, 2, 3, 4, 5});
        // The pieces sit square on the holder: the flat of the 'D' template is where the
        // calibration looks for it.
        Board().SetIndexOffset(0);
    }

    NSimulatedBoard& Board() { return bench.worker.Board(); }
    std::string CoreText() { return bench.worker.Output().Text(); }
    // Both eyes get the same object code, since one piece or one kind of piece is on the holder at
    // a time. Call it before the state runs, because the trace follows the shapes mounted then.
    void Mount(const NContourShape& right, const NContourShape& left, uint8_t object)
    {
        Board().SetRightModel(NContourModel(right, object));
        Board().SetLeftModel(NContourModel(left, object));
    }
    // The calibration plate: the right eye's circle and the 'D' template on the left.
    void MountPlate()
    {
        // The 50 and 40 are the diameters that the one-orientation test also writes to the right
        // and left template fields, so record and plate agree there.
        Mount(NContourShape::Circle(50.0), NContourShape::DHole(40.0, 12.0), OBJECT_CALIB_PLATE);
    }
    Bench bench;
};

} // namespace

TEST_F(Calibrations, TheMenuShowsItsPageRefreshesTheValuesAndClearsTheCoreError)
{
    NTracerCycleStatus& status = *bench.status;
    // The selections are set before the menu is built, because its constructor is what clears
    // them. Execute() plays no part in that.
    status.ACTION_LENS_SIZE_CALIBRATION.SetValue(true);
    status.ACTION_FRAME_BEVEL_CALIBRATION.SetValue(true);
    CALIBRATION_READY menu(&status, &bench.machine);
    EXPECT_FALSE(status.ACTION_LENS_SIZE_CALIBRATION.GetValue()) << "entering the menu clears the selections";
    EXPECT_FALSE(status.ACTION_FRAME_BEVEL_CALIBRATION.GetValue());

    // Clearing the log after construction makes the two command counts below cover Execute()
    // alone.
    Board().ClearLog();
    Error = 55;
    bench.Execute(menu);
    EXPECT_EQ(bench.guide->Screens(), (std::vector<int>{4}));
    EXPECT_EQ(bench.machine.mRefreshes.load(), 1);
    EXPECT_EQ(Error, 0);
    EXPECT_EQ(Board().CountOf(76), 1U);
    EXPECT_EQ(Board().CountOf(48), 1U);
}

TEST_F(Calibrations, TheMenuTurnsCommandsIntoTheDispatchStatesAndConsumesTheRest)
{
    NTracerCycleStatus& status = *bench.status;
    CALIBRATION_READY menu(&status, &bench.machine);
    NTracerCycleCommand& command = bench.command;
    // With nothing posted the answer is a null pointer, which means that the menu stays the
    // current state.
    EXPECT_EQ(menu.GetNextState(&command), nullptr);

    bench.Post(NCycleCommand::START_CALIBRATION);
    EXPECT_TRUE(Is<CALIBRATION_RUN>(menu.GetNextState(&command)));
    EXPECT_FALSE(command.IsWaiting());
    bench.Post(NCycleCommand::VERIFY_CALIBRATION);
    EXPECT_TRUE(Is<CALIBRATION_VERIFY_RUN>(menu.GetNextState(&command)));
    bench.Post(NCycleCommand::START_PROCESS);
    EXPECT_EQ(menu.GetNextState(&command), nullptr);
    EXPECT_FALSE(command.IsWaiting()) << "an unknown command is dropped";

    // Screen 4 is the menu's own page, so the command leads to a new menu. Screen 5 leads to the
    // verification menu, which must not be the automatic one when it is reached this way.
    bench.Post(NCycleCommand::SHOW_SCREEN, 4);
    EXPECT_TRUE(Is<CALIBRATION_READY>(menu.GetNextState(&command)));
    bench.Post(NCycleCommand::SHOW_SCREEN, 5);
    std::unique_ptr<NCycleState> verification = menu.GetNextState(&command);
    ASSERT_TRUE(Is<CALIBRATION_VERIFY_READY>(verification));
    EXPECT_FALSE(static_cast<CALIBRATION_VERIFY_READY&>(*verification).IsAutomatic());

    // While a reset is required, neither command may start its run directly. The menu returns the
    // waiting state instead, and that carries the requested run as its continuation, so the
    // operator's choice is not lost.
    status.mResetRequired = true;
    for (int id : {NCycleCommand::START_CALIBRATION, NCycleCommand::VERIFY_CALIBRATION}) {
        bench.Post(id);
        std::unique_ptr<NCycleState> next = menu.GetNextState(&command);
        ASSERT_TRUE(Is<WAIT_FOR_RESET>(next)) << id;
        const NCycleState* after = static_cast<WAIT_FOR_RESET&>(*next).GetContinuation();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->GetStateID(), id == 9 ? "CALIBRATION_RUN" : "CALIBRATION_VERIFY_RUN");
    }
}

// The strings serve twice: as keys to the selection flags and as the state IDs expected from the
// dispatcher. An empty selection stands for a dispatch with nothing to do.
struct DispatchCase {
    std::vector<std::string> selected;
    std::string chosen;
};

class CalibrationDispatch : public Calibrations, public testing::WithParamInterface<DispatchCase> {};

TEST_P(CalibrationDispatch, TheFirstSelectedProcedureInPriorityOrderRuns)
{
    NTracerCycleStatus& status = *bench.status;
    // Lookups go through at(), so a misspelled name in a case throws instead of quietly selecting
    // nothing.
    const std::map<std::string, NUIBoolParam*> flags{
        {"CALIBRATION_BANDAID", &status.ACTION_BANDAID_CALIBRATION},
        {"CALIBRATION_FRAME_BEVEL", &status.ACTION_FRAME_BEVEL_CALIBRATION},
        {"CALIBRATION_FRAME_SIZE_AXIS", &status.ACTION_FRAME_SIZE_AXIS_CALIBRATION},
        {"CALIBRATION_LENS_SIZE", &status.ACTION_LENS_SIZE_CALIBRATION},
        {"CALIBRATION_PATTERN_SIZE_AXIS", &status.ACTION_PATTERN_SIZE_AXIS_CALIBRATION}};
    for (const std::string& name : GetParam().selected) {
        flags.at(name)->SetValue(true);
    }
    CALIBRATION_RUN dispatch(&status, &bench.machine);
    const std::unique_ptr<NCycleState> next = dispatch.GetNextState(&bench.command);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetStateID(), GetParam().chosen);
    for (const std::string& name : GetParam().selected) {
        // For lens and bandaid selected together, the bandaid flag must be false and the lens flag
        // still true. The dispatcher takes one procedure per call and leaves the others selected.
        EXPECT_EQ(flags.at(name)->GetValue(), name != GetParam().chosen) << name << ": only the chosen one is cleared";
    }
    // A selection left over from the dispatch does not survive the return to the menu: building it
    // clears all five flags.
    CALIBRATION_READY again(&status, &bench.machine);
    for (const auto& [name, flag] : flags) {
        EXPECT_FALSE(flag->GetValue()) << name;
    }
}

// In each pair the lower priority is named first, so the order of selecting cannot produce the
// expected result by accident. With nothing selected the dispatcher falls back to the menu.
INSTANTIATE_TEST_SUITE_P(
    Priority, CalibrationDispatch,
    testing::Values(DispatchCase{{}, "CALIBRATION_READY"},
                    DispatchCase{{"CALIBRATION_LENS_SIZE", "CALIBRATION_BANDAID"}, "CALIBRATION_BANDAID"},
                    DispatchCase{{"CALIBRATION_PATTERN_SIZE_AXIS", "CALIBRATION_FRAME_BEVEL"}, "CALIBRATION_FRAME_BEVEL"},
                    DispatchCase{{"CALIBRATION_LENS_SIZE", "CALIBRATION_FRAME_SIZE_AXIS"},
                                 "CALIBRATION_FRAME_SIZE_AXIS"},
                    DispatchCase{{"CALIBRATION_PATTERN_SIZE_AXIS", "CALIBRATION_LENS_SIZE"}, "CALIBRATION_LENS_SIZE"},
                    DispatchCase{{"CALIBRATION_PATTERN_SIZE_AXIS"}, "CALIBRATION_PATTERN_SIZE_AXIS"}));

TEST_F(Calibrations, LensCalibrationHandsTheConfirmedDiameterToTheCoreAndMarksOnlyTheLens)
{
    // The record says 49.5 while the mounted lens and the operator's entry are 50. The difference
    // shows which of the two values reaches the prompt, the Core and finally the record.
    setup.LensTemplateDiameter = 49.5F;
    Mount(NContourShape::Circle(50.0), NContourShape::Circle(50.0), OBJECT_BEVELED_LENS);
    bench.guide->Script(Answer(NCycleMessage::RES_OK, 50.0));

    CALIBRATION_LENS_SIZE lens(bench.status.get(), &bench.machine);
    bench.Execute(lens);

    const std::vector<GuidedOperator::Seen> seen = bench.guide->SeenMessages();
    // Guards the indexes below: the page, the running notice, the prompt and the closing message
    // make at least four entries.
    ASSERT_GE(seen.size(), 4U);
    EXPECT_EQ(seen[0].screen, 9);
    EXPECT_EQ(seen[1].text, "Running Lens Size Calibration");
    EXPECT_EQ(seen[2].buttons, NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    EXPECT_TRUE(seen[2].numberVisible);
    EXPECT_DOUBLE_EQ(seen[2].number, 49.5);
    // The texts are compared character by character, so the 29 blanks of padding and the four
    // decimals of the diameter belong to the check.
    EXPECT_EQ(bench.guide->Questions(),
              (std::vector<std::string>{"Install Calibration Lens. Existing Lens Diameter 49.5000" + std::string(29, ' ') +
                                            "Enter a new diameter if needed and press OK to continue or Cancel to quit",
                                        "Calibration Complete"}));
    EXPECT_DOUBLE_EQ(tempLensCalDiameter, 50.0);
    EXPECT_EQ(Occurrences(CoreText(), "Initial Lens Size Offset"), 1U) << "one lens calibration run";
    // The unary plus passes a copy of the value, so no reference is bound to a field at offset
    // 170, which is not a multiple of four.
    EXPECT_FLOAT_EQ(+setup.LensTemplateDiameter, 50.0F);
    EXPECT_EQ(bench.Done(), (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_TRUE(Is<CALIBRATION_READY>(lens.GetNextState(&bench.command)));
}

TEST_F(Calibrations, InSimulationTheLensPromptProposesTheStoredDiameterPlus58)
{
    bench.machine.mSimulation = true;
    // A stored 0.0 gives 0 + 58 = 58.0 in the prompt. Outside simulation the stored diameter is
    // proposed as it is, as the 49.5 in the test before shows.
    setup.LensTemplateDiameter = 0.0F;
    bench.guide->Script(Answer(NCycleMessage::RES_CANCEL));

    CALIBRATION_LENS_SIZE lens(bench.status.get(), &bench.machine);
    bench.Execute(lens);

    const std::vector<GuidedOperator::Seen> seen = bench.guide->SeenMessages();
    ASSERT_EQ(seen.size(), 3U) << "cancel ends the procedure at the prompt";
    EXPECT_DOUBLE_EQ(seen[2].number, 58.0);
    // The blank after the number makes the match end at the fourth decimal.
    EXPECT_NE(seen[2].text.find("Existing Lens Diameter 58.0000 "), std::string::npos);
    EXPECT_EQ(Occurrences(CoreText(), "Initial Lens Size Offset"), 0U);
    EXPECT_EQ(bench.Done(), std::vector<bool>(6, false));
}

TEST_F(Calibrations, PatternCalibrationAnswersSetTheAxisOptionAndTheText)
{
    setup.PatternTemplateDiameter = 50.0F;
    const std::string tail = "if needed and press Ok to continue or Cancel to quit";
    const std::string pointed = "Install calibration pattern with point facing Right." + std::string(34, ' ') +
                                "Existing Pattern Diameter 50.0000, Enter a new diameter" + std::string(35, ' ') + tail;
    const std::string circle = "Install calibration circle" + std::string(36, ' ') +
                               "Existing Pattern Diameter 50.0000, Enter a new diameter" + std::string(37, ' ') + tail;
    for (const bool automatic : {false, true}) {
        // The first pass marks entries 1 and 5 as done. They have to be due again, or the second
        // pass would find them already marked.
        bench.MakeDue({0, 1, 2, 3, 4, 5});
        // Questions and notices are compared as whole lists, so each pass needs an operator that
        // has seen nothing yet.
        bench.guide = std::make_unique<GuidedOperator>(bench.message);
        // The piece follows the answer: automatic axis calibration gets the pattern with flats,
        // the plain size calibration a circle. The yes or no is asked first and the diameter
        // second, and the script keeps that order.
        Mount(automatic ? NContourShape::PatternWithFlats(50.0, 25.0) : NContourShape::Circle(50.0),
              NContourShape::Circle(50.0), OBJECT_CALIB_PATTERN);
        bench.guide->Script(Answer(automatic ? NCycleMessage::RES_YES : NCycleMessage::RES_NO));
        bench.guide->Script(Answer(NCycleMessage::RES_OK, 50.0));

        CALIBRATION_PATTERN_SIZE_AXIS pattern(bench.status.get(), &bench.machine);
        bench.Execute(pattern);

        EXPECT_EQ(bench.guide->Questions(),
                  (std::vector<std::string>{"Would you like to auto calibrate axis, yes or no", automatic ? pointed : circle,
                                            "Calibration complete"}));
        EXPECT_EQ(bench.guide->Notices(), (std::vector<std::string>{"Running Pattern Size Calibration",
                                                                    "Running Pattern Size Calibration"}));
        // The option byte is inverted against the question: yes stores 0 and no stores 1. The
        // frame option below works the same way.
        EXPECT_EQ(setup.PatternCalMethod, automatic ? 0 : 1);
        EXPECT_DOUBLE_EQ(tempPatternCalDiameter, 50.0);
        EXPECT_EQ(bench.Done(), (std::vector<bool>{false, true, false, false, false, true}));
    }
    // The Core's text is not reset between the passes, so one run in each adds up to two.
    EXPECT_EQ(Occurrences(CoreText(), "Initial Pattern Size Offset"), 2U);
}

TEST_F(Calibrations, FrameCalibrationInBothOrientationsRunsTheFlippedPlateAfterTheFlip)
{
    // A plate whose circle measures 45.5 mm, more than the record says.
    Mount(NContourShape::Circle(45.5), NContourShape::DHole(40.0, 12.0), OBJECT_CALIB_PLATE);
    // Three values are in play for the right eye: 44.8 in the record and in the prompt, 45.5 on
    // the plate and 45.5 typed in. The left eye keeps its 40.0, as its answer brings no number.
    setup.RightTemplateDiameter = 44.8F;
    setup.LeftTemplateDiameter = 40.0F;
    bench.guide->Script(Answer(NCycleMessage::RES_OK, 45.5));
    bench.guide->Script(Answer(NCycleMessage::RES_OK));
    bench.guide->Script(Answer(NCycleMessage::RES_YES));
    // The operator turns the plate over: the 'D' template comes under the right eye.
    bench.guide->Script(Answer(NCycleMessage::RES_OK, std::nullopt, [this] {
        // This happens at the flip prompt, between the two runs. Done earlier, the first run would
        // trace the 'D' template where it expects the circle.
        Board().SetRightModel(NContourModel(NContourShape::DHole(40.0, 12.0), OBJECT_CALIB_PLATE));
    }));
    // The completion line goes to standard output and not to the Core's text, so it has to be
    // captured there.
    testing::internal::CaptureStdout();

    CALIBRATION_FRAME_SIZE_AXIS frame(bench.status.get(), &bench.machine);
    try {
        bench.Execute(frame);
    } catch (const NUtils::NWException& error) {
        // Ends the capture on the failing path too. GoogleTest allows one stdout capture at a
        // time, and one left open would break the next test that starts one.
        testing::internal::GetCapturedStdout();
        FAIL() << error.ToString() << "\n" << CoreText();
    }

    const std::string console = testing::internal::GetCapturedStdout();
    const std::string blanks(32, ' ');
    const std::string tail = "Enter a new diameter if needed, press OK to continue or cancel to quit";
    EXPECT_EQ(bench.guide->Questions(),
              (std::vector<std::string>{
                  "Install calibration plate with 'D' hole on Left." + blanks +
                      "Existing Right Eye Circle Diameter 44.8000" + blanks + tail,
                  "Existing \"D\" Template Diameter 40.0000" + blanks + tail, "Calibrate Axis in both orientations?",
                  "Flip calibration plate so 'D' hole is in Right Eye position. Then press OK",
                  "Calibration Completed"}));
    EXPECT_EQ(bench.guide->Notices().size(), 3U);
    EXPECT_DOUBLE_EQ(tempRightCalDiameter, 45.5) << "the operator's diameter, not the proposed one";
    EXPECT_DOUBLE_EQ(tempLeftCalDiameter, 40.0);
    EXPECT_EQ(setup.FrameCalMethod, 0);
    const std::string core = CoreText();
    EXPECT_EQ(Occurrences(core, "Initial R Offset (cnts)"), 1U) << "one plate run";
    // The line appears once in the plate run and once in the flipped run. The one-orientation test
    // below expects it a single time.
    EXPECT_EQ(Occurrences(core, "Initial Theta Right Eye Axis Offset"), 2U) << "then the flipped run";
    EXPECT_NE(console.find("Calibration complete.\n\n"), std::string::npos);
    EXPECT_EQ(bench.Done(), (std::vector<bool>{true, false, false, true, true, false}));
}

TEST_F(Calibrations, FrameCalibrationInOneOrientationSkipsTheFlip)
{
    MountPlate();
    setup.RightTemplateDiameter = 50.0F;
    setup.LeftTemplateDiameter = 40.0F;
    bench.guide->Script(Answer(NCycleMessage::RES_OK));
    bench.guide->Script(Answer(NCycleMessage::RES_OK));
    bench.guide->Script(Answer(NCycleMessage::RES_NO));

    CALIBRATION_FRAME_SIZE_AXIS frame(bench.status.get(), &bench.machine);
    bench.Execute(frame);

    EXPECT_EQ(setup.FrameCalMethod, 1);
    // Two diameters, the orientation question and the closing message make four. The
    // two-orientation test has a fifth, the request to flip the plate.
    EXPECT_EQ(bench.guide->Questions().size(), 4U);
    EXPECT_EQ(bench.guide->Questions().back(), "Calibration Completed");
    EXPECT_EQ(Occurrences(CoreText(), "Initial Theta Right Eye Axis Offset"), 1U) << "no flipped run";
}

TEST_F(Calibrations, CancelOnTheSecondFramePromptRunsNothingAndMarksNothing)
{
    MountPlate();
    // A run in both orientations would store 0, so starting from 1 makes such a write visible
    // after the cancel.
    setup.FrameCalMethod = 1;
    bench.guide->Script(Answer(NCycleMessage::RES_OK));
    bench.guide->Script(Answer(NCycleMessage::RES_CANCEL));
    Board().ClearLog();

    CALIBRATION_FRAME_SIZE_AXIS frame(bench.status.get(), &bench.machine);
    bench.Execute(frame);

    EXPECT_EQ(bench.guide->Questions().size(), 2U);
    EXPECT_EQ(Board().TraceStarts(), 0);
    EXPECT_EQ(setup.FrameCalMethod, 1);
    EXPECT_EQ(bench.Done(), std::vector<bool>(6, false));
    EXPECT_TRUE(Is<CALIBRATION_READY>(frame.GetNextState(&bench.command)));
}

TEST_F(Calibrations, BandaidAnalysisReportsAndChangesNothing)
{
    Mount(NContourShape::RoundedRectangle(50.0, 30.0, 4.0), NContourShape::Circle(50.0), OBJECT_CALIB_PATTERN);
    // The options are remembered and not assumed, because the check is that the analysis leaves
    // them as they were, whatever they were.
    const uint8_t frameOption = setup.FrameCalMethod;
    const uint8_t patternOption = setup.PatternCalMethod;

    CALIBRATION_BANDAID bandaid(bench.status.get(), &bench.machine);
    bench.Execute(bandaid);

    EXPECT_EQ(bench.guide->Questions(), (std::vector<std::string>{"Install rectangular calibration pattern.",
                                                                  "Done analyzing bandaid, outputs to come"}));
    EXPECT_EQ(bench.guide->Notices(), (std::vector<std::string>{"Running Bandaid Calibration"}));
    EXPECT_NE(CoreText().find("Top Y avg (x1000)"), std::string::npos) << "the flatness run";
    EXPECT_EQ(setup.FrameCalMethod, frameOption);
    EXPECT_EQ(setup.PatternCalMethod, patternOption);
    EXPECT_EQ(bench.Done(), std::vector<bool>(6, false));
}

namespace {

// The operator at the live bevel reading: per reading shown, what the hand does before
// the next reading (a new stylus position) and whether it captures this one.
struct Hand {
    // The cases fill these fields by position: {nullopt, false, true} is a stop and {nullopt,
    // false, false, true} an exit. A new field belongs at the end. An empty moveTo leaves the
    // stylus where it is, and the type is wide enough for a position the record cannot hold.
    std::optional<int32_t> moveTo;
    bool capture = false;
    bool stop = false;
    // The program ends: the exit as the cycle asks it, with the worker's stop.
    bool exit = false;
};

class FrameBevel : public Calibrations {
protected:
    // Plays one hand per live reading. The lambda owns its copy of the list and the index into it,
    // and is mutable because the index moves on from reading to reading.
    void Follow(std::vector<Hand> hands)
    {
        bench.guide->OnNotice([this, hands, next = size_t{0}](const std::string& text) mutable {
            // The live readings are told from other notices by the " Old " in their text. Other
            // notices are ignored and use up no hand.
            if (text.find(" Old ") == std::string::npos) {
                return;
            }
            // Noted before the hand acts, so a move shows in the following reading. Once the hands
            // are used up, readings are still noted but nothing is done about them.
            mReadings.push_back(text);
            if (next >= hands.size()) {
                return;
            }
            const Hand hand = hands[next++];
            if (hand.moveTo) {
                Board().SetLiveBevel(*hand.moveTo);
            }
            if (hand.capture) {
                // The operator's Continue reaches the state as a pause request, so a capture
                // leaves a flag behind that the state has to take back.
                bench.status->SetPauseRequested(true);
            }
            if (hand.stop) {
                bench.status->SetStopRequested(true);
            }
            if (hand.exit) {
                bench.AskExit();
            }
        });
    }
    std::vector<std::string> mReadings;
};

// The whole notice as shown, with the live value and the one in the record. The left eye's text
// lacks the line about mounting the frame, so the two captures can be told apart.
std::string RightReading(int value, int old)
{
    const std::string blanks(35, ' ');
    return "Mount a medium weight metal frame with 38-42 mm B-Size." + blanks +
           "Place the stylus by hand into the bevel groove at the bottom" + blanks +
           "of the right eye and press Continue to capture. The Value must be" + blanks +
           "greater than 500 to be accepted. Value " + std::to_string(value) + " Old " + std::to_string(old);
}

std::string LeftReading(int value, int old)
{
    const std::string blanks(35, ' ');
    return "Place the stylus by hand into the bevel groove at the bottom" + blanks +
           "of the left eye and press Continue to capture. The Value must be" + blanks +
           "greater than 500 to be accepted. Value " + std::to_string(value) + " Old " + std::to_string(old);
}

} // namespace

TEST_F(FrameBevel, OnlyCapturesAbove500AndWithin16BitsBecomeTheStoredPositions)
{
    Board().SetLiveBevel(500);
    Board().ClearLog();
    // One hand per reading. The capture at 500 is refused, as the value must be greater; the
    // stylus moves to 70000, which is refused as too large for 16 bits; 501 is accepted for the
    // right eye. The left eye then starts at the same 501, moves to 700 and is captured.
    Follow({{std::nullopt, true}, {70000, false}, {std::nullopt, true}, {501, false}, {std::nullopt, true},
            {700, false}, {std::nullopt, true}});

    CALIBRATION_FRAME_BEVEL bevel(bench.status.get(), &bench.machine);
    bench.Execute(bevel);

    // A refused capture shows the same reading again. Old stays at 845 to the end, even after the
    // right eye is accepted, because the record is not written until both eyes are captured.
    EXPECT_EQ(mReadings, (std::vector<std::string>{RightReading(500, 845), RightReading(500, 845),
                                                   RightReading(70000, 845), RightReading(70000, 845),
                                                   RightReading(501, 845), LeftReading(501, 845),
                                                   LeftReading(700, 845)}));
    const std::vector<std::string> questions = bench.guide->Questions();
    // Two questions for three outcomes: 70000 gets a message of its own, while the refusal of 500
    // shows just in the repeated reading.
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_NE(questions[0].find("Value 70000 cannot be stored"), std::string::npos) << questions[0];
    EXPECT_EQ(questions[1], "Calibration Completed, new values Right 501 Left 700");
    EXPECT_EQ(+setup.RFrameBevelPos, 501);
    EXPECT_EQ(+setup.LFrameBevelPos, 700);
    EXPECT_EQ(bevel.GetCapturedRight(), 501);
    EXPECT_EQ(bevel.GetCapturedLeft(), 700);
    // The low byte goes first: 501 is 0x01F5 and is sent as F5 01, and 700 is 0x02BC and is sent
    // as BC 02. The stored setup below has the same byte order, 0xF5 + 1 * 256 = 501.
    EXPECT_EQ(Board().LastData(50), (std::vector<uint8_t>{0xF5, 0x01}));
    EXPECT_EQ(Board().LastData(51), (std::vector<uint8_t>{0xBC, 0x02}));
    const std::vector<uint8_t> stored = TracerTest::StoredSetup();
    ASSERT_EQ(stored.size(), sizeof(SetupRecord));
    EXPECT_EQ(stored[70] | (stored[71] << 8), 501);
    EXPECT_EQ(stored[72] | (stored[73] << 8), 700);

    // 61 first and last, the carriage (16) to the right, into capture (60), the eye
    // confirmed (62) between the two captures, the positions (50, 51) at the end.
    std::vector<uint8_t> order;
    // Other commands may come in between and are left out, so the test fixes the order of these
    // six without tying down the rest of the traffic.
    for (const NSimulatedBoard::SentCommand& sent : Board().Commands()) {
        if (sent.command == 61 || sent.command == 16 || sent.command == 60 || sent.command == 62 ||
            sent.command == 50 || sent.command == 51) {
            order.push_back(sent.command);
        }
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{61, 16, 60, 62, 50, 51, 61}));
    // The captures borrowed the pause mechanism, so the state has to leave neither the request nor
    // the permission to pause behind for the states after it.
    EXPECT_FALSE(bench.machine.mPartsUpdate.load());
    EXPECT_FALSE(bench.status->CanBePaused.GetValue());
    EXPECT_FALSE(bench.status->IsPauseRequested());
    EXPECT_TRUE(Is<CALIBRATION_READY>(bevel.GetNextState(&bench.command)));
}

TEST_F(FrameBevel, StopDuringTheLeftCaptureKeepsBothPositionsAndReturnsToTheMenu)
{
    Board().SetLiveBevel(900);
    Board().ClearLog();
    const std::vector<uint8_t> before = TracerTest::StoredSetup();
    // The right eye is captured at 900 and the stop comes at the first left reading. The captured
    // value is then in the state but not in the record, which still holds 845.
    Follow({{std::nullopt, true}, {std::nullopt, false, true}});

    CALIBRATION_FRAME_BEVEL bevel(bench.status.get(), &bench.machine);
    bench.Execute(bevel);

    EXPECT_EQ(mReadings.size(), 2U);
    EXPECT_EQ(bevel.GetCapturedRight(), 900);
    EXPECT_EQ(+setup.RFrameBevelPos, 845);
    EXPECT_EQ(+setup.LFrameBevelPos, 845);
    EXPECT_EQ(TracerTest::StoredSetup(), before);
    EXPECT_EQ(Board().CountOf(61), 2U) << "left again on the abort";
    EXPECT_EQ(Board().CountOf(50), 0U);
    EXPECT_TRUE(bench.guide->Questions().empty()) << "no closing message";
    EXPECT_FALSE(bench.status->IsStopRequested()) << "the stop is taken back: the menu follows, not READY";
    EXPECT_FALSE(bench.status->IsPauseRequested());
}

TEST_F(FrameBevel, AnExitDuringTheLeftCaptureLeavesTheCaptureModeAndEndsWithTheExit)
{
    Board().SetLiveBevel(900);
    Board().ClearLog();
    const std::vector<uint8_t> before = TracerTest::StoredSetup();
    // The same course as in the stop test, but the second hand asks for the exit.
    Follow({{std::nullopt, true}, {std::nullopt, false, false, true}});

    CALIBRATION_FRAME_BEVEL bevel(bench.status.get(), &bench.machine);
    // A stop lets Execute() return and the menu follow; an exit leaves through the exception. The
    // capture mode must be left on this path too, hence the same count of two for command 61
    // below.
    EXPECT_THROW(bench.Execute(bevel), NCycleExitException);

    EXPECT_EQ(+setup.RFrameBevelPos, 845);
    EXPECT_EQ(+setup.LFrameBevelPos, 845);
    EXPECT_EQ(TracerTest::StoredSetup(), before);
    EXPECT_EQ(Board().CountOf(61), 2U) << "the capture mode is left on the way out";
    EXPECT_EQ(Board().CountOf(50), 0U);
    EXPECT_TRUE(bench.guide->Questions().empty()) << "no closing message";
}

TEST_F(Calibrations, ACalibrationTheCoreRefusesIsReportedAndMarksNothing)
{
    Mount(NContourShape::Circle(50.0), NContourShape::Circle(50.0), OBJECT_BEVELED_LENS);
    // The typed diameter of 0.0 is what the Core refuses, as the lens on the holder is a regular
    // one.
    bench.guide->Script(Answer(NCycleMessage::RES_OK, 0.0));

    CALIBRATION_LENS_SIZE lens(bench.status.get(), &bench.machine);
    try {
        bench.Execute(lens);
        // Reached if Execute() returns normally. FAIL() also leaves the test, so the checks after
        // the catch block are made just for the refused run.
        FAIL() << "a refused calibration must not report completion";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.GetStringTranslatedForUI(), "Wrong calibration template.");
    }
    EXPECT_EQ(bench.guide->Questions().size(), 1U) << "no \"Calibration Complete\"";
    EXPECT_EQ(bench.Done(), std::vector<bool>(6, false));
}

// The program ends as the operator confirms the diameter: the exit stops the worker
// (as the cycle's exit does) and the calibration ends with it, neither run to its end
// nor reported as a failed run.
TEST_F(Calibrations, AnExitAsTheRunBeginsEndsTheCalibrationWithoutAnError)
{
    setup.LensTemplateDiameter = 49.5F;
    Mount(NContourShape::Circle(50.0), NContourShape::Circle(50.0), OBJECT_BEVELED_LENS);
    // The exit is asked for within the answer, so it is already pending when the state gets its OK
    // and goes on to start the run.
    bench.guide->Script(Answer(NCycleMessage::RES_OK, 50.0, [&] {
        bench.AskExit();
    }));

    CALIBRATION_LENS_SIZE lens(bench.status.get(), &bench.machine);
    EXPECT_THROW(bench.Execute(lens), NCycleExitException);
    EXPECT_EQ(Occurrences(CoreText(), "Initial Lens Size Offset"), 0U) << "no lens calibration ran";
    // The operator typed 50, but the record still has 49.5: a confirmed diameter reaches it
    // through a finished run.
    EXPECT_FLOAT_EQ(+setup.LensTemplateDiameter, 49.5F);
    EXPECT_EQ(bench.Done(), std::vector<bool>(6, false));
    // No job may stay queued for the worker after the exit.
    EXPECT_EQ(bench.worker.Worker().GetQueueLength(), 0U);
}
