#pragma once

#include "job/NFrame.h"
#include "job/NJobValidCheck.h"
#include "job/NLens.h"
#include "params/NBoolParam.h"
#include "params/NIntParam.h"
#include "params/NSetupFile.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <string>
#include <vector>

namespace NJob {

// The job: the frame with both eyes, both lenses and the job's own values, one tree of
// named parameters under a setup file without a name. One tray lives for the program's
// life and is emptied between jobs. The tray keeps dependent values in step: outline
// resizing, decentration, the values the edge type makes required, the step bevel and
// the clip adjustment of the box size.
class NTray : public NObserver, public NUtils::NWLanguage {
public:
    // Ids of the "Source" list.
    enum SOURCE { LOCAL_FILE = 0, HOST = 1, RECUT = 2, FRAME = 3, CHEMISTRIE = 4 };

    NTray();
    NTray(const NTray&) = delete;
    NTray& operator=(const NTray&) = delete;
    ~NTray() override;

    void UpdateObserver(NObservable* source, void* hint) override;
    // Empties the job; keepNumber keeps the job number.
    void ClearData(bool keepNumber);
    void UpdateResize(NLens* lens);
    void UpdateUserResize(NLens* lens);
    void UpdateJobRequiredParams(NEye* eye, NLens* lens);
    // The whole tray as one parameter XML file; false when the file could not be put in
    // place. The safety-bevel widths of options that are off are written as 0.
    virtual bool SaveToXml(const std::string& path);
    // Reads a tray written by SaveToXml: the counted points, segments and features are
    // built first, then filled. The values read are the stored ones: the rules that
    // derive values from others wait until the whole file is in.
    virtual void ReadFromXml(const std::string& path);

    NSetupFile& GetSetupFile() { return mSetupFile; }
    const NJobValidCheck& GetChecks() const { return mChecks; }
    NEye& GetEye(NLens& lens) { return &lens == &RightLens ? Frame.RightEye : Frame.LeftEye; }
    NLens& GetLens(NEye& eye) { return &eye == &Frame.RightEye ? RightLens : LeftLens; }

private:
    std::vector<NObservable*> Observed();
    bool UpdateEdgeType(NObservable* source, void* hint);
    bool UpdateHeights(NObservable* source);
    bool UpdateResizeValues(NObservable* source);
    bool UpdateDecentration(NObservable* source);
    bool UpdateStepBevel(NObservable* source);
    void StepBevelSwitched(NEye& eye, NLens& lens);
    void RebuildShelf(NEye& eye, NLens& lens);
    void LoadClip();
    void RemoveQuotesFromNumber();
    bool Downloading() const;
    void AllocateStorage();

    NSetupFile mSetupFile;
    NJobValidCheck mChecks;
    // Set while a stored tray is read.
    bool mReading = false;

public:
    NFrame Frame;
    NLens RightLens;
    NLens LeftLens;
    NUIStringParam Number;
    NUIListParam Source;
    NStringParam DO;
    NUIStringParam Remarks;
    NStringParam SideToEdit;
    NIntParam Status;
    NUIStringParam StatusText;
    NBoolParam JobDataReady;
    NUIListParam SizingMethod;
    NBoolParam MergedWithFrameFile;
    NUIStringParam LastJobDuration;
    NBoolParam ExportOnlyTrace;
    NUIBoolParam LinkSides;
};

} // namespace NJob
