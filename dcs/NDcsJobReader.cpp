/*
 * Copies the values of a parsed DCS job into a tray: its job data, the frame, both eyes and both
 * lenses. One Reader serves one call and asks the parser for label after label, handing it the
 * right and left targets to fill. The order matters: fallback labels follow the label they stand
 * in for, and derived values such as edge type and step-bevel flags come after the records they
 * are worked out from. Finish then ends the download state and announces the changes that were put
 * off until the tray was filled.
 */
#include "dcs/NDcsJobReader.h"

#include "dcs/NDcsParser.h"
#include "job/NTray.h"

#include <array>
#include <iterator>
#include <string>
#include <unordered_map>

namespace {

using NJob::NEye;
using NJob::NLens;
using NJob::NTray;

// The labels in these four tables are also the names of the lens parameters they fill. They are
// split up because other labels are read between the groups; the tables are walked in this order.
const char* const PAIRED_LENS_LABELS[] = {"IPD", "NPD", "OCHT", "SEGHT"};
const char* const LAYOUT_LABELS[] = {"BCOCIN", "BCOCUP", "FBOCIN", "FBOCUP", "FBERIN",
                                     "FBERUP", "FBSGIN", "FBSGUP", "SGOCIN", "SGOCUP"};
const char* const LATE_LAYOUT_LABELS[] = {"EROCIN", "EROCUP", "ERDRIN", "ERDRUP", "ERNRIN", "ERNRUP", "ADD"};
const char* const LAST_LAYOUT_LABELS[] = {"LDDRSPH", "LDDRCYL", "LDNRSPH", "LDNRCYL", "LDSPH",  "LDCYL", "LDADD",
                                          "BCSGIN",  "BCSGUP",  "FCOCIN",  "FCOCUP",  "FBFCIN", "FBFCUP"};
// The sum of the table sizes: 4 + 10 + 7 + 13 = 34. A new table has to be added here and in
// SlotOf, or its slots would fall outside the arrays.
constexpr size_t SLOT_COUNT =
    std::size(PAIRED_LENS_LABELS) + std::size(LAYOUT_LABELS) + std::size(LATE_LAYOUT_LABELS) + std::size(LAST_LAYOUT_LABELS);
const char* const TOOL_LABELS[] = {"_QTV_ROUGH_TOOL",      "_QTV_FINISH_TOOL",     "_QTV_GROOVE_TOOL",
                                   "_QTV_DRY_POLISH_TOOL", "_QTV_WET_POLISH_TOOL", "_QTV_DRILL_TOOL",
                                   "_QTV_SHELF_TOOL",      "_QTV_FRONT_SB_TOOL",   "_QTV_BACK_SB_TOOL"};

// Works on references to the caller's parser and tray and owns neither, so both must outlive it.
class Reader {
public:
    Reader(const NDcsParser& parser, NTray* tray)
        : mParser(parser), mTray(*tray), mRightEye(tray->Frame.RightEye), mLeftEye(tray->Frame.LeftEye),
          mRight(tray->RightLens), mLeft(tray->LeftLens)
    {
    }

    void Read();

private:
    // For values that have no left and right side; the parser gets no left target.
    void Single(const char* label, NParam& param) const { mParser.Parse(label, &param, nullptr, ""); }
    void Pair(const char* label, NParam& right, NParam& left, const char* alternative = "") const
    {
        mParser.Parse(label, &right, &left, alternative);
    }
    // The pointers lose their type here, so the compiler cannot check that the objects suit the
    // label; each call must pair them correctly.
    void Objects(const char* label, void* right, void* left, NBoolParam* rightFlag = nullptr,
                 NBoolParam* leftFlag = nullptr) const
    {
        mParser.Parse(label, right, left, rightFlag, leftFlag);
    }
    // The lens values read by the name of their label, the first of each name in the
    // lens's group, found in one pass over it: a search per label read every name of
    // the group dozens of times a job.
    using NamedParams = std::array<NParam*, SLOT_COUNT>;
    static NamedParams LensParams(NLens& lens);
    // Where LensParams keeps the value of each label read by name, or -1.
    static int SlotOf(const std::string& label);
    // A tool id of the eye's tool selection, which the eye lists in its group.
    static NParam* ToolId(NEye& eye, const std::string& name);
    // The lens parameters of the same name as the label, from LensParams.
    void ReadByName(const char* label);
    void EdgeTypeFromFrameType();
    void StepBevelFlags(NLens& lens);
    void Finish();

