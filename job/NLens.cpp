/*
 * Sets up one lens's parameters and keeps the values that depend on others in step. The
 * constructor calls Initialize, which prepares the values, fills the group and the checks and
 * finally starts observing. Later changes arrive at UpdateObserver, which derives the diameter,
 * the lens type display, the frame-to-block offsets and the PD. While DownloadingFromJob is true
 * these reactions are held back, and they are caught up when it turns false. ClearLens reruns only
 * the preparation of the values, because the group, the checks and the observers are set up once.
 */
#include "job/NLens.h"

#include "job/NJobText.h"
#include "job/NLens_Language.h"

#include <climits>
#include <string>

namespace NJob {

// BuildChecks names these texts by key, so a key renamed here must be renamed there too.
void NLens_Language::DefineText()
{
    SetText("ERR_MANUFACTURER_INVALID", "The lens manufacturer is invalid.");
    SetText("ERR_NAME_INVALID", "The lens name is invalid.");
    SetText("ERR_TYPE_INVALID", "The lens type is invalid.");
    SetText("ERR_INDEX_INVALID", "The lens index is invalid.");
    SetText("ERR_AR_INVALID", "The lens AR option is invalid.");
    SetText("ERR_THICK_INVALID", "The lens thick option is invalid.");
    SetText("ERR_POLARIZED_INVALID", "The lens polarized option is invalid.");
    SetText("ERR_GRADIENT_TINTED_INVALID", "The lens gradient tinted option is invalid.");
    SetText("ERR_TINT_INVALID", "The lens tint is invalid.");
    SetText("ERR_THICKNESS_INVALID", "The lens thickness is invalid.");
    SetText("ERR_DIAMETER_INVALID", "The lens diameter is invalid.");
    SetText("ERR_CRIB_INVALID", "The Crib ammount is invalid.");
    SetText("ERR_SPHERE_INVALID", "The lens sphere is invalid.");
    SetText("ERR_CYLINDER_INVALID", "The lens cylinder is invalid.");
    SetText("ERR_POLISH_INVALID", "The lens polish option is invalid.");
    SetText("ERR_FRONT_SB_INVALID", "The lens front safety bevel option is invalid.");
    SetText("ERR_FRONT_SB_WIDTH_INVALID", "The lens front safety bevel width is invalid.");
    SetText("ERR_BACK_SB_INVALID", "The lens back safety bevel option is invalid.");
    SetText("ERR_BACK_SB_WIDTH_INVALID", "The lens back safety bevel width is invalid.");
    SetText("ERR_BOX_SIZE_INVALID", "The lens box size is invalid.");
    SetText("ERR_CIRC_SIZE_INVALID", "The lens circumference size is invalid.");
    SetText("ERR_LMATTYPE_INVALID", "The DCS field LMATTYPE is invalid.");
    SetText("ERR_LMATID_INVALID", "The DCS field LMATID is invalid.");
    SetText("ERR_MATERIAL_INVALID", "The lens material is invalid.");
    SetText("ERR_IPD_INVALID", "The far PD is invalid.");
    SetText("ERR_NPD_INVALID", "The near PD is invalid.");
    SetText("ERR_PD_INVALID", "The PD is invalid.");
    SetText("ERR_OCHT_INVALID", "The OC Height is invalid.");
    SetText("ERR_SEGHT_INVALID", "The Segment Height is invalid.");
    SetText("ERR_BCOCIN_INVALID", "The lens BCOCIN is invalid.");
    SetText("ERR_BCOCUP_INVALID", "The lens BCOCUP is invalid.");
    SetText("ERR_FBOCIN_INVALID", "The lens FBOCIN is invalid.");
    SetText("ERR_FBOCUP_INVALID", "The lens FBOCUP is invalid.");
    SetText("ERR_FBERIN_INVALID", "The lens FBERIN is invalid.");
    SetText("ERR_FBERUP_INVALID", "The lens FBERUP is invalid.");
    SetText("ERR_FBSGIN_INVALID", "The lens FBSGIN is invalid.");
    SetText("ERR_FBSGUP_INVALID", "The lens FBSGUP is invalid.");
    SetText("ERR_SGOCIN_INVALID", "The lens SGOCIN is invalid.");
    SetText("ERR_SGOCUP_INVALID", "The lens SGOCUP is invalid.");
    SetText("ERR_TIND_INVALID", "The lens TIND is invalid");
    SetText("ERR_EROCIN_INVALID", "The lens EROCIN is invalid");
    SetText("ERR_EROCUP_INVALID", "The lens EROCUP is invalid");
    SetText("ERR_ERDRIN_INVALID", "The lens ERDRIN is invalid");
    SetText("ERR_ERDRUP_INVALID", "The lens ERDRUP is invalid");
    SetText("ERR_ERNRIN_INVALID", "The lens ERNRIN is invalid");
    SetText("ERR_ERNRUP_INVALID", "THe lens ERNRUP is invalid");
    SetText("ERR_ADD_INVALID", "The lens ADD is invalid");
    SetText("ERR_ADD2_INVALID", "The lens ADD2 is invalid");
    SetText("ERR_LDDRSPH_INVALID", "The lens LDDRSPH is invalid");
    SetText("ERR_LDDRCYL_INVALID", "The lens LDDRCYL is invalid");
    SetText("ERR_LDNRSPH_INVALID", "The lens LDNRSPH is invalid");
    SetText("ERR_LDNRCYL_INVALID", "The lens LDNRCYL is invalid");
    SetText("ERR_LDSPH_INVALID", "The lens LDSPH is invalid");
    SetText("ERR_LDCYL_INVALID", "The lens LDCYL is invalid");
    SetText("ERR_LDADD_INVALID", "The lens LDADD is invalid");
    SetText("ERR_BCSGIN_INVALID", "The lens BCSGIN is invalid");
    SetText("ERR_BCSGUP_INVALID", "The lens BCSGUP is invalid");
    SetText("ERR_FCOCIN_INVALID", "The lens FCOCIN is invalid");
    SetText("ERR_FCOCUP_INVALID", "The lens FCOCUP is invalid");
    SetText("ERR_FBFCIN_INVALID", "The lens FBFCIN is invalid");
    SetText("ERR_FBFCUP_INVALID", "The lens FBFCUP is invalid");
    SetText("ERR_ERSGIN_INVALID", "The lens ERSGIN is invalid");
    SetText("ERR_ERSGUP_INVALID", "The lens ERSGUP is invalid");
    SetText("ERR_FRNT_INVALID", "The lens Front Curve is invalid");
}

namespace {

constexpr int UNIT_MM = 1;
constexpr unsigned int FORMAT_OPTION = 1;
constexpr int MAX_INT = INT_MAX;

// UI settings of the lens's parameters.
enum UiSetting : unsigned {
    // Each setting has a bit of its own, so settings combine with |: MM | EMPTY_VALID is 3.
    MM = 1,
    EMPTY_VALID = 2,
    FORMAT_1 = 4,
    HIDDEN = 8,
    SHOWN = 16,
    DISABLED = 32,
};

// The same object comes in twice, once for its display side and once as the parameter. A setting
// whose bit is missing is not reset; it stays as Init or an earlier call left it.
void ApplyUi(NUIParam& ui, NParam& param, unsigned settings, const char* label)
{
    if (settings & MM) {
        ui.SetUnit(UNIT_MM);
    }
    if (settings & EMPTY_VALID) {
        // Turns off the flag that makes an emptied parameter invalid. Thickness, Diameter and Crib
        // use this setting, and ClearLens empties them.
        param.mInvalidWhenCleared = false;
    }
    if (settings & FORMAT_1) {
        ui.SetFormatOptions(FORMAT_OPTION);
    }
    if (settings & HIDDEN) {
        ui.SetVisible(false);
    }
    // If HIDDEN and SHOWN were both given, this later step would win; with neither, the visibility
    // is not touched.
    if (settings & SHOWN) {
        ui.SetVisible(true);
    }
    if (settings & DISABLED) {
        ui.SetEnabled(false);
    }
    if (label != nullptr) {
        ui.SetUILabel(label);
    }
}

void InitUI(NUIDoubleParam& param, double defaultValue, double min, double max, const char* name, unsigned settings = 0,
            const char* label = nullptr)
{
    // Init comes first so that the settings and the label are laid over whatever it leaves.
    param.Init(defaultValue, min, max, name);
    ApplyUi(param, param, settings, label);
}

void InitUI(NUIBoolParam& param, const char* name, const char* label = nullptr)
{
    param.Init(false, name);
    ApplyUi(param, param, 0, label);
}

// The lens type ids shown by "DCSLType".
constexpr int SINGLE_VISION = 1;
constexpr int MULTIFOCAL = 2;
constexpr int PROGRESSIVE = 4;
constexpr int UNKNOWN_MATERIAL = -1;
constexpr int EDGE_FIXED = NEdgeAngle::TYPE_FIXED;

bool IsFixed(const NEdgeAngle& angle)
{
    // An angle whose type list has no items yet counts as not fixed, and the count test keeps
    // GetId from being called on the empty list.
    return angle.Type.GetItemCount() > 0 && angle.Type.GetId() == EDGE_FIXED;
}

// A reaction that must run once more for values written while it was suspended.
void Announce(NParam& param)
{
    // The parameter is marked as changed without a new value being written. It passes itself as
    // the source, so UpdateObserver can recognise it by address, and its other observers are told
    // as well.
    param.mChanged = true;
    param.mHint = nullptr;
    param.NotifyObservers(&param, nullptr);
}

} // namespace

// The name does more than label the group: GetFrameToBlockX compares it with "RightLens" to choose
// the sign, and mDecentration receives it too. The two backup curves get no parent, so they stay
// out of the lens's group. dbl is a pointer to a value kept elsewhere and must remain valid as
// long as the lens uses it.
NLens::NLens(const char* name, NSetupGroup* parent, NDoubleParam* dbl)
    : NUtils::NWLanguage(NJobText<NLens_Language>::ClassID()),
      mGroup(name),
      FrontCurve(true, "FrontCurve", &mGroup),
      BackCurve(false, "BackCurve", &mGroup),
      mBackupFrontCurve(true, "BackupBackCurve", nullptr),
      mBackupBackCurve(false, "BackupBackCurve", nullptr),
      EdgeShape("EdgeShape", &mGroup),
      BevelPosition("BevelPosition", &mGroup),
      ShelfShape("ShelfShape", &mGroup),
      ShelfPostion("ShelfPostion", &mGroup),
      GrooveAngle("GrooveAngle", &mGroup),
      mDBL(dbl),
      mDecentration(name)
{
    mGroup.AttachTo(parent);
    Initialize();
}

NLens::~NLens()
{
    for (NParam* param : ObservedParams()) {
        param->RemoveObserver(this);
    }
}

// Connect and the destructor both walk this one list, so a parameter added here is hooked and
// unhooked together. It also needs a branch in UpdateObserver if a change of it should have an
// effect in this lens.
std::vector<NParam*> NLens::ObservedParams()
{
    return {&Type, &FBOCIN, &FBOCUP, &BCOCIN, &BCOCUP, &FCOCIN, &FCOCUP, &IPD, &NPD, &EdgeShape.B,
            &DownloadingFromJob, &Crib};
}

void NLens::Initialize()
{
    // The order matters: the parameters get their names and ranges before they enter the group and
    // the checks, and Connect comes last so that the first starting values are written before the
    // lens observes them.
    InitParameters();
    // The backups keep their values through every clearing of the lens.
    mBackupPolish.Init(false, "Polish");
    mBackupFrontSB.Init(false, "FrontSB");
    // Marks the backup as holding no value until SetChemBackupData copies one in; the back bevel
    // is treated the same way.
    mBackupFrontSB.mEmpty = true;
    mBackupBackSB.Init(false, "BackSB");
    mBackupBackSB.mEmpty = true;
    BuildGroup();
    BuildChecks();
    Connect();
}

// Everything here may run again when the lens is cleared.
void NLens::InitParameters()
{
    // On a rerun from ClearLens this also ends a hold on the reactions, so the observers are live
    // for the writes that follow.
    DownloadingFromJob.Init(false, "DownloadingFromJob");
    Manufacturer.Init("", "Manufacturer");
    Name.Init("", "Name");
    Type.Init(0, 0, MAX_INT, "Type");
    DCSLType.mName = "DCSLType";
    DCSLType.SetUILabel("Type");
    Index.Init(1.53, 0.0, 2.0, "Index");
    InitUI(AR, "AR", "AR");
    InitUI(Thick, "Thick", "Thick");
    Polarized.Init(false, "Polarized");
    GradientTinted.Init(false, "GradientTinted");
    Tint.Init("", "Tint");
    InitUI(Thickness, 0.0, 0.0, 30.0, "Thickness", MM | EMPTY_VALID, "Thickness");
    InitUI(ZOffset, 0.0, -100.0, 100.0, "ZOffset");
    InitUI(Diameter, 0.0, 0.0, 100.0, "Diameter", MM | EMPTY_VALID, "Diameter");
    // The range reaches below zero because a negative crib has its own meaning: UpdateObserver
    // takes it as an amount to remove from the diameter.
    InitUI(Crib, 0.0, -100.0, 100.0, "Crib", MM | EMPTY_VALID);
    InitUI(BlankToBlockX, 0.0, -45.0, 45.0, "BlankToBlockX", MM | EMPTY_VALID, "DX");
    InitUI(BlankToBlockY, 0.0, -45.0, 45.0, "BlankToBlockY", MM | EMPTY_VALID, "DY");
    InitUI(FrameToBlockX, 0.0, -45.0, 45.0, "FrameToBlockX", MM | EMPTY_VALID);
    InitUI(FrameToBlockY, 0.0, -45.0, 45.0, "FrameToBlockY", MM | EMPTY_VALID);
    Sphere.Init(0.0, -30.0, 30.0, "Sphere");
    Cylinder.Init(0.0, -30.0, 30.0, "Cylinder");
    InitUI(Polish, "Polish", "Polish");
    InitUI(FrontSB, "FrontSB");
    InitUI(FrontSBWidth, 0.0, 0.0, 3.0, "FrontSBWidth");
    InitUI(BackSB, "BackSB");
    InitUI(BackSBWidth, 0.0, 0.0, 3.0, "BackSBWidth", SHOWN, "BSB");
    InitUI(StepBevel, "StepBevel");
    InitUI(BoxSize, 0.0, -40.0, 260.0, "BoxSize", MM | FORMAT_1);
    InitUI(CircSize, 0.0, -100.0, 260.0, "CircSize", MM | FORMAT_1);
    InitUI(UserBoxSize, 0.0, -40.0, 260.0, "UserBoxSize", EMPTY_VALID | MM | FORMAT_1, "Box");
    InitUI(ChemistrieClipBoxAdj, 0.0, -10.0, 10.0, "ChemistrieClipBoxAdj");
    InitUI(UserShelfBoxSize, 0.0, -40.0, 260.0, "UserShelfBoxSize", EMPTY_VALID | MM | FORMAT_1);
    InitUI(UserCircSize, 0.0, -100.0, 260.0, "UserCircSize", HIDDEN | EMPTY_VALID | MM | FORMAT_1, "Circ");
    // Here -1 is both the starting value and the lower limit, so the default lies inside the
    // range.
    LMATTYPE.Init(-1, -1, MAX_INT, "LMATTYPE");
    LMATID.Init(-1, -1, MAX_INT, "LMATID");
    Material.mName = "Material";
    Material.SetUILabel("Material");
    // Without this test every ClearLens would add another "?" item. A list that already has items
    // keeps them, and just the selection goes back to the id -1.
    if (Material.GetItemCount() == 0) {
        Material.AddItem("?", "", UNKNOWN_MATERIAL, false, nullptr);
    }
    Material.GoToID(UNKNOWN_MATERIAL);
    IPD.Init(0.0, 0.0, 80.0, "IPD");
    NPD.Init(0.0, 0.0, 80.0, "NPD");
    InitUI(PD, 0.0, 0.0, 80.0, "PD", 0, "PD");
    InitUI(OCHT, 0.0, 0.0, 80.0, "OCHT", 0, "OC Height");
    InitUI(SEGHT, 0.0, 0.0, 80.0, "SEGHT", 0, "Seg Height");
    InitUI(SEGWIDTH, 0.0, 0.0, 80.0, "SEGWIDTH", 0, "Seg Width");

    // Pairs each value with its name so that they can share one range, -30.0 to 30.0 starting at
    // 0.0. A new value of this kind needs an entry here, and another in BuildGroup if it should
    // belong to the group.
    const struct {
        NDoubleParam* param;
        const char* name;
    } layout[] = {{&BCOCIN, "BCOCIN"},   {&BCOCUP, "BCOCUP"},   {&FBOCIN, "FBOCIN"},   {&FBOCUP, "FBOCUP"},
                  {&FBERIN, "FBERIN"},   {&FBERUP, "FBERUP"},   {&FBSGIN, "FBSGIN"},   {&FBSGUP, "FBSGUP"},
                  {&SGOCIN, "SGOCIN"},   {&SGOCUP, "SGOCUP"},   {&TIND, "TIND"},       {&EROCIN, "EROCIN"},
                  {&EROCUP, "EROCUP"},   {&ERDRIN, "ERDRIN"},   {&ERDRUP, "ERDRUP"},   {&ERNRIN, "ERNRIN"},
                  {&ERNRUP, "ERNRUP"},   {&ADD, "ADD"},         {&ADD2, "ADD2"},       {&LDDRSPH, "LDDRSPH"},
                  {&LDDRCYL, "LDDRCYL"}, {&LDNRSPH, "LDNRSPH"}, {&LDNRCYL, "LDNRCYL"}, {&LDSPH, "LDSPH"},
                  {&LDCYL, "LDCYL"},     {&LDADD, "LDADD"},     {&BCSGIN, "BCSGIN"},   {&BCSGUP, "BCSGUP"},
                  {&FCOCIN, "FCOCIN"},   {&FCOCUP, "FCOCUP"}};
    for (const auto& value : layout) {
        // TIND is the exception in the table: it starts at 1.53 within 1.0 to 2.0, and the common
        // starting value 0.0 would lie outside that range.
        if (value.param == &TIND) {
            TIND.Init(1.53, 1.0, 2.0, "TIND");
        } else {
            value.param->Init(0.0, -30.0, 30.0, value.name);
        }
    }
    Recut.Init(false, "Recut");
    ChemClipRecut.Init(false, "ChemClipRecut");
    Finished.Init(false, "Finished");
    RecutCounter.Init(0, 0, MAX_INT, "RecutCounter");
    for (auto [param, name] : {std::pair{&FBFCIN, "FBFCIN"}, std::pair{&FBFCUP, "FBFCUP"},
                               std::pair{&ERSGIN, "ERSGIN"}, std::pair{&ERSGUP, "ERSGUP"}}) {
        param->Init(0.0, -30.0, 30.0, name);
    }
    CPID.Init(0, 0, MAX_INT, "CPID");
    ForceInitialProbing.Init(false, "ForceInitialProbing");
    ABCSize.Init("A: B: C:", "ABCSize");
    ABCSize.SetEnabled(false);
    ABCSize.SetUILabel("Sizes");
    InitUI(A, 0.0, 0.0, 100.0, "A", 0, "A");
    InitUI(B, 0.0, 0.0, 100.0, "B", 0, "B");

    // The curves are prepared by their own constructors, so just these few of their values are set
    // here. On a rerun ClearLens goes on to clear both curves completely.
    FrontCurve.LayoutAxis.SetValue(0.0);
    FrontCurve.Prism.SetValue(0.0);
    FrontCurve.PrismAxis.SetValue(0.0);
    BackCurve.BaseCurve.SetFormatOptions(FORMAT_OPTION);
    BackCurve.CrossCurve.SetFormatOptions(FORMAT_OPTION);
}

void NLens::BuildGroup()
{
    // The group receives the parameters in this order. Working values such as DownloadingFromJob,
    // DCSLType, ABCSize, Recut and Finished are not part of it. This must run once per lens, since
    // a second pass would add each parameter again.
    for (NParam* param : std::initializer_list<NParam*>{
             &Manufacturer, &Name,          &Type,          &Index,         &AR,
             &Thick,        &Polarized,     &GradientTinted, &Tint,         &Thickness,
             &ZOffset,      &Diameter,      &Crib,          &BlankToBlockX, &BlankToBlockY,
             &FrameToBlockX, &FrameToBlockY, &Sphere,       &Cylinder,      &Polish,
             &FrontSB,      &FrontSBWidth,  &BackSB,        &BackSBWidth,   &BoxSize,
             &CircSize,     &UserBoxSize,   &UserCircSize,  &UserShelfBoxSize, &ChemistrieClipBoxAdj,
             &LMATTYPE,     &LMATID,        &Material,      &IPD,           &NPD,
             &PD,           &OCHT,          &SEGHT,         &SEGWIDTH,      &BCOCIN,
             &BCOCUP,       &FBOCIN,        &FBOCUP,        &FBERIN,        &FBERUP,
             &FBSGIN,       &FBSGUP,        &SGOCIN,        &SGOCUP,        &TIND,
             &EROCIN,       &EROCUP,        &ERDRIN,        &ERDRUP,        &ERNRIN,
             &ERNRUP,       &ADD,           &ADD2,          &LDDRSPH,       &LDDRCYL,
             &LDNRSPH,      &LDNRCYL,       &LDSPH,         &LDCYL,         &LDADD,
             &BCSGIN,       &BCSGUP,        &FCOCIN,        &FCOCUP,        &FBFCIN,
             &FBFCUP,       &ERSGIN,        &ERSGUP,        &CPID,          &RecutCounter}) {
        mGroup.AddParam(param);
    }
}

void NLens::BuildChecks()
{
    mChecks.SetLanguage(this);
    // The order of the rows is the order of reporting: if the manufacturer and the type are both
    // invalid under mask 16, the manufacturer's text is thrown. The flags choose the occasions:
    // mask 32 tests Index (48 = 32 + 16) but skips Type (16), while mask 4 reaches Material alone
    // (36 = 32 + 4). Rows with 0 are not selected by any mask.
    const struct {
        const NParam* param;
        unsigned int flags;
        const char* key;
    } checks[] = {{&Manufacturer, 16, "ERR_MANUFACTURER_INVALID"},
                  {&Name, 16, "ERR_NAME_INVALID"},
                  {&Type, 16, "ERR_TYPE_INVALID"},
                  {&Index, 48, "ERR_INDEX_INVALID"},
                  {&AR, 0, "ERR_AR_INVALID"},
                  {&Thick, 0, "ERR_THICK_INVALID"},
                  {&Polarized, 16, "ERR_POLARIZED_INVALID"},
                  {&GradientTinted, 16, "ERR_GRADIENT_TINTED_INVALID"},
                  {&Tint, 16, "ERR_TINT_INVALID"},
                  {&Thickness, 48, "ERR_THICKNESS_INVALID"},
                  {&Diameter, 32, "ERR_DIAMETER_INVALID"},
                  {&Crib, 0, "ERR_CRIB_INVALID"},
                  {&Sphere, 48, "ERR_SPHERE_INVALID"},
                  {&Cylinder, 48, "ERR_CYLINDER_INVALID"},
                  {&Polish, 0, "ERR_POLISH_INVALID"},
                  {&FrontSB, 0, "ERR_FRONT_SB_INVALID"},
                  {&BackSB, 0, "ERR_BACK_SB_INVALID"},
                  {&BoxSize, 0, "ERR_BOX_SIZE_INVALID"},
                  {&CircSize, 0, "ERR_CIRC_SIZE_INVALID"},
                  {&LMATTYPE, 32, "ERR_LMATTYPE_INVALID"},
                  {&LMATID, 32, "ERR_LMATID_INVALID"},
                  {&Material, 36, "ERR_MATERIAL_INVALID"},
                  {&IPD, 16, "ERR_IPD_INVALID"},
                  {&NPD, 16, "ERR_NPD_INVALID"},
                  {&PD, 0, "ERR_PD_INVALID"},
                  {&OCHT, 16, "ERR_OCHT_INVALID"},
                  {&SEGHT, 16, "ERR_SEGHT_INVALID"},
                  {&FBERIN, 16, "ERR_FBERIN_INVALID"},
                  {&FBERUP, 16, "ERR_FBERUP_INVALID"},
                  {&SGOCIN, 16, "ERR_SGOCIN_INVALID"},
                  {&SGOCUP, 16, "ERR_SGOCUP_INVALID"},
                  {&TIND, 16, "ERR_TIND_INVALID"},
                  {&EROCIN, 16, "ERR_EROCIN_INVALID"},
                  {&EROCUP, 16, "ERR_EROCUP_INVALID"},
                  {&ERDRIN, 16, "ERR_ERDRIN_INVALID"},
                  {&ERDRUP, 16, "ERR_ERDRUP_INVALID"},
                  {&ERNRIN, 16, "ERR_ERNRIN_INVALID"},
                  {&ERNRUP, 16, "ERR_ERNRUP_INVALID"},
                  {&ADD, 16, "ERR_ADD_INVALID"},
                  {&ADD2, 16, "ERR_ADD2_INVALID"},
                  {&LDDRSPH, 16, "ERR_LDDRSPH_INVALID"},
                  {&LDDRCYL, 16, "ERR_LDDRCYL_INVALID"},
                  {&LDNRSPH, 16, "ERR_LDNRSPH_INVALID"},
                  {&LDNRCYL, 16, "ERR_LDNRCYL_INVALID"},
                  {&LDSPH, 16, "ERR_LDSPH_INVALID"},
                  {&LDCYL, 16, "ERR_LDCYL_INVALID"},
                  {&LDADD, 16, "ERR_LDADD_INVALID"},
                  {&FCOCIN, 16, "ERR_FCOCIN_INVALID"},
                  {&FCOCUP, 16, "ERR_FCOCUP_INVALID"},
                  {&FBFCIN, 16, "ERR_FBFCIN_INVALID"},
                  {&FBFCUP, 16, "ERR_FBFCUP_INVALID"},
                  {&ERSGIN, 16, "ERR_ERSGIN_INVALID"},
                  {&ERSGUP, 16, "ERR_ERSGUP_INVALID"}};
    for (const auto& check : checks) {
        mChecks.AddCheck(check.param, check.flags, check.key);
    }
}

void NLens::Connect()
{
    // The shelf position works with this lens's own bevel position and its two shapes through
    // pointers, so these links hold for this one object and cannot be carried over to another
    // lens.
    ShelfPostion.SetBevelPosition(&BevelPosition);
    ShelfPostion.SetShapes(&EdgeShape, &ShelfShape);
    NLensDecentration& d = mDecentration;
    // The decentration also works through pointers: to this lens's parameters, and for DBL to the
    // one handed to the constructor. It therefore sees later changes without being told, and must
    // not be used after the lens is gone.
    d.mBlankToBlockX = &BlankToBlockX;
    d.mBlankToBlockY = &BlankToBlockY;
    d.mIPD = &IPD;
    d.mNPD = &NPD;
    d.mDBL = mDBL;
    d.mOCHT = &OCHT;
    d.mSEGHT = &SEGHT;
    d.mBCSGIN = &BCSGIN;
    d.mBCSGUP = &BCSGUP;
    d.mBCOCIN = &BCOCIN;
    d.mBCOCUP = &BCOCUP;
    d.mFBOCIN = &FBOCIN;
    d.mFBOCUP = &FBOCUP;
    d.mFBSGIN = &FBSGIN;
    d.mFBSGUP = &FBSGUP;
    // Observing starts after the helpers are linked, so a reaction never meets a half-connected
    // lens.
    for (NParam* param : ObservedParams()) {
        param->AddObserver(this);
    }
}

void NLens::UpdateObserver(NObservable* source, void* /*hint*/)
{
    // Everything that arrives during a download is dropped, including the notice that the flag
    // itself has just become true. The values may come in one by one, and reacting to each would
    // mix new inputs with old ones.
    if (DownloadingFromJob.GetValue()) {
        return;
    }
    // The flag is already known to be false here, so this notice marks the end of the hold. Each
    // announced parameter comes back through this method and now takes its normal branch.
    if (source == &DownloadingFromJob) {
        for (NParam* param : std::initializer_list<NParam*>{&Type, &IPD, &NPD, &EdgeShape.B, &Crib}) {
            Announce(*param);
        }
        // The offsets' inputs came in while reactions were held back.
        UpdateFrameToBlock();
        return;
    }
    if (source == &Crib) {
        const double crib = Crib.GetValue();
        // A positive crib becomes the diameter itself: 65 gives 65. A negative one is an amount
        // taken off the present diameter: -2 turns 70 into 68. Zero leaves the diameter alone.
        if (crib > 0.0) {
            Diameter.SetValue(crib);
        } else if (crib < 0.0) {
            Diameter.SetValue(Diameter.GetValue() + crib);
        }
        return;
    }
    // There is no return in this branch, because the type also decides which distance GetPD
    // chooses, and the last step of this method must still run.
    if (source == &Type) {
        UpdateLensType();
    }
    // Both offsets follow every value they are computed from, and the two back-curve
    // values the lab sends with them.
    if (source == &FCOCIN || source == &FCOCUP || source == &FBOCIN || source == &FBOCUP || source == &BCOCIN ||
        source == &BCOCUP) {
        UpdateFrameToBlock();
    }
    if (source == &Type || source == &IPD || source == &NPD) {
        PD.SetValue(GetPD());
    }
}

void NLens::UpdateLensType()
{
    // Types 2 and 3 share one displayed item. A type without a case, such as 5, keeps the item
    // shown before, but the segment width is still decided for it below.
    const int type = Type.GetValue();
    switch (type) {
    case 1:
        DCSLType.GoToID(SINGLE_VISION);
        break;
    case 2:
    case 3:
        DCSLType.GoToID(MULTIFOCAL);
        break;
    case 4:
        DCSLType.GoToID(PROGRESSIVE);
        break;
    default:
        break;
    }
    SEGWIDTH.SetVisible(type == 2 || type == 3 || type == 5);
}

void NLens::UpdateFrameToBlock()
{
    FrameToBlockX.SetValue(GetFrameToBlockX());
    // The vertical offset has the same sign on both sides: FCOCUP 3.0 and FBOCUP 1.0 give 2.0 for
    // either lens. Only the horizontal one is mirrored.
    FrameToBlockY.SetValue(FCOCUP.GetValue() - FBOCUP.GetValue());
}

double NLens::GetFrameToBlockX()
{
    const double fcocin = FCOCIN.GetValue();
    const double fbocin = FBOCIN.GetValue();
    // The horizontal direction is reversed for the right lens. With FCOCIN 2.0 and FBOCIN 0.5 the
    // right lens gets -1.5 and the other 1.5. The side is known from the group's name alone, so
    // any other name, even a slightly different spelling, takes the second form.
    return mGroup.GetName() == "RightLens" ? fbocin - fcocin : fcocin - fbocin;
}

double NLens::GetPD() const
{
    const unsigned char type = static_cast<unsigned char>(Type.GetValue());
    const bool far = IPD.IsValid();
    const bool near = NPD.IsValid();
    // The type matters only when both distances are valid. With IPD 64 and NPD 61, type 2 gives 61
    // and type 1 or 4 gives 64.
    if (far && near) {
        const bool multifocal = type == 2 || type == 3 || type == 5 || type == 6 || type == 7;
        return multifocal ? NPD.GetValue() : IPD.GetValue();
    }
    // With one valid distance that one is used, whatever the type.
    if (far) {
        return IPD.GetValue();
    }
    if (near) {
        return NPD.GetValue();
    }
    // With neither distance valid the result is IPD's default, 0.0 as set in InitParameters.
    return IPD.GetDefaultValue();
}

void NLens::UpdateFieldVisibility(int edgeType)
{
    NEdgeAngle& bevelAngle = BevelPosition.EdgeAngle;
    // The cases match the ids of NEdgeStyle: 1 plastic, 2 metal, 3 rimless, 4 groove. For another
    // id the fields stay as the previous call left them.
    switch (edgeType) {
    case 1:
    case 2:
        BevelPosition.Type.SetVisible(true);
        BevelPosition.Curve.SetVisible(true);
        BevelPosition.Modifier.SetVisible(true);
        GrooveAngle.Type.SetVisible(false);
        GrooveAngle.Modifier.SetVisible(false);
        BevelPosition.UpdateFieldVisibility();
        // This comes after BevelPosition's own update so that it has the last word: the angle's
        // modifier is shown only while the angle type is fixed.
        bevelAngle.Modifier.SetVisible(IsFixed(bevelAngle));
        break;
    case 3:
        BevelPosition.Type.SetVisible(false);
        BevelPosition.Curve.SetVisible(false);
        BevelPosition.Modifier.SetVisible(false);
        GrooveAngle.Type.SetVisible(false);
        GrooveAngle.Modifier.SetVisible(false);
        bevelAngle.Modifier.SetVisible(IsFixed(bevelAngle));
        // With a rimless edge the bevel fields are hidden, so a shelf placed relative to the bevel
        // is switched to the fixed position. Other shelf positions are kept.
        if (ShelfPostion.Type.GetItemCount() > 0 && ShelfPostion.Type.GetId() == NBevel::POSITION_BEVEL) {
            ShelfPostion.Type.GoToID(NBevel::POSITION_FIXED);
        }
        break;
    case 4:
        BevelPosition.Type.SetVisible(true);
        BevelPosition.Curve.SetVisible(true);
        GrooveAngle.Type.SetVisible(true);
        BevelPosition.UpdateFieldVisibility();
        GrooveAngle.Modifier.SetVisible(IsFixed(GrooveAngle));
        bevelAngle.Modifier.SetVisible(IsFixed(bevelAngle));
        break;
    default:
        break;
    }
}

void NLens::SetChemBackupData()
{
    // A new call overwrites the earlier backup. The copies are separate from the live parameters,
    // and ClearLens does not touch them, so they can still be read after the lens has been
    // emptied.
    mBackupBackCurve = BackCurve;
    mBackupFrontCurve = FrontCurve;
    mBackupDiameter = Diameter.GetValue();
    mBackupThickness = Thickness.GetValue();
    // An empty list is stored as 0 instead of being asked for a selection; the "?" item would be
    // stored as -1.
    mBackupMaterialId = Material.GetItemCount() > 0 ? Material.GetId() : 0;
    mBackupFrontSB = FrontSB;
    mBackupBackSB = BackSB;
    mBackupPolish = Polish;
}

void NLens::ClearLens()
{
    // The observers are already connected at this point, so writes below may set off
    // UpdateObserver. Values that it derives, such as Diameter and the offsets, are therefore
    // emptied after their inputs have been reset here.
    InitParameters();
    BackCurve.Clear();
    FrontCurve.Clear();
    for (NParam* value : std::initializer_list<NParam*>{&Thickness, &ZOffset, &Diameter, &Crib}) {
        // These four end up empty, not merely at their starting value of 0.0.
        value->Clear();
    }
    for (NUIDoubleParam* offset : {&BlankToBlockX, &BlankToBlockY, &FrameToBlockX, &FrameToBlockY}) {
        // The offsets, unlike the four values above, are left holding the number 0.0.
        offset->SetValue(0.0);
    }
    Recut.SetValue(false);
    ChemClipRecut.SetValue(false);
    Finished.SetValue(false);
    RecutCounter.SetValue(0);
    EdgeShape.Clear();
    ShelfShape.Clear();
    BevelPosition.Clear();
    ShelfPostion.Clear(true, true);
    UserBoxSize.SetValue(0.0);
    UserCircSize.SetValue(0.0);
    ChemistrieClipBoxAdj.SetValue(0.0);
    // InitParameters selects the "?" item but does not change whether the list can be used, so a
    // list disabled during the last job is enabled here.
    Material.SetEnabled(true);
    A.SetValue(0.0);
    B.SetValue(0.0);
}

} // namespace NJob
