/*
 * Joins the two eyes with the frame's own data and keeps the right eye's edge type and the code
 * pair Etyp and Ftyp in step. A change on either side arrives at UpdateObserver, which sends it to
 * FollowEdgeType or FollowCodes. Both translate through the same table, and each stops observing
 * the side it writes, so that a change does not come back as a new one. Setting DBFileLoaded to
 * true shows the clip fields of both eyes.
 */
#include "job/NFrame.h"

#include "job/NFrame_Language.h"
#include "job/NJobText.h"

namespace NJob {

void NFrame_Language::DefineText()
{
    SetText("ERR_MANUFACTURER_INVALID", "The frame manufacturer is invalid.");
    SetText("ERR_MODEL_INVALID", "The frame model is invalid.");
    SetText("ERR_EYE_SIZE_INVALID", "The frame eye size is invalid.");
    SetText("ERR_DBL_INVALID", "The DBL is invalid.");
    SetText("ERR_UPC_INVALID", "The frame UPC is invalid.");
    SetText("ERR_ETYP_INVALID", "The ETYP field is invalid.");
    SetText("ERR_FTYP_INVALID", "The FTYP field is invalid.");
}

namespace {

constexpr int MAX_CODE = 2147483647;

// The table is read in both directions, so a pair of codes may stand in one row only. Neither code
// is enough alone: etyp 1 is plastic with ftyp 1 but metal with ftyp 2, and ftyp 3 is rimless or
// groove depending on etyp.
const struct {
    int edgeType;
    int etyp;
    int ftyp;
} kEdgeTypeCodes[] = {{NEdgeStyle::EDGE_PLASTIC, 1, 1},
                      {NEdgeStyle::EDGE_METAL, 1, 2},
                      {NEdgeStyle::EDGE_RIMLESS, 2, 3},
                      {NEdgeStyle::EDGE_GROOVE, 3, 3},
                      {NEdgeStyle::EDGE_CUSTOM, 99, 99}};

void InitText(NUIStringParam& param, const char* name, const char* label)
{
    param.Init("", name);
    param.SetUILabel(label);
    param.SetEnabled(false);
}

} // namespace

// Both eyes enter their groups under mGroup during construction. The helper receives DBL's address
// before DBL itself is constructed, so its constructor must not read the value.
NFrame::NFrame(NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NFrame_Language>::ClassID()),
      mGroup("Frame"),
      RightEye("RightEye", &mGroup),
      LeftEye("LeftEye", &mGroup),
      mDrillFeatureMgr(&RightEye, &LeftEye),
      mChemistrieHelper(&DBL, &mDrillFeatureMgr)
{
    InitText(Manufacturer, "Manufacturer", "Mfr");
    InitText(Model, "Model", "Model");
    EyeSize.Init(0, 0, 80, "EyeSize");
    EyeSize.SetUILabel("EyeSize");
    EyeSize.SetEnabled(false);
    DBL.Init(0.0, 0.0, 40.0, "DBL");
    DBL.SetUILabel("DBL");
    InitText(UPC, "UPC", "UPC");
    Etyp.Init(0, -MAX_CODE, MAX_CODE, "Etyp");
    Ftyp.Init(0, -MAX_CODE, MAX_CODE, "Ftyp");
    DBFileLoaded.Init(false, "DBFileLoaded");
    AttempToLoadChem.Init(false, "AttempToLoadChem");

    for (NParam* param :
         std::initializer_list<NParam*>{&Manufacturer, &Model, &EyeSize, &DBL, &UPC, &Etyp, &Ftyp}) {
        mGroup.AddParam(param);
    }
    mGroup.AttachTo(parent);

    // The flags decide which masks reach an entry: 21 is 16 + 4 + 1, so a mask of 4 tests Etyp and
    // Ftyp but not DBL, and entries with 0 are passed over.
    mChecks.SetLanguage(this);
    mChecks.AddCheck(&Manufacturer, 0, "ERR_MANUFACTURER_INVALID");
    mChecks.AddCheck(&Model, 0, "ERR_MODEL_INVALID");
    mChecks.AddCheck(&EyeSize, 0, "ERR_EYE_SIZE_INVALID");
    mChecks.AddCheck(&DBL, 16, "ERR_DBL_INVALID");
    mChecks.AddCheck(&UPC, 0, "ERR_UPC_INVALID");
    mChecks.AddCheck(&Etyp, 21, "ERR_ETYP_INVALID");
    mChecks.AddCheck(&Ftyp, 21, "ERR_FTYP_INVALID");

    RightEye.mEdgeStyle.Type.AddObserver(this);
    Etyp.AddObserver(this);
    Ftyp.AddObserver(this);
    DBFileLoaded.AddObserver(this);
}

NFrame::~NFrame()
{
    // The observed parameters are members and still exist here; they are destroyed after this
    // body.
    RightEye.mEdgeStyle.Type.RemoveObserver(this);
    Etyp.RemoveObserver(this);
    Ftyp.RemoveObserver(this);
    DBFileLoaded.RemoveObserver(this);
}

bool NFrame::CodesOfEdgeType(int edgeType, int& etyp, int& ftyp)
{
    for (const auto& row : kEdgeTypeCodes) {
        if (row.edgeType == edgeType) {
            etyp = row.etyp;
            ftyp = row.ftyp;
            return true;
        }
    }
    // Both outputs keep the caller's values when no row matches.
    return false;
}

int NFrame::EdgeTypeOfCodes(int etyp, int ftyp)
{
    for (const auto& row : kEdgeTypeCodes) {
        if (row.etyp == etyp && row.ftyp == ftyp) {
            return row.edgeType;
        }
    }
    return NEdgeStyle::EDGE_UNKNOWN;
}

void NFrame::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source == &RightEye.mEdgeStyle.Type) {
        FollowEdgeType();
    } else if (source == &Etyp || source == &Ftyp) {
        FollowCodes();
    } else if (source == &DBFileLoaded && DBFileLoaded.GetValue()) {
        ShowClipFields();
    }
}

