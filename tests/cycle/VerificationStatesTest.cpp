/*
 * Checks how the calibration verifications judge, report and follow one another. A table test
 * covers the rule that turns figures and a verdict byte into PASS, FAIL or an abort. The fixture
 * tests run states against the simulated board while a guided operator records screens, notices
 * and questions; the last question carries the result. The run leaves its figures in globals such
 * as gCircdev, gIcount and tempjobdata, which the next run overwrites, so they are read or copied
 * straight after it. The remaining tests ask the menu and the dispatch which state comes next,
 * from the due keys, the selections and the waiting command.
 */
#include "cycle/CALIBRATION_RUN.h"
#include "cycle/CALIBRATION_VERIFY_READY.h"
#include "cycle/CALIBRATION_VERIFY_RUN.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NServiceStateMakers.h"
#include "cycle/NVerificationState.h"
#include "cycle/VERIFY_FRAME_AXIS.h"
#include "cycle/VERIFY_FRAME_SIZE.h"
#include "cycle/VERIFY_LENS_SIZE.h"
#include "cycle/VERIFY_PATTERN_AXIS.h"
#include "cycle/VERIFY_PATTERN_SIZE.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tests/cycle/ServiceStatesSupport.h"
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/NContourModel.h"
#include "tracer/NContourShape.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using ServiceTest::Bench;
using ServiceTest::GuidedOperator;
using ServiceTest::Is;
using namespace NTracerCycleStates;

namespace {

// One row for either judge: circumference picks the float or the whole-number one, and the doubles
// are cast to suit. In the table, verdict 2 leaves the result to the figures, the rows with 3
// fail, and 4 aborts even when the figure is within the limit.
struct JudgementCase {
    bool circumference;
    double figure;
    double allowed;
    uint8_t verdict;
    const char* result;
};

class Judgement : public testing::TestWithParam<JudgementCase> {};

TEST_P(Judgement, FiguresAndTheCoresVerdictGiveTheResult)
{
    // Figure and limit are narrowed the same way, so 0.20 against 0.20 remains an exact tie and
    // passes, as 40 against 40 does; 0.21 and 41 are just beyond and fail.
    const JudgementCase& c = GetParam();
    const std::string result =
        c.circumference
            ? NVerificationState::JudgeCircumference(static_cast<float>(c.figure), static_cast<float>(c.allowed),
                                                     c.verdict)
            : NVerificationState::JudgeSlope(static_cast<int32_t>(c.figure), static_cast<int32_t>(c.allowed),
                                             c.verdict);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Judgement,
    testing::Values(JudgementCase{true, 0.20, 0.20, 2, "PASS"}, JudgementCase{true, 0.10, 0.20, 2, "PASS"},
                    JudgementCase{true, 0.21, 0.20, 2, "FAIL"},
                    // The core's own failure is a failure, not an abort.
                    JudgementCase{true, 0.50, 0.20, 3, "FAIL"}, JudgementCase{true, 0.10, 0.20, 4, "Aborted Verification"},
                    JudgementCase{false, 40, 40, 2, "PASS"}, JudgementCase{false, 41, 40, 2, "FAIL"},
                    JudgementCase{false, 60, 40, 3, "FAIL"}, JudgementCase{false, 0, 40, 4, "Aborted Verification"}));

const std::string kCircDone = "Verification Traced Circ:= ";

class Verifications : public testing::Test {
protected:
    void SetUp() override
    {
        // Keys as the tests below use them: 0 is the frame size, 1 the pattern size, 2 the lens
        // size and 4 the left frame axis; 3 and 5 belong to the right frame axis and the pattern
        // axis.
        bench.MakeDue({0, 1, 2, 3, 4, 5});
        // The calibrated plate's circle of the simulated instrument.
        setup.RightTemplateDiameter = 50.21F;
        setup.PatternTemplateDiameter = 50.0F;
        setup.LensTemplateDiameter = 50.0F;
    }

