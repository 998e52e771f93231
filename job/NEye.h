#pragma once

#include "job/NDrill.h"
#include "job/NEdgeStyle.h"
#include "job/NGroove.h"
#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "job/NShape.h"
#include "job/NSideDrill.h"
#include "params/NBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

class NLensToolSelection;

namespace NJob {

// Everything the job knows about one side of the frame: edge style, traced edge,
// groove, shelf trace, drills, side drills, the frame curve and the nine tool choices.
// The tray owns two eyes for the program's life and empties them between jobs.
class NEye : public NObserver, public NUtils::NWLanguage {
public:
    // The eye's group joins parent once the whole eye is built.
    NEye(const char* name, NSetupGroup* parent);
    NEye(const NEye&) = delete;
    ~NEye() override;

    // This eye becomes a copy of other, the tool choices included; each eye keeps its own
    // tool selection, which takes other's chosen tool ids.
    NEye& operator=(const NEye& other);

    // Called once at start-up: the selection is not owned, its nine tool ids are listed in
    // the eye's group.
    void SetToolSelection(NLensToolSelection* selection);
    NLensToolSelection* GetToolSelection() const { return mToolSelection; }
    // Empties the eye for a new job; the tool lists go back to their fixed items.
    void Reset();
    // The groove values are shown only for the edge type GROOVE.
    void UpdateObserver(NObservable* source, void* hint) override;

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    NJobGroup mGroup;
    NJobValidCheck mChecks;

public:
    NEdgeStyle mEdgeStyle;
    NShape EdgeTrace;
    NGroove Groove;
    NShape ShelfTrace;
    NDrill Drill;
    NSideDrill SideDrill;
    NBoolParam ReceivedFromHost;
    NUIDoubleParam Curve;

private:
    NLensToolSelection* mToolSelection = nullptr;
};

} // namespace NJob
