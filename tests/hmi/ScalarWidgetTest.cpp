// The scalar wrappers, each with a UI and a plain parameter: binding sends nothing
// and watches "Value" only, and one notification after every attribute changed
// sends each field the wrapper shows, once, in the order the UX server expects.
#include "hmi/NUxAngle.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxDouble.h"
#include "hmi/NUxInteger.h"
#include "hmi/NUxString.h"
#include "params/NUIAngleParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using HmiTest::HmiRig;
using HmiTest::Sent;

namespace {

const std::string kPrefix = "amqp://page_scalar";

// A parameter with a wrapper bound to it.
class Bound {
public:
    // The tests own the object through a pointer to this base, so its destruction must reach the
    // derived class.
    virtual ~Bound() = default;
    virtual NParam& Param() = 0;
    // Changes every attribute the parameter has, announcing nothing.
    virtual void ChangeAll() = 0;
    // Whether the wire record part of the wrapper has the same address as the wrapper itself.
    virtual bool RecordStartsTheWrapper() const = 0;
};

// Owns one parameter and one wrapper of the given types, and hides both types so that a single
// table can hold all the pairs.
template <class Wrapper, class P>
class BoundTo : public Bound {
public:
    BoundTo(const std::function<void(P&)>& init, std::function<void(P&)> change) : mChange(std::move(change))
    {
        // Before the wrapper is built, because the wrapper binds to the parameter under the name,
        // and with the values, set here.
        init(mParam);
        mWrapper = std::make_unique<Wrapper>(&mParam, kPrefix, NUxInput::Offered());
    }
    NParam& Param() override { return mParam; }
    void ChangeAll() override { mChange(mParam); }
    bool RecordStartsTheWrapper() const override
    {
        using Wire = decltype(mWrapper->Record());
        // Wire is the record type, found by decltype without calling Record(). The cast to it
        // yields the address of the base part; a virtual table or another base in front would
        // shift it and make the two addresses differ.
        return static_cast<const void*>(static_cast<const Wire*>(mWrapper.get())) ==
               static_cast<const void*>(mWrapper.get());
    }

private:
    // Declared before the wrapper and so destroyed after it, since the wrapper holds a pointer to
    // it.
    P mParam;
    std::function<void(P&)> mChange;
    std::unique_ptr<Wrapper> mWrapper;
};

// Gives back a factory, not an object: the table is built before any rig exists, while each test
// needs a fresh pair created under its own rig. The two functions are captured by copy because
// they must outlive this call.
template <class Wrapper, class P>
std::function<std::unique_ptr<Bound>()> Bind(std::function<void(P&)> init, std::function<void(P&)> change)
{
    return [init, change] { return std::make_unique<BoundTo<Wrapper, P>>(init, change); };
}

// Every attribute of the UI part away from what it was bound with: the unit from
// "mm" to "%", the format options to 1, the precision (which no update sends).
void ChangeUi(NUIParam& ui, const std::string& label)
{
    // The fields are written directly and not through setters, so nothing is announced before the
    // test asks for it. The label differs by case, since the wrappers treat an empty label or
    // "(none)" differently.
    ui.mUILabel = label;
    ui.mEnabled = false;
    ui.mVisible = false;
    ui.mUnit = 7;
    // The number wrappers show this as DefaultPosEntry "false".
    ui.mFormatOptions = 1;
    ui.mPrecision = 5;
}

// The type P is deduced from the first argument alone. The numbers are of the type
// decltype(P::mValue), which takes no part in deduction, so plain literals convert to the
// parameter's own type.
template <class P>
void ChangeNumbers(P& param, decltype(P::mValue) value, decltype(P::mValue) defaultValue, decltype(P::mValue) min,
                   decltype(P::mValue) max)
{
    // Assigned directly: SetValue() would notify at once, and the test wants one notification for
    // all the changes together.
    param.mValue = value;
    param.mDefault = defaultValue;
    param.mMin = min;
    param.mMax = max;
}

struct ScalarCase {
    const char* name;
    // The parameter's name, the middle of its URIs.
    std::string param;
    // Makes a new parameter and wrapper at each call, so the tests of one case share no state.
    std::function<std::unique_ptr<Bound>()> bind;
    // (suffix, text) in the order they go out.
    std::vector<Sent> sends;
};

// googletest prints the case with this when a test fails; without it the output would be the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ScalarCase& c)
{
    return out << c.name;
}

// Each wrapper appears with a UI parameter and a plain one. The plain ones have no label, enabled
// state, unit or visibility, so only the value, the default and, for numbers, the limits go out.
// The order of the sends is part of what is tested.
const std::vector<ScalarCase> kCases = {
    {"UiBool", "Flag",
     Bind<NUxBool, NUIBoolParam>(
         [](NUIBoolParam& p) {
             p.Init(true, "Flag");
             p.mUILabel = "On";
             p.mUnit = 1;
         },
         [](NUIBoolParam& p) {
             p.mValue = false;
             p.mDefault = true;
             // This wrapper sends "(none)" as it stands. The unit changes as well, yet no Unit
             // send is expected of a bool.
             ChangeUi(p, "(none)");
         }),
     {{"UILabel", "(none)"}, {"Value", "false"}, {"Disable", "true"}, {"DefaultValue", "true"}, {"Visible", "false"}}},
    {"PlainBool", "Flag",
     Bind<NUxBool, NBoolParam>([](NBoolParam& p) { p.Init(true, "Flag"); },
                               [](NBoolParam& p) {
                                   p.mValue = false;
                                   p.mDefault = true;
                               }),
     {{"Value", "false"}, {"DefaultValue", "true"}}},
    {"UiInteger", "Count",
     Bind<NUxInteger, NUIIntParam>(
         [](NUIIntParam& p) {
             p.Init(10, -100, 100, "Count");
             p.mUILabel = "Count";
             p.mUnit = 1;
         },
         [](NUIIntParam& p) {
             // The arguments are value, default, minimum and maximum, so -42, 5, -50 and 50 return
             // under Value, DefaultValue, MinValue and MaxValue.
             ChangeNumbers(p, -42, 5, -50, 50);
             // An integer's empty label goes out empty; the name "Count" does not step in for it,
             // unlike with the angle below.
             ChangeUi(p, "");
         }),
     {{"UILabel", ""},
      {"Value", "-42"},
      {"Disable", "true"},
      {"DefaultValue", "5"},
      {"MinValue", "-50"},
      {"MaxValue", "50"},
      {"Unit", "%"},
      {"Visible", "false"},
      {"DefaultPosEntry", "false"}}},
    {"PlainInteger", "Count",
     Bind<NUxInteger, NIntParam>([](NIntParam& p) { p.Init(10, -100, 100, "Count"); },
                                 [](NIntParam& p) { ChangeNumbers(p, -42, 5, -50, 50); }),
     {{"Value", "-42"}, {"DefaultValue", "5"}, {"MinValue", "-50"}, {"MaxValue", "50"}}},
    {"UiDouble", "Gain",
     Bind<NUxDouble, NUIDoubleParam>(
         [](NUIDoubleParam& p) {
             p.Init(1.5, 0.0, 100.0, "Gain");
             p.mUILabel = "Amp";
             p.mUnit = 1;
         },
         [](NUIDoubleParam& p) {
             // Doubles go out with six decimals, so 12.5 becomes "12.500000".
             ChangeNumbers(p, 12.5, 2.25, -1.0, 50.0);
             // For a double, "(none)" counts as no label and the parameter's name "Gain" is sent
             // instead.
             ChangeUi(p, "(none)");
         }),
     {{"UILabel", "Gain"},
      {"Value", "12.500000"},
      {"Disable", "true"},
      {"DefaultValue", "2.250000"},
      {"MinValue", "-1.000000"},
      {"MaxValue", "50.000000"},
      {"Unit", "%"},
      {"Visible", "false"},
      {"DefaultPosEntry", "false"}}},
    {"PlainDouble", "Gain",
     Bind<NUxDouble, NDoubleParam>([](NDoubleParam& p) { p.Init(1.5, 0.0, 100.0, "Gain"); },
                                   [](NDoubleParam& p) { ChangeNumbers(p, 12.5, 2.25, -1.0, 50.0); }),
     {{"Value", "12.500000"}, {"DefaultValue", "2.250000"}, {"MinValue", "-1.000000"}, {"MaxValue", "50.000000"}}},
    {"UiAngle", "Tilt",
     Bind<NUxAngle, NUIAngleParam>(
         [](NUIAngleParam& p) {
             p.InitAngle(NAngle(0.5), NAngle(-M_PI / 2), NAngle(M_PI), "Tilt");
             p.mUILabel = "Slope";
             p.mUnit = 1;
         },
         [](NUIAngleParam& p) {
             // The value and the limits are held in radians and sent in degrees: pi/4 gives 45,
             // -pi gives -180 and pi/2 gives 90. The default is sent as stored, 0.25 as
             // "0.250000".
             ChangeNumbers(p, M_PI / 4, 0.25, -M_PI, M_PI / 2);
             // The angle wrapper replaces an empty label by the parameter's name, hence "Tilt". It
             // also sends no DefaultPosEntry, although the format options change here.
             ChangeUi(p, "");
         }),
     {{"UILabel", "Tilt"},
      {"Value", "45.000000"},
      {"Disable", "true"},
      {"DefaultValue", "0.250000"},
      {"MinValue", "-180.000000"},
      {"MaxValue", "90.000000"},
      {"Unit", "%"},
      {"Visible", "false"}}},
    {"PlainAngle", "Tilt",
     Bind<NUxAngle, NAngleParam>(
         [](NAngleParam& p) { p.InitAngle(NAngle(0.5), NAngle(-M_PI / 2), NAngle(M_PI), "Tilt"); },
         [](NAngleParam& p) { ChangeNumbers(p, M_PI / 4, 0.25, -M_PI, M_PI / 2); }),
     {{"Value", "45.000000"}, {"DefaultValue", "0.250000"}, {"MinValue", "-180.000000"}, {"MaxValue", "90.000000"}}},
    {"UiString", "Text",
     Bind<NUxString, NUIStringParam>(
         [](NUIStringParam& p) {
             p.Init("abc", "Text");
             p.mUILabel = "Words";
             p.mUnit = 1;
         },
         [](NUIStringParam& p) {
             p.mValue = "xyz";
             p.mDefault = "def";
             // As with the integer, the empty label is sent as it is. The unit is changed but not
             // shown for a string.
             ChangeUi(p, "");
         }),
     {{"UILabel", ""}, {"Value", "xyz"}, {"Disable", "true"}, {"DefaultValue", "def"}, {"Visible", "false"}}},
    {"PlainString", "Text",
     Bind<NUxString, NStringParam>([](NStringParam& p) { p.Init("abc", "Text"); },
                                   [](NStringParam& p) {
                                       p.mValue = "xyz";
                                       p.mDefault = "def";
                                   }),
     {{"Value", "xyz"}, {"DefaultValue", "def"}}},
};

class ScalarWidgetTest : public testing::TestWithParam<ScalarCase> {
protected:
    ~ScalarWidgetTest() override { rig.Quiet(); }