    NSimulatedBoard& Board() { return bench.worker.Board(); }
    void MountRight(const NContourShape& shape, uint8_t object) { Board().SetRightModel(NContourModel(shape, object)); }
    void MountLeft(const NContourShape& shape, uint8_t object) { Board().SetLeftModel(NContourModel(shape, object)); }
    // Valid only after a run, since back() needs at least one recorded question. Once a test
    // replaces the guide, this reads the new one's list.
    std::string Result() { return bench.guide->Questions().back(); }

    Bench bench;
};

} // namespace

TEST_F(Verifications, APassingFrameSizeIsReportedWithItsFiguresAndMarkedDone)
{
    // Capturing starts before the run and is collected before the checks; googletest allows only
    // one capture of stdout at a time.
    testing::internal::CaptureStdout();
    VERIFY_FRAME_SIZE verify(bench.status.get(), &bench.machine, false);
    bench.Execute(verify);
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(bench.guide->Screens(), (std::vector<int>{9}));
    const std::vector<std::string> questions = bench.guide->Questions();
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_EQ(questions[0], "Install calibration plate with 'D' hole on Left.");
    EXPECT_EQ(bench.guide->Notices(), (std::vector<std::string>{"Running Frame Size Verification"}));
    char expected[256];
    // Built from the globals the run has just left, so the test pins the wording and the four
    // decimals and ties the page to the core's figures without fixing their values.
    std::snprintf(expected, sizeof expected,
                  "Verification Traced Circ:= %0.4f Calibrated Circ:= %0.4f Deviation:= %0.4f Allowed Deviation "
                  "%0.4f Result:= PASS",
                  static_cast<double>(gTcirc), static_cast<double>(gCcirc), static_cast<double>(gCircdev),
                  static_cast<double>(gAllowedCircDev));
    EXPECT_EQ(questions[1], expected);
    EXPECT_EQ(verify.GetResult(), "PASS");
    EXPECT_EQ(tempjobdata.Eyes, EYES_RIGHT);
    EXPECT_EQ(tempjobdata.FrameType, 1);
    EXPECT_EQ(tempjobdata.TraceObject, OBJECT_FRAME);
    EXPECT_EQ(bench.Done(), (std::vector<bool>{true, false, false, false, false, false}));
    // Looks for fragments, because the figures after most labels are not fixed. The diameter is
    // given to one decimal only: 50.2 matches any print from 50.20 to 50.29.
    for (const char* line : {"Ending Right Diameter (mm): 50.2", "Ending Theta Right Eye Axis Offset (cnts): ",
                             "Ending Z Offset (cnts): ", "Traced Circumference:      ",
                             "Calibration Circumference: ", "Circumference Deviation:   ", "Allowed Deviation:         "}) {
        EXPECT_NE(console.find(line), std::string::npos) << line;
    }
    EXPECT_FALSE(verify.IsAutomatic());
    std::unique_ptr<NCycleState> next = verify.GetNextState(&bench.command);
    // A run started by hand leads back to the menu in manual mode, so no further verification
    // starts by itself.
    ASSERT_TRUE(Is<CALIBRATION_VERIFY_READY>(next));
    EXPECT_FALSE(static_cast<CALIBRATION_VERIFY_READY&>(*next).IsAutomatic());
}

TEST_F(Verifications, AFrameSizeBeyondTheAllowanceShowsFailAndStaysDue)
{
    // The mounted plate is unchanged, so a reference of 52.0 instead of 50.21 is 1.79 mm off in
    // diameter, and the deviation exceeds the allowance.
    setup.RightTemplateDiameter = 52.0F;
    VERIFY_FRAME_SIZE verify(bench.status.get(), &bench.machine, true);
    bench.Execute(verify);

    EXPECT_GT(gCircdev, gAllowedCircDev);
    EXPECT_EQ(verify.GetResult(), "FAIL") << "the core's own failure is no abort";
    EXPECT_NE(Result().find("Result:= FAIL"), std::string::npos) << Result();
    EXPECT_FALSE(bench.IsDone(0));
    EXPECT_FALSE(verify.IsAutomatic()) << "a failure ends the automatic chain";
}

