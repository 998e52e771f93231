/*
 * Keeps the job's dependent values in step by observing the parameters they are derived from. A
 * change arrives in UpdateObserver, which passes it to one handler after another until one claims
 * it; the handlers resize outlines, compute decentration, rebuild the shelf or apply a clip's size
 * adjustment. Values derived inside a pair of linked sizes are stored without notification, so
 * that the handlers do not trigger each other. JobDataReady, mReading and each lens's
 * DownloadingFromJob hold these reactions back while a job is incomplete. Saving and reading move
 * the same parameter tree to and from XML, and reading takes two passes because storage must exist
 * before it can be filled.
 */
#include "job/NTray.h"

#include "job/NJobText.h"
#include "job/NTray_Language.h"
#include "params/NXmlSetupParser.h"
#include "process/NLensToolSelection.h"
#include "utils/NWException.h"
#include "utils/XMLNode.h"

#include <algorithm>
#include <filesystem>

namespace NJob {

// The keys are used elsewhere in this file: the ERR_ keys by the validity checks and the
// exceptions, the others by the two lists the constructor fills. A key changed here has to be
// changed there too.
void NTray_Language::DefineText()
{
    SetText("ERR_TRAY_FILE_NOT_FOUND", "The requested file cannot be located.");
    SetText("ERR_JOB_NUMBER_INVALID", "The job number is invalid.");
    SetText("ERR_DO_INVALID", "The DO field is invalid.");
    SetText("ERR_REMARKS_INVALID", "The remarks field is invalid.");
    SetText("ERR_SIDE_TO_EDIT_INVALID", "The side to edit field is invalid.");
    SetText("Local File", "Local File");
    SetText("Host", "Host");
    SetText("Recut", "Recut");
    SetText("Frame", "Frame");
    SetText("Chemistrie", "Chemistrie");
    SetText("Box", "Box");
    SetText("Circumference", "Circumference");
    SetText("ERR_TRAY_FILE_INVALID", "The requested file does not hold a readable job tray.");
}

namespace {

constexpr int MAX_STATUS = 2048;
constexpr unsigned int POINT_REQUIRED = 4;
// Clip frames change the lens size by their kind.
constexpr double SUN_CLIP_BOX_ADJUSTMENT = 1.6;
// The negative value makes the clip smaller: a user box size of 1.0 becomes 0.6, where a sun clip
// would make it 2.6.
constexpr double READER_CLIP_BOX_ADJUSTMENT = -0.4;
constexpr double SUN_BRIDGE_HOLE = 3.08;
constexpr double READER_BRIDGE_HOLE = 2.55;

// A value the tray derives while it is observed itself: stored and marked, nobody told.
void SetQuietly(NDoubleParam& param, double value)
{
    // The size pairs are observed by the tray, so an ordinary SetValue here would re-enter
    // UpdateResizeValues and start another resize from the derived value.
    param.SetValue(value, false, nullptr, false, false);
}

void Require(NParam& param, bool required)
{
    // Changes only the rule, not the present state: a parameter that is already invalid stays so,
    // which is why callers also set mValid where they need it.
    param.mInvalidWhenCleared = required;
}

// Ids count up from 0 in the order of the keys, so "Host" gets 1 in Source and "Circumference"
// gets 1 in SizingMethod. The order must match the SOURCE and sizing ids the code compares with.
void FillList(NUIListParam& list, const NUtils::NWLanguage& texts, std::initializer_list<const char*> keys)
{
    int id = 0;
    for (const char* key : keys) {
        list.AddItem(texts.GetTranslatedText(key).ToString(), "", id++, true, nullptr);
    }
}

} // namespace

// The language base is built before the members, so translated texts are available when the lists
// are filled. Both lenses take the address of Frame.DBL and the frame that of mSetupFile, hence
// the setup file, the frame and the lenses must stay declared in that order.
NTray::NTray()
    : NUtils::NWLanguage(NJobText<NTray_Language>::ClassID()),
      mSetupFile(""),
      Frame(&mSetupFile),
      RightLens("RightLens", &mSetupFile, &Frame.DBL),
      LeftLens("LeftLens", &mSetupFile, &Frame.DBL)
{
    LinkSides.Init(false, "LinkSides");
    LinkSides.SetUILabel("Link Sides");
    Number.Init("", "Number");
    Number.SetUILabel("Job #");
    Source.mName = "Source";
    Source.SetUILabel("Source");
    FillList(Source, *this, {"Local File", "Host", "Recut", "Frame", "Chemistrie"});
    Source.GoToID(LOCAL_FILE);
    DO.Init("", "DO");
    Remarks.Init("", "Remarks");
    Remarks.SetUILabel("Remarks");
    Remarks.SetEnabled(false);
    SideToEdit.Init("B", "SideToEdit");
    Status.Init(0, 0, MAX_STATUS, "Status");
    StatusText.Init("", "StatusText");
    StatusText.SetEnabled(false);
    JobDataReady.Init(false, "JobDataReady");
    SizingMethod.mName = "SizingMethod";
    FillList(SizingMethod, *this, {"Box", "Circumference"});
    MergedWithFrameFile.Init(false, "MergedWithFrameFile");
    LastJobDuration.Init("", "LastJobDuration");
    LastJobDuration.SetUILabel("Last Cycle Time");
    LastJobDuration.SetEnabled(false);
    ExportOnlyTrace.Init(false, "ExportOnlyTrace");

    // Of the tray's own parameters only these are added to the setup file here. Others, such as
    // JobDataReady, SizingMethod and LinkSides, are left out of this list.
    for (NParam* param : std::initializer_list<NParam*>{&Number, &DO, &Remarks, &SideToEdit, &Status, &StatusText,
                                                        &MergedWithFrameFile}) {
        mSetupFile.AddParam(param);
    }

    // Pairs each lens with the eye of the same side. The lens outlines take the eye's traces as
    // their source, while the eye's drills work on the lens's edge outline; all of them are linked
    // by address, so they have to live as long as the tray.
    for (auto [eye, lens] : {std::pair{&Frame.RightEye, &RightLens}, std::pair{&Frame.LeftEye, &LeftLens}}) {
        lens->EdgeShape.SetSourceShape(&eye->EdgeTrace);
        lens->ShelfShape.SetSourceShape(&eye->ShelfTrace);
        const char side = lens == &RightLens ? 'R' : 'L';
        lens->EdgeShape.SetSide(side);
        lens->ShelfShape.SetSide(side);
        eye->Drill.SetOutline(&lens->EdgeShape);
        eye->SideDrill.SetOutline(&lens->EdgeShape);
    }
    Frame.mDrillFeatureMgr.SetOutlines(&RightLens.EdgeShape, &LeftLens.EdgeShape);

    // The tray itself is the language source, so the error keys given below resolve to the texts
    // of DefineText.
    mChecks.SetLanguage(this);
    mChecks.AddCheck(&Number, NJobValidCheck::ALL_FLAGS, "ERR_JOB_NUMBER_INVALID");
    mChecks.AddCheck(&DO, NJobValidCheck::ALL_FLAGS, "ERR_DO_INVALID");
    mChecks.AddCheck(&Remarks, 0, "ERR_REMARKS_INVALID");
    mChecks.AddCheck(&SideToEdit, NJobValidCheck::ALL_FLAGS, "ERR_SIDE_TO_EDIT_INVALID");

    // Observing starts last, so the initial values set above do not run the handlers on a
    // half-built tray.
    for (NObservable* observed : Observed()) {
        observed->AddObserver(this);
    }
}

NTray::~NTray()
{
    // Runs while the members still exist, and uses the same list as the constructor so that each
    // registration is undone.
    for (NObservable* observed : Observed()) {
        observed->RemoveObserver(this);
    }
}

// Single list for attaching and detaching. A value needs both an entry here and a handler in
// UpdateObserver; with only one of the two, its changes have no effect.
std::vector<NObservable*> NTray::Observed()
{
    std::vector<NObservable*> observed = {&Frame.RightEye.mEdgeStyle.Type, &Frame.LeftEye.mEdgeStyle.Type,
                                          &Frame.AttempToLoadChem, &Frame.DBL};
    // StepBevel is the on/off switch and ShelfPostion the set of heights. The cast picks the
    // NObservable part of the step bevel, and UpdateStepBevel compares against the same cast so
    // that the addresses match.
    for (NLens* lens : {&RightLens, &LeftLens}) {
        for (NObservable* value : std::initializer_list<NObservable*>{
                 &lens->BoxSize, &lens->CircSize, &lens->UserBoxSize, &lens->UserCircSize, &lens->UserShelfBoxSize,
                 &lens->PD, &lens->OCHT, &lens->SEGHT, &lens->StepBevel,
                 static_cast<NObservable*>(&lens->ShelfPostion)}) {
            observed.push_back(value);
        }
    }
    observed.push_back(&Number);
    return observed;
}

// One downloading lens is enough to hold back resizing on both sides.
bool NTray::Downloading() const
{
    return RightLens.DownloadingFromJob.GetValue() || LeftLens.DownloadingFromJob.GetValue();
}

void NTray::UpdateObserver(NObservable* source, void* hint)
{
    // The edge type is handled even while a tray is read, since visibility and required flags
    // depend on it and no outline is resized. Everything after it is dropped during reading.
    if (UpdateEdgeType(source, hint) || mReading) {
        return;
    }
    // A handler returns true when the source belongs to it, even if it then decided to do nothing,
    // so the chain stops at the first match.
    if (UpdateHeights(source) || UpdateResizeValues(source) || UpdateDecentration(source) ||
        UpdateStepBevel(source)) {
        return;
    }
    if (source == &Frame.AttempToLoadChem) {
        if (Frame.AttempToLoadChem.GetValue()) {
            LoadClip();
        }
        return;
    }
    if (source == &Number) {
        RemoveQuotesFromNumber();
    }
}

bool NTray::UpdateEdgeType(NObservable* source, void* hint)
{
    for (NEye* eye : {&Frame.RightEye, &Frame.LeftEye}) {
        NUIListParam& type = eye->mEdgeStyle.Type;
        if (source != &type) {
            continue;
        }
        NLens& lens = GetLens(*eye);
        lens.UpdateFieldVisibility(type.GetId());
        UpdateJobRequiredParams(eye, &lens);
        const intptr_t change = reinterpret_cast<intptr_t>(hint);
        // The tool lists are rebuilt only for a change that carries a hint other than
        // KEEP_LISTS_HINT. A notification without a hint updates visibility and required flags and
        // leaves the lists alone.
        if (hint != nullptr && change != NLensToolSelection::KEEP_LISTS_HINT && eye->GetToolSelection() != nullptr) {
            eye->GetToolSelection()->UpdateLists();
        }
        return true;
    }
    return false;
}

// Turns a height measured from the bottom of the box into one measured from its middle: a height
// of 22 on a trace with B of 40 gives FCOCUP 2. OCHT and SEGHT write the same target, so the one
// changed last decides it.
bool NTray::UpdateHeights(NObservable* source)
{
    for (NLens* lens : {&RightLens, &LeftLens}) {
        for (NUIDoubleParam* height : {&lens->OCHT, &lens->SEGHT}) {
            if (source != height) {
                continue;
            }
            // An invalid or zero height counts as not entered, and FCOCUP keeps its former value.
            if (height->IsValid() && height->GetValue() != 0.0) {
                // B must be brought up to date with the trace's points before half of it is
                // subtracted.
                NShape& trace = GetEye(*lens).EdgeTrace;
                trace.Recalculate();
                lens->FCOCUP.SetValue(height->GetValue() - trace.B.GetValue() / 2.0);
            }
            return true;
        }
    }
    return false;
}

// Sorts a size change into job size, user size or shelf size and resizes the outlines of that lens
// only.
bool NTray::UpdateResizeValues(NObservable* source)
{
    for (NLens* lens : {&RightLens, &LeftLens}) {
        const bool job = source == &lens->BoxSize || source == &lens->CircSize;
        const bool user = source == &lens->UserBoxSize || source == &lens->UserCircSize;
        const bool shelf = source == &lens->UserShelfBoxSize;
        if (!job && !user && !shelf) {
            continue;
        }
        // The change still counts as handled, so sizes that arrive during a download are kept as
        // they came and no counterpart is derived.
        if (Downloading()) {
            return true;
        }
        if (job) {
            UpdateResize(lens);
        } else if (user) {
            UpdateUserResize(lens);
        } else {
            // The shelf has a box size only, so there is no second measure to derive.
            lens->ShelfShape.Resize(lens->UserShelfBoxSize.GetValue(), SIZING_BOX);
        }
        return true;
    }
    return false;
}

// FCOCIN is half the distance between the box centres minus the lens's PD: A 50, DBL 18 and PD 31
// give (50 + 18) / 2 - 31 = 3. As DBL belongs to both sides, a change of any of the three inputs
// recomputes both lenses.
bool NTray::UpdateDecentration(NObservable* source)
{
    if (source != &Frame.DBL && source != &RightLens.PD && source != &LeftLens.PD) {
        return false;
    }
    const double dbl = Frame.DBL.GetValue();
    // Without a usable DBL neither lens can be computed, and both keep their FCOCIN.
    if (!Frame.DBL.IsValid() || dbl == 0.0) {
        return true;
    }
    for (NLens* lens : {&RightLens, &LeftLens}) {
        NShape& trace = GetEye(*lens).EdgeTrace;
        trace.Recalculate();
        const double pd = lens->PD.GetValue();
        // Skips just this lens; the other one may still have a trace and a PD.
        if (trace.A.GetValue() == 0.0 || !lens->PD.IsValid() || pd == 0.0) {
            continue;
        }
        trace.Recalculate();
        lens->FCOCIN.SetValue((trace.A.GetValue() + dbl) / 2.0 - pd);
    }
    return true;
}

bool NTray::UpdateStepBevel(NObservable* source)
{
    for (NLens* lens : {&RightLens, &LeftLens}) {
        const bool switched = source == &lens->StepBevel;
        const bool changed = source == static_cast<NObservable*>(&lens->ShelfPostion);
        if (!switched && !changed) {
            continue;
        }
        // Until the job is complete, switch and height changes are swallowed, because the shelf
        // would be derived from unfinished data.
        if (!JobDataReady.GetValue()) {
            return true;
        }
        if (switched) {
            StepBevelSwitched(GetEye(*lens), *lens);
        } else if (lens->StepBevel.GetValue()) {
            // Heights changed while the step bevel is off are stored but build no shelf; switching
            // it on later picks them up.
            RebuildShelf(GetEye(*lens), *lens);
        }
        return true;
    }
    return false;
}

// Switching on keeps the heights and, if there are any, rebuilds the shelf from them. Switching
// off removes the shelf outline but not the heights, so a later switch back can restore it.
void NTray::StepBevelSwitched(NEye& eye, NLens& lens)
{
    NStepBevel& step = lens.ShelfPostion;
    if (lens.StepBevel.GetValue()) {
        step.Clear(false, false);
        if (step.HasHeight()) {
            // The notification returns through UpdateStepBevel, which now finds StepBevel on and
            // calls RebuildShelf. Calling RebuildShelf here as well would derive the shelf twice.
            static_cast<NObservable&>(step).mChanged = true;
            static_cast<NObservable&>(step).NotifyObservers();
        } else {
            step.Type.GoToID(0);
        }
        // Makes the modifier an open required entry each time the step bevel is switched on. The
        // flags are set before the notification so that observers see the final state.
        step.Modifier.mChanged = true;
        step.Modifier.mValid = false;
        Require(step.Modifier, true);
        step.Modifier.NotifyObservers(&step.Modifier, nullptr);
        return;
    }
    // Both the working outline and the eye's trace are emptied; UpdateJobRequiredParams looks at
    // the points of ShelfShape to decide whether shelf values are required.
    lens.ShelfShape.ClearPoints();
    eye.ShelfTrace.ClearPoints();
    // With no shelf these values no longer matter, and left invalid they would still show as
    // missing entries.
    step.Type.mValid = true;
    step.Modifier.mValid = true;
    step.Curve.mValid = true;
    step.Modifier.mChanged = true;
    step.Modifier.NotifyObservers(&step.Modifier, nullptr);
}

// The plain shelf is copied to the eye's trace before the user's size is applied. Done the other
// way round, the trace, which is the source of ShelfShape, would already contain that size. If the
// derivation throws, trace and size stay as they were.
void NTray::RebuildShelf(NEye& eye, NLens& lens)
{
    lens.ShelfPostion.CreateStepBevelFromEdge(lens.GetFrameToBlockX(), lens.FCOCUP.GetValue() - lens.FBOCUP.GetValue());
    eye.ShelfTrace = lens.ShelfShape;
    lens.ShelfShape.Resize(lens.UserShelfBoxSize.GetValue(), SIZING_BOX);
}

// Runs when AttempToLoadChem becomes true. The size adjustment is applied in any case, the clip's
// features only if the job was not merged with a frame file.
void NTray::LoadClip()
{
    NDrillFeatureMgr& manager = Frame.mDrillFeatureMgr;
    const std::string model = Frame.Model.GetValue();
    const std::string& clipModel = manager.GetClipModel();
    double adjustment = 0.0;
    // Either model name is enough, and "Sun" is tested first, so it wins when the two names
    // differ. With neither name the adjustment is 0.
    if (model == "Sun" || clipModel == "Sun") {
        adjustment = SUN_CLIP_BOX_ADJUSTMENT;
    } else if (model == "Reader" || clipModel == "Reader") {
        adjustment = READER_CLIP_BOX_ADJUSTMENT;
    }

    // Read before the loop below changes it. With 1.0 and a sun clip the helper receives 1.0 and
    // 2.6; the right lens stands for both sides here.
    const double before = RightLens.UserBoxSize.GetValue();
    Frame.mChemistrieHelper.SetBoxSizes(before, before + adjustment);
    for (NLens* lens : {&RightLens, &LeftLens}) {
        // An ordinary SetValue on purpose: its notification leads to UpdateUserResize, which
        // resizes the edge outline to the new size.
        lens->UserBoxSize.SetValue(lens->UserBoxSize.GetValue() + adjustment);
    }
    for (NLens* lens : {&RightLens, &LeftLens}) {
        lens->ChemistrieClipBoxAdj.SetValue(adjustment);
    }
    Frame.mChemistrieHelper.UpdateBridgeSize();
    for (NEye* eye : {&Frame.RightEye, &Frame.LeftEye}) {
        eye->Drill.UpdateInitialBridgeSize(Frame.DBL.GetValue());
    }
    for (NLens* lens : {&RightLens, &LeftLens}) {
        lens->SetChemBackupData();
    }

    if (!MergedWithFrameFile.GetValue()) {
        manager.SetClipModel(model);
        // Only the frame's model selects the features, and the hole size passed on differs between
        // the two clips.
        if (model == "Sun") {
            manager.AddClipFeatures(SUN_BRIDGE_HOLE);
        } else if (model == "Reader") {
            manager.AddClipFeatures(READER_BRIDGE_HOLE);
        } else {
            Frame.RightEye.Drill.EdgeChemLens.SetValue(true);
        }
        manager.UpdateChemFeatures(false);
    }
    // Takes the request back so that it can be raised again. UpdateObserver does nothing for
    // false, so this does not start a second run.
    Frame.AttempToLoadChem.SetValue(false);
}

// Turns 12"34 into 1234. SetValue notifies the tray again, and the test for a remaining quote ends
// that second call at once.
void NTray::RemoveQuotesFromNumber()
{
    std::string number = Number.GetValue();
    if (number.find('"') == std::string::npos) {
        return;
    }
    number.erase(std::remove(number.begin(), number.end(), '"'), number.end());
    Number.SetValue(number);
}

// Applies the job's size and derives its counterpart. The outline is first measured at size 0,
// then at the wanted size, and the difference is stored: if A grows from 50.0 to 50.6 under a
// circumference change, BoxSize becomes 0.6. An outline without points is left alone.
void NTray::UpdateResize(NLens* lens)
{
    NShape& shape = lens->EdgeShape;
    if (shape.GetNumPoints() == 0) {
        return;
    }
    const bool box = lens->BoxSize.IsValid() && lens->BoxSize.GetValue() != 0.0;
    const bool circ = lens->CircSize.IsValid() && lens->CircSize.GetValue() != 0.0;
    shape.ValidatePoints(POINT_REQUIRED);
    // Circumference takes precedence: BoxSize is used only when CircSize is invalid or 0.
    if (circ) {
        shape.Resize(0.0, SIZING_CIRCUMFERENCE);
        shape.Recalculate();
        const double base = shape.A.GetValue();
        shape.Resize(lens->CircSize.GetValue(), SIZING_CIRCUMFERENCE);
        shape.Recalculate();
        SetQuietly(lens->BoxSize, shape.A.GetValue() - base);
    } else if (box) {
        shape.Resize(0.0, SIZING_BOX);
        shape.Recalculate();
        const double base = shape.C.GetValue();
        shape.Resize(lens->BoxSize.GetValue(), SIZING_BOX);
        shape.Recalculate();
        SetQuietly(lens->CircSize, shape.C.GetValue() - base);
    } else {
        // Neither size is given, so both are set to 0 and the outline returns to its unchanged
        // size.
        SetQuietly(lens->BoxSize, 0.0);
        SetQuietly(lens->CircSize, 0.0);
        shape.Resize(0.0, SIZING_BOX);
    }
}

// The user's size comes on top of the job's, so the base is the outline at job size, not at 0.
// With CircSize 0.5 and UserCircSize 1.0 the outline is measured at 0.5 and at 1.5, and the
// difference in A becomes UserBoxSize.
void NTray::UpdateUserResize(NLens* lens)
{
    NShape& shape = lens->EdgeShape;
    // An empty list has no id to read; box sizing is then used.
    const bool circ = SizingMethod.GetItemCount() > 0 && SizingMethod.GetId() == SIZING_CIRCUMFERENCE;
    if (circ) {
        shape.Resize(lens->CircSize.GetValue(), SIZING_CIRCUMFERENCE);
        shape.Recalculate();
        const double base = shape.A.GetValue();
        shape.Resize(lens->UserCircSize.GetValue() + lens->CircSize.GetValue(), SIZING_CIRCUMFERENCE);
        shape.Recalculate();
        SetQuietly(lens->UserBoxSize, shape.A.GetValue() - base);
        return;
    }
    shape.Resize(lens->BoxSize.GetValue(), SIZING_BOX);
    shape.Recalculate();
    const double base = shape.C.GetValue();
    shape.Resize(lens->UserBoxSize.GetValue() + lens->BoxSize.GetValue(), SIZING_BOX);
    shape.Recalculate();
    SetQuietly(lens->UserCircSize, shape.C.GetValue() - base);
}

// Starts by lifting the requirement from the listed values, then sets it again according to edge
// type and shelf. This way nothing remains required from a former edge type.
void NTray::UpdateJobRequiredParams(NEye* eye, NLens* lens)
{
    NBevel& bevel = lens->BevelPosition;
    NStepBevel& step = lens->ShelfPostion;
    for (NParam* param : std::initializer_list<NParam*>{&eye->Groove.Width, &eye->Groove.Depth, &bevel.Modifier,
                                                        &bevel.EdgeAngle.Type, &bevel.EdgeAngle.Modifier,
                                                        &step.Modifier, &step.Curve, &step.EdgeAngle.Type,
                                                        &step.EdgeAngle.Modifier}) {
        Require(*param, false);
    }
    const NUIListParam& type = eye->mEdgeStyle.Type;
    if (type.GetListItem(-1) != nullptr) {
        if (type.GetId() == NEdgeStyle::EDGE_GROOVE) {
            Require(eye->Groove.Width, true);
            Require(eye->Groove.Depth, true);
        } else if (type.GetId() == NEdgeStyle::EDGE_RIMLESS) {
            // Lifting the requirement does not repair a curve already marked invalid, so its mark
            // is reset as well.
            bevel.Curve.mValid = true;
            Require(bevel.Curve, false);
            Require(eye->Groove.Width, false);
            Require(eye->Groove.Depth, false);
        }
    }
    // A shelf outline with points decides here, not the StepBevel switch.
    if (lens->ShelfShape.GetNumPoints() > 0) {
        for (NParam* param : std::initializer_list<NParam*>{&step.Type, &step.Modifier, &step.Curve,
                                                            &step.EdgeAngle.Type, &step.EdgeAngle.Modifier}) {
            Require(*param, true);
        }
        step.Modifier.AnnounceChange();
        return;
    }
    // The edge angle values of the shelf are missing here because their requirement was already
    // lifted at the top.
    for (NParam* param : std::initializer_list<NParam*>{&step.Type, &step.Modifier, &step.Curve}) {
        Require(*param, false);
        param->mValid = true;
    }
}

void NTray::ClearData(bool keepNumber)
{
    // Must come first: the resets below change step bevel values, and with JobDataReady off
    // UpdateStepBevel ignores them.
    JobDataReady.SetValue(false);
    Frame.Manufacturer.SetValue("");
    Frame.Model.SetValue("");
    Frame.EyeSize.SetValue(0);
    Frame.DBL.SetValue(0.0);
    Frame.UPC.SetValue("");
    Frame.Etyp.SetValue(0);
    Frame.Ftyp.SetValue(0);
    Frame.DBFileLoaded.SetValue(false);
    Frame.AttempToLoadChem.SetValue(false);
    Frame.RightEye.Reset();
    Frame.LeftEye.Reset();
    NDrillFeatureMgr& manager = Frame.mDrillFeatureMgr;
    manager.RemoveFeatureObservers();
    Frame.RightEye.Drill.SelectedIndex.SetValue(-1);
    Frame.LeftEye.Drill.SelectedIndex.SetValue(-1);
    manager.SetActiveSide('R');
    RightLens.ClearLens();
    LeftLens.ClearLens();
    if (!keepNumber) {
        Number.SetValue("");
    }
}

// Writes the whole parameter tree. The widths have to be 0 in the file for options that are off,
// but the user's entries must survive: with BackSB off and a width of 0.3, the file gets 0 and the
// tray shows 0.3 again afterwards.
bool NTray::SaveToXml(const std::string& path)
{
    struct Widths {
        double front;
        double back;
    };
    Widths kept[2];
    NLens* lenses[] = {&RightLens, &LeftLens};
    for (int i = 0; i < 2; ++i) {
        NLens& lens = *lenses[i];
        // The file's material type follows the list selection, or is 0 when the list is empty.
        lens.LMATTYPE.SetValue(lens.Material.GetItemCount() > 0 ? lens.Material.GetId() : 0);
        kept[i] = {lens.FrontSBWidth.GetValue(), lens.BackSBWidth.GetValue()};
    }
    for (NLens* lens : lenses) {
        if (!lens->BackSB.GetValue()) {
            lens->BackSBWidth.SetValue(0.0);
        }
        if (!lens->FrontSB.GetValue()) {
            lens->FrontSBWidth.SetValue(0.0);
        }
    }
    NXmlSetupParser parser;
    const bool written = parser.Write(path, &mSetupFile);
    // Restored whether or not the file could be written; kept and lenses share the same index
    // order.
    for (int i = 0; i < 2; ++i) {
        lenses[i]->FrontSBWidth.SetValue(kept[i].front);
        lenses[i]->BackSBWidth.SetValue(kept[i].back);
    }
    return written;
}

// Belongs between the two reads of ReadFromXml: it builds elements for the counts the first read
// delivered, and the second read fills them. An array left out here would have no elements to
// receive its stored values.
void NTray::AllocateStorage()
{
    NEye* eyes[] = {&Frame.RightEye, &Frame.LeftEye};
    NLens* lenses[] = {&RightLens, &LeftLens};
    for (NEye* eye : eyes) {
        eye->EdgeTrace.AllocateStorage();
        eye->ShelfTrace.AllocateStorage();
    }
    for (NEye* eye : eyes) {
        eye->Drill.AllocateStorage();
    }
    for (NEye* eye : eyes) {
        eye->SideDrill.AllocateStorage();
    }
    for (NEye* eye : eyes) {
        eye->mEdgeStyle.AllocateStorage();
    }
    for (NLens* lens : lenses) {
        lens->EdgeShape.AllocateStorage();
        lens->ShelfShape.AllocateStorage();
    }
    // Every edge angle of the lens holds segments that a stored tray carries, the
    // groove angle's included.
    for (NLens* lens : lenses) {
        lens->BevelPosition.EdgeAngle.AllocateStorage();
        lens->ShelfPostion.EdgeAngle.AllocateStorage();
        lens->GrooveAngle.AllocateStorage();
    }
}

// Both checks come before anything is modified, so a missing or unreadable file leaves the current
// job intact.
void NTray::ReadFromXml(const std::string& path)
{
    // With an error code the test returns false instead of throwing a filesystem exception, so
    // such failures end in the tray's own error too.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw NUtils::NWException(this, "ERR_TRAY_FILE_NOT_FOUND");
    }
    // The counts of a file that cannot be read would rebuild the outlines and features
    // as empty defaults: the job in the tray would be lost for nothing.
    if (XMLNode::openFileHelper(path).getChildNode("root").isEmpty()) {
        throw NUtils::NWException(this, "ERR_TRAY_FILE_INVALID");
    }
    // The file holds derived values as they were when it was written. Deriving them again
    // while it is read would resize outlines whose points are not read yet (and stop at
    // their empty points), and overwrite values read a moment before.
    mReading = true;
    // Set in addition to mReading, which stops only the tray's handlers; the lenses have reactions
    // of their own.
    NLens* lenses[] = {&RightLens, &LeftLens};
    for (NLens* lens : lenses) {
        lens->DownloadingFromJob.SetValue(true);
    }
    // Shared by the normal and the failing way out. If mReading stayed set after an exception, the
    // tray would ignore nearly all later changes.
    auto resume = [&] {
        mReading = false;
        // Quietly: replaying the lens's reactions would derive the stored values again.
        for (NLens* lens : lenses) {
            lens->DownloadingFromJob.SetValue(false, false, nullptr, false);
            lens->DownloadingFromJob.mChanged = false;
        }
    };
    try {
        // The first pass is needed for the counts, the second for the contents of the elements
        // built from them.
        mSetupFile.Read(path);
        AllocateStorage();
        mSetupFile.Read(path);
    } catch (...) {
        // Only the flags are put back; values read before the failure remain in the tray. The
        // original exception is passed on.
        resume();
        throw;
    }
    resume();

    // Waits for the complete file, since edge type and number of features are final only now. An
    // empty list counts as id 0.
    for (NEye* eye : {&Frame.RightEye, &Frame.LeftEye}) {
        const NUIListParam& type = eye->mEdgeStyle.Type;
        GetLens(*eye).UpdateFieldVisibility(type.GetItemCount() > 0 ? type.GetId() : 0);
        for (int i = 0; i < eye->Drill.GetNumFeatures(); ++i) {
            NDrillFeature& feature = *eye->Drill.GetFeature(i);
            // Makes the remembered coordinate system equal to the one just read, so the loaded
            // feature does not look as if its system had been switched.
            feature.SetLastCoordSystem(feature.CoordSystem.GetItemCount() > 0 ? feature.CoordSystem.GetId() : 0);
        }
    }
}

} // namespace NJob