    std::string Uri(const std::string& suffix) const { return kPrefix + "_" + GetParam().param + "_" + suffix; }

    HmiRig rig;
};

TEST_P(ScalarWidgetTest, BindingSendsNothingAndTakesInputOnTheValueOnly)
{
    const std::unique_ptr<Bound> bound = GetParam().bind();
    EXPECT_TRUE(bound->RecordStartsTheWrapper()) << "the object begins with its wire record";
    // No sender is set, so anything published by the binding would still be in the queue; no
    // waiting is needed to see that there is nothing.
    EXPECT_EQ(rig.Out().CountPending(), 0u);
    for (const char* suffix : {"UILabel", "Value", "Disable", "DefaultValue", "Visible", "MinValue", "MaxValue", "Unit",
                               "DefaultPosEntry"}) {
        // True is expected for "Value" alone. Suffixes that a wrapper does not show at all, such
        // as "Unit" for a bool, must be unwatched too.
        EXPECT_EQ(rig.In().IsWatched(Uri(suffix)), std::string(suffix) == "Value") << suffix;
    }
}

TEST_P(ScalarWidgetTest, OneNotificationSendsEveryShownFieldOnceInItsOrder)
{
    const std::unique_ptr<Bound> bound = GetParam().bind();
    bound->ChangeAll();
    // The only notification of the test: all the changes before it were silent, so each field goes
    // out because of this one call.
    bound->Param().AnnounceChange();

    std::vector<Sent> expected;
    for (const Sent& sent : GetParam().sends) {
        expected.emplace_back(Uri(sent.first), sent.second);
    }
    // Queued before a sender exists: held, in the order they were published.
    ASSERT_EQ(rig.Out().CountPending(), expected.size());
    rig.RecordSends();
    // Waits for at least the expected number, so that a surplus send ends the wait and then fails
    // the comparison, which shows the whole list.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Sends().size() >= expected.size(); }));
    EXPECT_EQ(rig.Sends(), expected);
}

// A page that binds a widget anew: the parameter it showed before must forget it,
// or that parameter's next change calls a wrapper that has gone.
TEST(ScalarWidgetRebindTest, AWrapperBoundAnewLeavesTheParameterItShowedBefore)
{
    HmiRig rig;
    NUIIntParam before;
    before.Init(1, 0, 100, "Before");
    // A parameter with an access level makes its wrapper observe the user level as well, so
    // leaving it means ending two observations.
    before.mAccessLevel = 1;
    NUIIntParam after;
    after.Init(2, 0, 100, "After");
    // Counted before the widget exists; the rig's user level may already have observers.
    const int levelObservers = rig.Users().mUserLevel.CountObservers();
    {
        NUxInteger widget(&before, kPrefix, NUxInput::Offered());
        // The temporary binds to the new parameter first, then its binding passes to the widget
        // and the temporary is destroyed. The counts below show that the old parameter was left
        // and that exactly one observer remains on the new one.
        widget = NUxInteger(&after, kPrefix, NUxInput::Offered());
        EXPECT_EQ(before.CountObservers(), 0);
        EXPECT_EQ(after.CountObservers(), 1);
        EXPECT_EQ(widget.Record().currentValue.value, 2);
        EXPECT_EQ(rig.Users().mUserLevel.CountObservers(), levelObservers) << "the new parameter asks no level";
    }
    EXPECT_EQ(after.CountObservers(), 0);
    // The widget is gone and had left this parameter before; an observer still registered would
    // now be called on a destroyed object.
    before.SetValue(7);
    rig.Quiet();
}

// Names each instance after its case, such as "UiBool", instead of a running number. googletest
// requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Wrappers, ScalarWidgetTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScalarCase>& info) { return std::string(info.param.name); });

} // namespace