void NFrame::FollowEdgeType()
{
    int etyp = 0;
    int ftyp = 0;
    // An edge type without a row, such as EDGE_UNKNOWN, leaves the codes as they were.
    if (!CodesOfEdgeType(RightEye.mEdgeStyle.Type.GetId(), etyp, ftyp)) {
        return;
    }
    // If the frame still listened, going from rimless (2, 3) to plastic (1, 1) could pass through
    // (1, 3), which has no row, and FollowCodes would set the edge type to unknown.
    Etyp.RemoveObserver(this);
    Ftyp.RemoveObserver(this);
    Etyp.SetValue(etyp, false, nullptr, false);
    Ftyp.SetValue(ftyp);
    Etyp.AddObserver(this);
    Ftyp.AddObserver(this);
}

void NFrame::FollowCodes()
{
    // Codes 3 and 3 give groove; a pair without a row puts both eyes on EDGE_UNKNOWN.
    const int edgeType = EdgeTypeOfCodes(Etyp.GetValue(), Ftyp.GetValue());
    // Only the right eye's list is observed by the frame, so only this one has to be unhooked. The
    // left eye takes the same type here.
    RightEye.mEdgeStyle.Type.RemoveObserver(this);
    RightEye.mEdgeStyle.Type.GoToID(edgeType);
    LeftEye.mEdgeStyle.Type.GoToID(edgeType);
    RightEye.mEdgeStyle.Type.AddObserver(this);
}

void NFrame::ShowClipFields()
{
    for (NEye* eye : {&RightEye, &LeftEye}) {
        NDrill& drill = eye->Drill;
        for (NUIParam* field : std::initializer_list<NUIParam*>{&drill.EdgeChemClip, &drill.EdgeChemLens,
                                                                &drill.ChemBridgeSize}) {
            field->SetVisible(true);
        }
    }
}

} // namespace NJob
