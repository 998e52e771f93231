#pragma once

#include "utils/NObservable.h"
#include "utils/NObserver.h"

#include <string>
#include <vector>

class NParam;
class NUIDoubleParam;

namespace NJob {

class NDrill;
class NDrillFeature;
class NEye;
class NShape;

// Coordinates the drills of the two eyes while the operator edits them: keeps the
// selected index of both in step, tracks the one active feature and its partner in the
// other eye, applies the active feature's geometry rules, carries a linked feature over
// to its partner, and manages the holes of a magnetic clip. It tells its observers with
// START_X_HINT after the active start X changed, START_Y_HINT after its start Y changed,
// and a null hint after any change of the active geometry.
class NDrillFeatureMgr : public NObserver, public NObservable {
public:
    static constexpr intptr_t START_X_HINT = 1;
    static constexpr intptr_t START_Y_HINT = 2;
    // "DrillTag" of the clip features: the lens's bridge hole and the clip's two holes.
    static constexpr int BRIDGE_HOLE_TAG = 1;
    static constexpr int CLIP_HOLE_TAG = 2;
    static constexpr double CLIP_HOLE_SPACING = 3.0;

    NDrillFeatureMgr(NEye* rightEye, NEye* leftEye);
    NDrillFeatureMgr(const NDrillFeatureMgr&) = delete;
    NDrillFeatureMgr& operator=(const NDrillFeatureMgr&) = delete;
    ~NDrillFeatureMgr() override;

    // The lens outlines the clip features are placed on; set by the tray once the lenses
    // exist.
    void SetOutlines(NShape* right, NShape* left);

    void UpdateObserver(NObservable* source, void* hint) override;
    void SetActiveFeature(char side, int index);
    void RemoveFeatureObservers();
    // Sizes the lens's bridge holes for the clip being on or off.
    void UpdateChemFeatures(bool clip);
    // The lens's bridge hole and the clip's two holes, in the right drill and mirrored in
    // the left one.
    void AddClipFeatures(double diameter);
    // Moves the inner clip hole of the active eye by dx.
    void MoveBridgeHoles(double dx);
    // Keeps the other clip hole 3 mm from the active one.
    void UpdateChemBridgeHole();

    NDrillFeature* GetActiveFeature() const { return mActive; }
    NDrillFeature* GetPartnerFeature() const { return mPartner; }
    char GetActiveSide() const { return mActiveSide; }
    void SetActiveSide(char side) { mActiveSide = side; }
    NDrill* GetActiveDrill() const;
    NShape* GetActiveOutline() const;
    NDrill* GetRightDrill() const { return mRightDrill; }
    NDrill* GetLeftDrill() const { return mLeftDrill; }
    const std::string& GetClipModel() const { return mClipModel; }
    void SetClipModel(std::string model) { mClipModel = std::move(model); }

private:
    std::vector<NParam*> ActiveParams() const;
    void ForgetFeatures();
    void FollowSelection(NDrill& from, NDrill& to);
    void ApplyClipType();
    void LinkPartner();
    void AnnounceGeometry();
    void CopyToPartner();
    void Announce(intptr_t hint);
    void StartMoved(NUIDoubleParam& start, NUIDoubleParam& end, intptr_t hint);
    void KeepClipHoleSpacing(NDrill& drill, bool mirror);

    NEye* mRightEye;
    NEye* mLeftEye;
    NDrill* mRightDrill;
    NDrill* mLeftDrill;
    NDrillFeature* mActive = nullptr;
    NDrillFeature* mPartner = nullptr;
    NShape* mRightOutline = nullptr;
    NShape* mLeftOutline = nullptr;
    char mActiveSide = 'R';
    std::string mClipModel;
};

} // namespace NJob
