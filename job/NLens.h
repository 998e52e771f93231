#pragma once

#include "job/NBevel.h"
#include "job/NEdgeAngle.h"
#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "job/NLensCurve.h"
#include "job/NLensDecentration.h"
#include "job/NShape.h"
#include "job/NStepBevel.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

namespace NJob {

// One side's lens data of the job: what the lens is, its surfaces, thickness and
// diameter, the prescription and layout values of the lab's records, the requested
// sizes, the edging options, its own edge and shelf outlines, bevel, step bevel and
// groove angle, and the backup the tray takes for clip frames. The lens keeps the shown
// lens type, the PD and the frame-to-block offsets in step with their inputs, except
// while a received job is written into it.
class NLens : public NObserver, public NUtils::NWLanguage {
public:
    // The lens's group joins parent (required) once every member is built; dbl is the
    // frame's bridge, not owned.
    NLens(const char* name, NSetupGroup* parent, NDoubleParam* dbl);
    NLens(const NLens&) = delete;
    NLens& operator=(const NLens&) = delete;
    ~NLens() override;

    void Initialize();
    void UpdateObserver(NObservable* source, void* hint) override;
    // Which bevel and groove settings the operator sees for the eye's edge type.
    void UpdateFieldVisibility(int edgeType);
    // Horizontal frame-to-block offset, mm, from the lab's decentration values.
    double GetFrameToBlockX();
    // The PD that applies to this lens: the near PD for multifocal types.
    double GetPD() const;
    // Curves, sizes, material and options kept aside for the clip handling.
    void SetChemBackupData();
    // Empties the lens for the next job; whatever exists once (group members, observers,
    // checks, the "?" material) is not built again.
    void ClearLens();

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }
    NDoubleParam* GetDBL() const { return mDBL; }

private:
    void InitParameters();
    void BuildGroup();
    void BuildChecks();
    void Connect();
    void UpdateLensType();
    void UpdateFrameToBlock();
    std::vector<NParam*> ObservedParams();

    NJobGroup mGroup;
    NJobValidCheck mChecks;

public:
    NBoolParam DownloadingFromJob;
    NStringParam Manufacturer;
    NStringParam Name;
    NIntParam Type;
    NDoubleParam Index;
    NUIBoolParam AR;
    NUIBoolParam Thick;
    NBoolParam Polarized;
    NBoolParam GradientTinted;
    NStringParam Tint;
    NLensCurve FrontCurve;
    NLensCurve BackCurve;
    NUIDoubleParam Thickness;
    NUIDoubleParam Diameter;
    // The backup of the front and of the back curve; both carry the name "BackupBackCurve".
    NLensCurve mBackupFrontCurve;
    NLensCurve mBackupBackCurve;
    double mBackupThickness = 0.0;
    double mBackupDiameter = 0.0;
    int mBackupMaterialId = 0;
    NUIDoubleParam ZOffset;
    NUIDoubleParam Crib;
    NUIDoubleParam BlankToBlockX;
    NUIDoubleParam BlankToBlockY;
    NUIDoubleParam FrameToBlockX;
    NUIDoubleParam FrameToBlockY;
    NDoubleParam Sphere;
    NDoubleParam Cylinder;
    NShape EdgeShape;
    NBevel BevelPosition;
    NShape ShelfShape;
    NStepBevel ShelfPostion;
    NEdgeAngle GrooveAngle;
    NUIBoolParam Polish;
    NUIBoolParam FrontSB;
    NUIDoubleParam FrontSBWidth;
    NUIBoolParam BackSB;
    NUIBoolParam StepBevel;
    NUIDoubleParam BackSBWidth;
    NUIDoubleParam BoxSize;
    NUIDoubleParam CircSize;
    NUIDoubleParam UserBoxSize;
    NUIDoubleParam UserCircSize;
    NUIDoubleParam UserShelfBoxSize;
    NUIDoubleParam ChemistrieClipBoxAdj;
    NIntParam LMATTYPE;
    NIntParam LMATID;
    NUIListParam Material;
    NDoubleParam IPD;
    NDoubleParam NPD;
    NUIDoubleParam PD;
    NUIDoubleParam OCHT;
    NUIDoubleParam SEGHT;
    NUIDoubleParam SEGWIDTH;
    // The thirty layout values of the lab's records.
    NDoubleParam BCOCIN;
    NDoubleParam BCOCUP;
    NDoubleParam FBOCIN;
    NDoubleParam FBOCUP;
    NDoubleParam FBERIN;
    NDoubleParam FBERUP;
    NDoubleParam FBSGIN;
    NDoubleParam FBSGUP;
    NDoubleParam SGOCIN;
    NDoubleParam SGOCUP;
    NDoubleParam TIND;
    NDoubleParam EROCIN;
    NDoubleParam EROCUP;
    NDoubleParam ERDRIN;
    NDoubleParam ERDRUP;
    NDoubleParam ERNRIN;
    NDoubleParam ERNRUP;
    NDoubleParam ADD;
    NDoubleParam ADD2;
    NDoubleParam LDDRSPH;
    NDoubleParam LDDRCYL;
    NDoubleParam LDNRSPH;
    NDoubleParam LDNRCYL;
    NDoubleParam LDSPH;
    NDoubleParam LDCYL;
    NDoubleParam LDADD;
    NDoubleParam BCSGIN;
    NDoubleParam BCSGUP;
    NDoubleParam FCOCIN;
    NDoubleParam FCOCUP;
    NBoolParam Recut;
    NBoolParam ChemClipRecut;
    NBoolParam Finished;
    NIntParam RecutCounter;
    NDoubleParam FBFCIN;
    NDoubleParam FBFCUP;
    NDoubleParam ERSGIN;
    NDoubleParam ERSGUP;

private:
    NDoubleParam* mDBL;

public:
    NLensDecentration mDecentration;
    // Plain copies of the options of the same names, taken with the clip backup.
    NBoolParam mBackupPolish;
    NBoolParam mBackupFrontSB;
    NBoolParam mBackupBackSB;
    NIntParam CPID;
    NBoolParam ForceInitialProbing;
    NUIStringParam ABCSize;
    // The lens type as shown; the application gives it its items.
    NUIListParam DCSLType;
    NUIDoubleParam A;
    NUIDoubleParam B;
};

} // namespace NJob