TEST_F(Verifications, ARunTheCoreEndsWithAnErrorIsAborted)
{
    // Set before the run, so that the trace itself fails. The operator still gets a result page,
    // and key 2 stays due because only a pass marks it.
    Board().SetTraceError({55, 100, -1});
    VERIFY_LENS_SIZE verify(bench.status.get(), &bench.machine, false);
    bench.Execute(verify);

    EXPECT_EQ(verify.GetResult(), "Aborted Verification");
    EXPECT_NE(Result().find("Result:= Aborted Verification"), std::string::npos);
    EXPECT_FALSE(bench.IsDone(2));
}

TEST_F(Verifications, LensAndPatternSizesPassOnTheirPieces)
{
    MountRight(NContourShape::Circle(50.0), OBJECT_BEVELED_LENS);
    VERIFY_LENS_SIZE lens(bench.status.get(), &bench.machine, false);
    bench.Execute(lens);
    EXPECT_EQ(lens.GetResult(), "PASS") << Result();
    EXPECT_EQ(tempjobdata.TraceObject, OBJECT_BEVELED_LENS);
    EXPECT_EQ(tempjobdata.FrameType, 0);
    EXPECT_EQ(bench.guide->Questions().front(), "Install Calibration Lens");

    // A new guide starts with empty lists, so the front question and the notices checked below
    // belong to the second run alone.
    bench.guide = std::make_unique<GuidedOperator>(bench.message);
    MountRight(NContourShape::Circle(50.0), OBJECT_PATTERN);
    testing::internal::CaptureStdout();
    VERIFY_PATTERN_SIZE pattern(bench.status.get(), &bench.machine, false);
    bench.Execute(pattern);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pattern.GetResult(), "PASS") << Result();
    EXPECT_EQ(tempjobdata.TraceObject, OBJECT_PATTERN);
    EXPECT_NE(console.find(std::string("Command.Verificiation = \x02\n")), std::string::npos)
        << "the verdict byte as it is, not the digit: " << console;
    EXPECT_EQ(bench.guide->Notices(), (std::vector<std::string>{"Running Pattern Size Calibration"}));
    // The keys were not made due again between the two runs, so both marks stand together.
    EXPECT_EQ(bench.Done(), (std::vector<bool>{false, true, true, false, false, false}));
}

TEST_F(Verifications, ASlopeEqualToTheAllowedSlopePassesAndOneCountMoreFails)
{
    // The slight rotation gives the left hole a slope above zero. A first run measures it, and the
    // loop then sets the limit from that figure instead of a fixed number.
    MountLeft(NContourShape::DHole(48.0, 15.0).Rotated(0.002), OBJECT_FRAME);
    VERIFY_FRAME_AXIS first(bench.status.get(), &bench.machine, false, false);
    bench.Execute(first);
    const int32_t slope = gIcount;
    ASSERT_GT(slope, 0);

    // If the slope were 12, the first round would allow 12 and pass, the second would allow 11 and
    // fail. A slope above zero keeps the second limit from going negative.
    for (const auto& [allowed, result] : {std::pair<int32_t, const char*>{slope, "PASS"}, {slope - 1, "FAIL"}}) {
        // Makes key 4 due again. Otherwise the mark from the passing round would still stand in
        // the failing one, which expects it to be missing.
        bench.MakeDue({4});
        bench.guide = std::make_unique<GuidedOperator>(bench.message);
        setup.AllowedSlope = allowed;
        testing::internal::CaptureStdout();
        VERIFY_FRAME_AXIS left(bench.status.get(), &bench.machine, false, false);
        bench.Execute(left);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(gIcount, slope);
        EXPECT_EQ(left.GetResult(), result);
        EXPECT_EQ(bench.guide->Questions().front(), "Install calibration plate with 'D' hole on Left.");
        EXPECT_EQ(Result(), "Verification Traced Slope:= " + std::to_string(slope) + " Allowed Slope:= " +
                                std::to_string(allowed) + " Result:= " + result);
        char lines[128];
        // The width of five pads on the left: a slope of 12 is printed as three spaces and 12.
        std::snprintf(lines, sizeof lines, "\nTraced Slope:  %5d\nAllowed Slope: %5d\n", slope, allowed);
        EXPECT_NE(console.find(lines), std::string::npos);
        EXPECT_EQ(bench.IsDone(4), std::string(result) == "PASS");
        EXPECT_EQ(tempjobdata.Eyes, EYES_LEFT);
    }
}