    const NDcsParser& mParser;
    NTray& mTray;
    NEye& mRightEye;
    NEye& mLeftEye;
    NLens& mRight;
    NLens& mLeft;
    NamedParams mRightNamed{};
    NamedParams mLeftNamed{};
};

int Reader::SlotOf(const std::string& label)
{
    // Built once, on the first call, and shared by later reads. Initialisation of a function-local
    // static is thread-safe, and the map is not changed afterwards.
    static const std::unordered_map<std::string, int> slots = [] {
        std::unordered_map<std::string, int> all;
        const auto add = [&all](const auto& labels) {
            for (const char* label : labels) {
                // The map's size before the insertion is the next free slot: "IPD" gets 0,
                // "BCOCIN" 4, "EROCIN" 14 and "LDDRSPH" 21.
                all.emplace(label, static_cast<int>(all.size()));
            }
        };
        add(PAIRED_LENS_LABELS);
        add(LAYOUT_LABELS);
        add(LATE_LAYOUT_LABELS);
        add(LAST_LAYOUT_LABELS);
        return all;
    }();
    const auto slot = slots.find(label);
    return slot != slots.end() ? slot->second : -1;
}

Reader::NamedParams Reader::LensParams(NLens& lens)
{
    NamedParams named{};
    for (NParam* param : lens.GetGroup().mParams) {
        const int slot = SlotOf(param->GetName());
        // Parameters whose name is in none of the tables are passed over, and a second one of the
        // same name does not replace the first.
        if (slot >= 0 && named[slot] == nullptr) {
            named[slot] = param;
        }
    }
    return named;
}

NParam* Reader::ToolId(NEye& eye, const std::string& name)
{
    for (NParam* param : eye.GetGroup().mParams) {
        if (param->GetName() == name) {
            return param;
        }
    }
    return nullptr;
}

void Reader::ReadByName(const char* label)
{
    const int slot = SlotOf(label);
    // A label is read only when both lenses have a parameter of that name; otherwise it is skipped
    // for both sides.
    if (slot >= 0 && mRightNamed[slot] != nullptr && mLeftNamed[slot] != nullptr) {
        Pair(label, *mRightNamed[slot], *mLeftNamed[slot]);
    }
}

// Works out the edge type from the frame type when the job gave no ETYP, and stores the matching
// ETYP as well. A non-zero ETYP is left alone, and so is the edge type when FTYP is not 1, 2 or 3.
// The edge type is set through the right eye.
void Reader::EdgeTypeFromFrameType()
{
    NJob::NFrame& frame = mTray.Frame;
    if (frame.Etyp.GetValue() != 0) {
        return;
    }
    NUIListParam& edgeType = mRightEye.mEdgeStyle.Type;
    switch (frame.Ftyp.GetValue()) {
    case 1:
        edgeType.GoToID(NJob::NEdgeStyle::EDGE_PLASTIC);
        frame.Etyp.SetValue(1);
        break;
    case 2:
        edgeType.GoToID(NJob::NEdgeStyle::EDGE_METAL);
        frame.Etyp.SetValue(1);
        break;
    case 3:
        // Frame type 3 covers two edges, told apart by the drill features: with at least one, the
        // edge is rimless and ETYP 2; with none, it is a groove and ETYP 3. DRILLE must therefore
        // have been read before.
        if (mRightEye.Drill.GetNumFeatures() > 0) {
            edgeType.GoToID(NJob::NEdgeStyle::EDGE_RIMLESS);
            frame.Etyp.SetValue(2);
        } else {
            edgeType.GoToID(NJob::NEdgeStyle::EDGE_GROOVE);
            frame.Etyp.SetValue(3);
        }
        break;
    default: break;
    }
}

// A step bevel is on when its width is not zero: an FPINB of 0.5 turns the front one on, 0 turns
// it off. The backups then take over the flags just worked out and the polish value, so this has
// to run after FPINB, PINB and POLISH.
void Reader::StepBevelFlags(NLens& lens)
{
    lens.FrontSB.SetValue(lens.FrontSBWidth.GetValue() != 0.0);
    lens.BackSB.SetValue(lens.BackSBWidth.GetValue() != 0.0);
    lens.FrontSB.mEmpty = mRight.FrontSBWidth.IsEmpty();
    lens.BackSB.mEmpty = mRight.BackSBWidth.IsEmpty();
    lens.mBackupFrontSB.SetValue(lens.FrontSB.GetValue());
    lens.mBackupFrontSB.mEmpty = lens.FrontSB.IsEmpty();
    lens.mBackupBackSB.SetValue(lens.BackSB.GetValue());
    lens.mBackupBackSB.mEmpty = lens.BackSB.IsEmpty();
    lens.mBackupPolish.SetValue(lens.Polish.GetValue());
    lens.mBackupPolish.mEmpty = !lens.Polish.GetValue();
}

void Reader::Read()
{
    // Cleared first, because the TRCFMT read below gets these flags to report a received trace; a
    // true left from an earlier job would otherwise remain when this one brings no trace.
    mRightEye.ReceivedFromHost.SetValue(false);
    mLeftEye.ReceivedFromHost.SetValue(false);
    // Marks both lenses as being filled; the mark stays until Finish takes it off.
    mRight.DownloadingFromJob.SetValue(true);
    mLeft.DownloadingFromJob.SetValue(true);

    NJob::NFrame& frame = mTray.Frame;
    Single("JOB", mTray.Number);
    Single("DO", mTray.DO);
    Single("REM", mTray.Remarks);
    // The two targets are not right and left here: the first value of the record is the status,
    // the second its text.
    Pair("STATUS", mTray.Status, mTray.StatusText);
    Single("FMFR", frame.Manufacturer);
    Single("FRAM", frame.Model);
    // Has to follow the reads of FMFR and FRAM, as it works on the stored values in place.
    mParser.RemoveSpecialCharacters(&frame.Manufacturer);
    mParser.RemoveSpecialCharacters(&frame.Model);
    Single("EYESIZ", frame.EyeSize);
    Single("DBL", frame.DBL);
    Single("FUPC", frame.UPC);
    Single("ETYP", frame.Etyp);
    Single("FTYP", frame.Ftyp);
    Pair("FCRV", mRightEye.Curve, mLeftEye.Curve);
    Pair("GWIDTH", mRightEye.Groove.Width, mLeftEye.Groove.Width);
    Pair("GDEPTH", mRightEye.Groove.Depth, mLeftEye.Groove.Depth);
    Objects("_BEVEL", &mRightEye.mEdgeStyle, &mLeftEye.mEdgeStyle);
    Objects("TRCFMT", &mRightEye.EdgeTrace, &mLeftEye.EdgeTrace, &mRightEye.ReceivedFromHost,
            &mLeftEye.ReceivedFromHost);
    Objects("SHLFFMT", &mRightEye.ShelfTrace, &mLeftEye.ShelfTrace);
    Objects("_SHLFFMT", &mRightEye.ShelfTrace, &mLeftEye.ShelfTrace);
    // The shelf height record is asked for only when neither eye got a shelf trace from the two
    // labels above; a trace on one side is enough to skip it for both.
    if (mRightEye.ShelfTrace.GetNumPoints() == 0 && mLeftEye.ShelfTrace.GetNumPoints() == 0) {
        Objects("_SHLFH", &mRight.ShelfPostion, &mLeft.ShelfPostion, &mRight.StepBevel, &mLeft.StepBevel);
    }
    Pair("LMFR", mRight.Manufacturer, mLeft.Manufacturer);
    Pair("LNAM", mRight.Name, mLeft.Name);
    Pair("LTYPE", mRight.Type, mLeft.Type);
    // LTYP stands in for LTYPE side by side: if only the right type is missing or not valid, only
    // the right one is asked for, and the null left target keeps the good left value out of it.
    if (mRight.Type.IsEmpty() || !mRight.Type.IsValid()) {
        mParser.Parse("LTYP", &mRight.Type, nullptr, "");
    }
    if (mLeft.Type.IsEmpty() || !mLeft.Type.IsValid()) {
        mParser.Parse("LTYP", nullptr, &mLeft.Type, "");
    }
    Pair("LIND", mRight.Index, mLeft.Index);
    Pair("AR", mRight.AR, mLeft.AR);
    Pair("CPID", mRight.CPID, mLeft.CPID);
    Pair("POLAR", mRight.Polarized, mLeft.Polarized);
    Pair("GRADIENT", mRight.GradientTinted, mLeft.GradientTinted);
    Pair("TINT", mRight.Tint, mLeft.Tint);
    Pair("FRNT", mRight.FrontCurve.BaseCurve, mLeft.FrontCurve.BaseCurve);
    Pair("GBASE", mRight.BackCurve.BaseCurve, mLeft.BackCurve.BaseCurve);
    Pair("GCROS", mRight.BackCurve.CrossCurve, mLeft.BackCurve.CrossCurve);
    Pair("AX", mRight.BackCurve.LayoutAxis, mLeft.BackCurve.LayoutAxis);
    Pair("PRVM", mRight.BackCurve.Prism, mLeft.BackCurve.Prism);
    Pair("PRVA", mRight.BackCurve.PrismAxis, mLeft.BackCurve.PrismAxis);
    Pair("CTHICK", mRight.Thickness, mLeft.Thickness);
    Pair("DIA", mRight.Diameter, mLeft.Diameter);
    Pair("CRIB", mRight.Crib, mLeft.Crib);
    Pair("SPH", mRight.Sphere, mLeft.Sphere);
    Pair("CYL", mRight.Cylinder, mLeft.Cylinder);
    Pair("BEVP", mRight.BevelPosition.Type, mLeft.BevelPosition.Type);
    Pair("BEVM", mRight.BevelPosition.Modifier, mLeft.BevelPosition.Modifier);
    Pair("BEVC", mRight.BevelPosition.Curve, mLeft.BevelPosition.Curve);
    // Without a usable BEVC the frame curve record serves as the bevel curve, again for each side
    // on its own.
    if (mRight.BevelPosition.Curve.IsEmpty() || !mRight.BevelPosition.Curve.IsValid()) {
        mParser.Parse("FCRV", &mRight.BevelPosition.Curve, nullptr, "");
    }
    if (mLeft.BevelPosition.Curve.IsEmpty() || !mLeft.BevelPosition.Curve.IsValid()) {
        mParser.Parse("FCRV", nullptr, &mLeft.BevelPosition.Curve, "");
    }
    Objects("_QTV_BEVA", &mRight.BevelPosition.EdgeAngle, &mLeft.BevelPosition.EdgeAngle);
    Objects("_QTV_GRVA", &mRight.GrooveAngle, &mLeft.GrooveAngle);
    Pair("SHLFP", mRight.ShelfPostion.Type, mLeft.ShelfPostion.Type, "_SHLFP");
    // A shelf type that neither SHLFP nor its alternative supplied falls back to list id 0, so
    // that the type has a choice set.
    for (NLens* lens : {&mRight, &mLeft}) {
        if (lens->ShelfPostion.Type.IsEmpty()) {
            lens->ShelfPostion.Type.GoToID(0);
        }
    }
    Pair("SHLFM", mRight.ShelfPostion.Modifier, mLeft.ShelfPostion.Modifier, "_SHLFM");
    Pair("SHLFC", mRight.ShelfPostion.Curve, mLeft.ShelfPostion.Curve);
    Pair("POLISH", mRight.Polish, mLeft.Polish);
    Pair("FPINB", mRight.FrontSBWidth, mLeft.FrontSBWidth);
    Pair("PINB", mRight.BackSBWidth, mLeft.BackSBWidth);
    Objects("DRILLE", &mRightEye.Drill, &mLeftEye.Drill);
    // Placed here because it needs ETYP, FTYP and the drill features, all of which have been read
    // by now.
    EdgeTypeFromFrameType();
    StepBevelFlags(mRight);
    StepBevelFlags(mLeft);
    Pair("BSIZ", mRight.BoxSize, mLeft.BoxSize);
    Pair("CSIZ", mRight.CircSize, mLeft.CircSize);
    Pair("_USERBSIZ", mRight.UserBoxSize, mLeft.UserBoxSize);
    Pair("_USERCSIZ", mRight.UserCircSize, mLeft.UserCircSize);
    Pair("LMATTYPE", mRight.LMATTYPE, mLeft.LMATTYPE);
    Pair("LMATID", mRight.LMATID, mLeft.LMATID);
    // Tool ids are read only when both eyes have a tool selection, and a tool only when both eyes
    // list it under the label's name.
    if (mRightEye.GetToolSelection() != nullptr && mLeftEye.GetToolSelection() != nullptr) {
        for (const char* label : TOOL_LABELS) {
            NParam* right = ToolId(mRightEye, label);
            NParam* left = ToolId(mLeftEye, label);
            if (right != nullptr && left != nullptr) {
                Pair(label, *right, *left);
            }
        }
    }
    // The pointers lead into the lenses' own parameters. They must be collected before the first
    // ReadByName, which finds nothing while the arrays are still null.
    mRightNamed = LensParams(mRight);
    mLeftNamed = LensParams(mLeft);
    for (const char* label : PAIRED_LENS_LABELS) {
        ReadByName(label);
    }
    // Asked for by the name of its lens value, which the label table does not hold:
    // present, it changes nothing; absent, it leaves the values empty.
    Pair("SWIDTH", mRight.SEGWIDTH, mLeft.SEGWIDTH);
    for (const char* label : LAYOUT_LABELS) {
        ReadByName(label);
    }
    Pair("TIND", mRight.TIND, mLeft.TIND);
    for (const char* label : LATE_LAYOUT_LABELS) {
        ReadByName(label);
    }
    Pair("ADD2", mRight.ADD2, mLeft.ADD2);
    for (const char* label : LAST_LAYOUT_LABELS) {
        ReadByName(label);
    }
    Finish();
}

void Reader::Finish()
{
    // The download marks go first, so that the updates and announcements below run with the lenses
    // in their normal state.
    mRight.DownloadingFromJob.SetValue(false);
    mLeft.DownloadingFromJob.SetValue(false);
    // The sides are set on traces and shapes before the shapes are updated from the frame.
    mRightEye.EdgeTrace.SetSide('R');
    mLeftEye.EdgeTrace.SetSide('L');
    mRight.EdgeShape.SetSide('R');
    mLeft.EdgeShape.SetSide('L');
    mRight.EdgeShape.UpdateFromFrame();
    mLeft.EdgeShape.UpdateFromFrame();
    // Both lenses have all their values by now, so whoever reacts to a size change finds a
    // complete tray.
    for (NLens* lens : {&mRight, &mLeft}) {
        lens->BoxSize.AnnounceChange();
        lens->UserBoxSize.AnnounceChange();
    }
    for (NLens* lens : {&mRight, &mLeft}) {
        // The shelf height is announced only for a lens with the step bevel on, whose flag the
        // shelf height record may have set.
        if (lens->StepBevel.GetValue()) {
            lens->ShelfPostion.HeightAll.AnnounceChange();
        }
    }
}

} // namespace

// The tray must not be null: the reader binds references to its parts at once.
void NDcsJobReader::Read(const NDcsParser& parser, NJob::NTray* tray)
{
    Reader(parser, tray).Read();
}