TEST_F(Verifications, TheRightFrameAxisAndThePatternAxisMarkTheirOwnKeys)
{
    MountRight(NContourShape::DHole(48.0, 15.0), OBJECT_FRAME);
    VERIFY_FRAME_AXIS right(bench.status.get(), &bench.machine, true, false);
    bench.Execute(right);
    EXPECT_EQ(right.GetResult(), "PASS") << Result();
    EXPECT_EQ(bench.guide->Questions().front(), "Install calibration plate with 'D' hole on Right.");
    EXPECT_EQ(bench.guide->Notices(), (std::vector<std::string>{"Running Frame Size Axis Verification"}));

    bench.guide = std::make_unique<GuidedOperator>(bench.message);
    MountRight(NContourShape::PatternWithFlats(50.0, 25.0), OBJECT_PATTERN);
    VERIFY_PATTERN_AXIS pattern(bench.status.get(), &bench.machine, false);
    bench.Execute(pattern);
    EXPECT_EQ(pattern.GetResult(), "PASS") << Result();
    EXPECT_EQ(bench.guide->Questions().front(), "Install calibration pattern with point facing Right.");
    EXPECT_EQ(bench.guide->Notices(), (std::vector<std::string>{"Running Pattern Size Verification"}));
    // Both passes show here, and key 4 stays unmarked although the right axis uses the same class
    // as the left.
    EXPECT_EQ(bench.Done(), (std::vector<bool>{false, false, false, true, false, true}));
}

TEST_F(Verifications, APassKeepsAutomaticModeOnlyWhileSomethingIsStillDue)
{
    // The frame size passes and clears key 0; key 2 is still due, so automatic mode goes on. The
    // second part makes key 0 the only one due, and the same pass then ends it.
    bench.MakeDue({0, 2});
    VERIFY_FRAME_SIZE first(bench.status.get(), &bench.machine, true);
    bench.Execute(first);
    EXPECT_TRUE(first.IsAutomatic()) << "the lens size is still due";

    bench.MakeDue({0});
    VERIFY_FRAME_SIZE last(bench.status.get(), &bench.machine, true);
    bench.Execute(last);
    EXPECT_FALSE(last.IsAutomatic()) << "nothing is left due";
}

TEST_F(Verifications, TheMenuInAutomaticModeStartsTheFirstDueVerificationAndLeavesCommandsWaiting)
{
    bench.MakeDue({2, 4});
    // Posted before the menu is asked, to show that due verifications go first: the command waits
    // through two choices and is taken only when nothing is due any more.
    bench.Post(NCycleCommand::START_CALIBRATION);
    CALIBRATION_VERIFY_READY menu(bench.status.get(), &bench.machine, true);
    // Empties the board's log, so the count below covers the menu's own Execute and nothing sent
    // earlier.
    Board().ClearLog();
    bench.Execute(menu);
    EXPECT_TRUE(bench.guide->Screens().empty()) << "the page that shows stays";
    EXPECT_EQ(Board().CountOf(76), 1U) << "command 29";

    std::unique_ptr<NCycleState> next = menu.GetNextState(&bench.command);
    ASSERT_TRUE(Is<VERIFY_LENS_SIZE>(next));
    EXPECT_TRUE(static_cast<NVerificationState&>(*next).IsAutomatic());
    EXPECT_TRUE(bench.command.IsWaiting());

    bench.MakeDue({4});
    next = menu.GetNextState(&bench.command);
    ASSERT_TRUE(Is<VERIFY_FRAME_AXIS>(next));
    EXPECT_FALSE(static_cast<VERIFY_FRAME_AXIS&>(*next).IsRightEye());

    // With nothing due the waiting command is used up and leads to CALIBRATION_RUN. The next call
    // finds neither and returns null, which means no change of state.
    bench.MakeDue({});
    EXPECT_TRUE(Is<CALIBRATION_RUN>(menu.GetNextState(&bench.command))) << "nothing due: commands as the manual menu";
    EXPECT_FALSE(bench.command.IsWaiting());
    EXPECT_EQ(menu.GetNextState(&bench.command), nullptr);
}

TEST_F(Verifications, TheManualMenuShowsItsPageAndWrapsTheRunsInTheResetWhenOneIsRequired)
{
    NTracerCycleStatus& status = *bench.status;
    // Set before the menu is built, because its constructor is what clears an old selection.
    status.ACTION_VERIFY_LENS_SIZE.SetValue(true);
    CALIBRATION_VERIFY_READY menu(&status, &bench.machine, false);
    EXPECT_FALSE(status.ACTION_VERIFY_LENS_SIZE.GetValue());
    bench.Execute(menu);
    EXPECT_EQ(bench.guide->Screens(), (std::vector<int>{5}));

    EXPECT_EQ(menu.GetNextState(&bench.command), nullptr) << "due verifications do not start in manual mode";
    bench.Post(NCycleCommand::VERIFY_CALIBRATION);
    EXPECT_TRUE(Is<CALIBRATION_VERIFY_RUN>(menu.GetNextState(&bench.command)));
    bench.Post(NCycleCommand::STOP_PROCESS);
    // The stop command is used up without a change of state, so it does not stay behind for the
    // next call.
    EXPECT_EQ(menu.GetNextState(&bench.command), nullptr);
    EXPECT_FALSE(bench.command.IsWaiting());
    bench.Post(NCycleCommand::SHOW_SCREEN, 4);
    EXPECT_EQ(menu.GetNextState(&bench.command)->GetStateID(), "CALIBRATION_READY");

    // The same command as above now gives WAIT_FOR_RESET, which carries the verification run as
    // its continuation, so the operator's choice is kept across the reset.
    status.mResetRequired = true;
    bench.Post(NCycleCommand::VERIFY_CALIBRATION);
    std::unique_ptr<NCycleState> next = menu.GetNextState(&bench.command);
    ASSERT_TRUE(Is<WAIT_FOR_RESET>(next));
    EXPECT_EQ(static_cast<WAIT_FOR_RESET&>(*next).GetContinuation()->GetStateID(), "CALIBRATION_VERIFY_RUN");
}

TEST_F(Verifications, TheDispatchTakesTheFirstSelectionInKeyOrder)
{
    NTracerCycleStatus& status = *bench.status;
    // The left axis is selected first, yet the pattern size is taken first: key 1 comes before key
    // 4, whatever the order of selection. Each call takes one selection and clears only that one.
    status.ACTION_VERIFY_FRAME_AXIS_LEFT.SetValue(true);
    status.ACTION_VERIFY_PATTERN_SIZE.SetValue(true);
    CALIBRATION_VERIFY_RUN dispatch(&status, &bench.machine);
    std::unique_ptr<NCycleState> next = dispatch.GetNextState(&bench.command);
    ASSERT_TRUE(Is<VERIFY_PATTERN_SIZE>(next));
    EXPECT_FALSE(static_cast<NVerificationState&>(*next).IsAutomatic());
    EXPECT_FALSE(status.ACTION_VERIFY_PATTERN_SIZE.GetValue());
    EXPECT_TRUE(status.ACTION_VERIFY_FRAME_AXIS_LEFT.GetValue());

    next = dispatch.GetNextState(&bench.command);
    ASSERT_TRUE(Is<VERIFY_FRAME_AXIS>(next));
    EXPECT_FALSE(static_cast<VERIFY_FRAME_AXIS&>(*next).IsRightEye());

    // With no selection left, the dispatch returns to the manual menu instead of null.
    next = dispatch.GetNextState(&bench.command);
    ASSERT_TRUE(Is<CALIBRATION_VERIFY_READY>(next));
    EXPECT_FALSE(static_cast<CALIBRATION_VERIFY_READY&>(*next).IsAutomatic());
}
