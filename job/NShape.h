#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "job/NShapePoint.h"
#include "params/NBoolParam.h"
#include "params/NIntParam.h"
#include "params/NUIDoubleParam.h"
#include "utils/NAngle.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace NJob {

// How Resize reads its size: a change of the larger box dimension, or of the
// circumference. The same ids as the tray's "SizingMethod" list.
enum NSizingMethodType : int {
    SIZING_BOX = 0,
    SIZING_CIRCUMFERENCE = 1,
};

// An outline: a closed, ordered list of owned points around the centre of rotation,
// with the boxing sizes derived from them. Writers change points through their
// parameters; the outline marks itself changed and Recalculate brings the sizes up to
// date.
//
// The lens renderers read outlines on their own threads while the cycle, the pages
// and the job loaders change them. The list of points and the sizes derived from it
// are therefore guarded; the points' values are parameters, which guard themselves.
//
// A job read replaces whole outlines thousands of points at a time, and most of them
// are only measured and drawn. So an outline that has been filled in one go (a trace
// read, a copy) keeps its points as plain numbers until someone needs them as
// settings: through operator[], GetGroup or a walk of the settings tree. It then builds
// them once, with the values, names and states the fill would have left in them.
class NShape : public NObserver, public NUtils::NWLanguage, private NSetupGroup::NUnfolder {
public:
    // The insertion index that appends.
    static constexpr unsigned int APPEND = 2147483647;
    static constexpr int RESERVED_POINTS = 1000;
    // The circumference fit gives up after this many passes: an outline whose radii fall
    // outside their limits can make the passes alternate for ever.
    static constexpr int MAX_FIT_PASSES = 100;
    static constexpr double FIT_TOLERANCE = 0.005;
    static constexpr double MAX_FIT_CIRCUMFERENCE = 282.7433388230814; // 90 pi
    static constexpr double SIZE_AS_CHANGE_LIMIT = 65.0;

    // A null parent gives a working outline attached to no group.
    NShape(const char* name, NSetupGroup* parent);
    ~NShape() override;
    NShape(const NShape&) = delete;
    // Equal counts: R and A point by point (Z, names and side letter stay). Other
    // counts: the points are rebuilt as copies and the side letter taken over.
    NShape& operator=(const NShape& other);

    void Initialize();
    // Any point that notifies marks the outline changed.
    void UpdateObserver(NObservable* source, void* hint) override;

    int GetNumPoints() const;
    // Both throw "ERR_SHAPE_POINT_OUT_OF_RANGE" outside [0, count).
    NShapePoint& operator[](int i);
    NShapePoint operator[](int i) const;

    // R and A of one point.
    struct NPolar {
        double R;
        double A;
    };
    // R and A of every point, read together under the list's lock: a reader on another
    // thread gets one whole outline, never a point another thread is taking away.
    std::vector<NPolar> GetPolarPoints() const;

    // Index APPEND appends and keeps the names; any other index up to the count inserts
    // before that point and renames all points; above the count throws
    // "ERR_SHAPE_POINT_CANT_INSERT" and changes nothing.
    void InsertPoint(unsigned int index, double x, double y, double z = 0.0);
    void InsertPoint(unsigned int index, double r, const NAngle& a, double z = 0.0);
    // Takes the point out of the outline and deletes it; names stay until the next
    // renumbering.
    void RemovePoint(int index);
    // R (angles false) or A in radians (angles true) of the points from first on, one
    // number each, as their setters store them; the outline is marked changed once.
    // Past the last point throws "ERR_SHAPE_POINT_OUT_OF_RANGE", the numbers before it
    // stored.
    void SetPolarValues(bool angles, int first, const std::vector<double>& numbers);
    // R's valid state lowered, nobody told, wherever refused(R as its getter gives it).
    void InvalidateRadii(const std::function<bool(double)>& refused);
    // Each point's GetChecks().Validate(mask), in the points' order.
    void ValidatePoints(uint32_t mask) const;
    // Point i of n gets the angle i * 360 / n degrees through its setter.
    void SpaceAnglesEvenly();
    // Moves the points before index, in their order, behind the last point.
    void RotateStartTo(int index);

    // A detached point at a fractional index, interpolated in X, Y and Z; the outline is
    // closed, so the index wraps. Fewer than 2 points throw
    // "ERR_SHAPE_POINT_OUT_OF_RANGE".
    NShapePoint GetPoint(double index, bool unused = true) const;

    // Subtracts angle from every stored A, without wrapping.
    void RotatePoints(const NAngle& angle, double unused1 = 0.0, double unused2 = 0.0);

    void UpdateNumPoints(bool renumber);
    void ClearPoints();
    void Clear();
    // First pass of reading a stored outline: as many fresh points as "NumPoints" says.
    void AllocateStorage();
    void Recalculate(bool force = false);
    // Copies the source outline, when one is linked, and recalculates.
    void UpdateFromFrame();

    // Geometry of the whole outline. Those that reorder the points leave their names
    // until the next renumbering; points kept as numbers get names by their place when
    // they are built.
    void FlipPoints(const NAngle& axis);
    void NormalizePoints();
    void NormalizePointsSoAngle0First();
    // True when the outline reached the requested size, or had nothing to scale. False
    // when a circumference could not be fitted (a target above 90 pi, an outline without
    // extent, a fit that would push radii beyond their limits, or no match within
    // MAX_FIT_PASSES passes): the outline is then as before the fit.
    bool Resize(double size, NSizingMethodType method);
    bool FindResizeRatio(double size);
    double GetXAtY(double y, unsigned int side) const;
    bool IsEvenlySpaced() const;
    static bool LinesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                               double* x, double* y);

    NJobGroup& GetGroup()
    {
        Unfold();
        return mGroup;
    }
    const NJobValidCheck& GetChecks() const { return mChecks; }

    void SetSourceShape(NShape* source) { mSourceShape = source; }
    NShape* GetSourceShape() const { return mSourceShape; }
    char GetSide() const { return mSide; }
    void SetSide(char side) { mSide = side; }
    bool IsChanged() const { return mChanged.load(); }
    void SetChanged() { mChanged = true; }
    bool IsDerivedCurrent() const { return mDerivedCurrent; }
    void SetDerivedCurrent(bool current) { mDerivedCurrent = current; }

    double GetMaxX() const { return Guarded(mMaxX); }
    double GetMinX() const { return Guarded(mMinX); }
    double GetMaxY() const { return Guarded(mMaxY); }
    double GetMinY() const { return Guarded(mMinY); }
    double GetBoxWidth() const { return Guarded(mBoxWidth); }
    double GetBoxHeight() const { return Guarded(mBoxHeight); }
    double GetPerimeter() const { return Guarded(mPerimeter); }
    double GetPerimeter3D() const { return Guarded(mPerimeter3D); }
    double GetCenterX() const { return Guarded(mCenterX); }
    double GetCenterY() const { return Guarded(mCenterY); }
    NAngle GetEDAngle() const { return Guarded(mEDAngle); }
    double GetLastResizeRatio() const { return mLastResizeRatio; }

private:
    // Builds the points of an outline kept as plain numbers; nothing otherwise.
    void Unfold() const;
    void UnfoldGroup() override { Unfold(); }
    // Each point's A through its setter, to what next gives for its stored and
    // effective angle.
    void SetAngles(const std::function<double(double stored, double effective)>& next);
    // Point i's A, as stored or as its getter gives it.
    double AngleAt(int i, bool stored) const;
    // For an outline kept as numbers: the first count points take next(i, values) as
    // their R or A (index), placing X and Y, and the outline is marked changed when one
    // of them would have told it. False for built points, which their callers set
    // through the setters, outside the list's lock.
    bool SetLooseEach(int index, size_t count, const std::function<double(size_t, const NShapePoint::NValues&)>& next);
    // Every point's values, read under the list's lock.
    std::vector<NShapePoint::NValues> PointValues() const;
    template <class T>
    T Guarded(const T& member) const
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        return member;
    }
    // A point named "Point" + number in this outline's group, observed by the outline.
    std::unique_ptr<NShapePoint> NewPoint(int number);
    void CheckInsertIndex(unsigned int index) const;
    void PlacePoint(unsigned int index, std::unique_ptr<NShapePoint> point);
    void ScaleRadii(double ratio);
    // The size parameters take the sizes last computed, as at the end of Recalculate;
    // an outline without points announces nothing.
    void AnnounceSizes();
    // The copy behind operator=; true when it stored anything in this outline.
    bool CopyPoints(const NShape& other);
    std::vector<double> StoredRadii() const;
    void RestoreRadii(const std::vector<double>& radii);
    int CountInvalidRadii() const;
    void CheckIndex(int i) const;

    NJobGroup mGroup;
    NJobValidCheck mChecks;
    NShape* mSourceShape = nullptr;
    // Held only around the list and the derived sizes, never while observers run.
    mutable std::recursive_mutex mPointsLock;
    std::atomic<bool> mChanged{false};
    bool mDerivedCurrent = false;
    double mBoxWidth = 0.0;
    double mMaxX = 0.0;
    double mMinX = 0.0;
    double mBoxHeight = 0.0;
    double mMaxY = 0.0;
    double mMinY = 0.0;
    double mPerimeter = 0.0;
    double mPerimeter3D = 0.0;
    double mCenterX = 0.0;
    double mCenterY = 0.0;
    NAngle mEDAngle{0.0};
    // The value the last recalculation left in ED.
    double mEDValue = 0.0;
    double mLastResizeRatio = 1.0;
    std::vector<std::unique_ptr<NShapePoint>> mPoints;
    // The points while they are kept as plain numbers (mIsLoose): mPoints is then empty
    // and no point group is in mGroup. Guarded by mPointsLock.
    std::vector<NShapePoint::NValues> mLoose;
    bool mIsLoose = false;
    // Points taken out by ClearPoints, renewed by NewPoint: a job read replaces whole
    // outlines, and building a point costs far more than renewing one. Never seen by
    // readers. Guarded by a lock of their own, taken alone: a copy builds its points
    // while it holds the source's list, and must not then need its own list too.
    mutable std::mutex mSpareLock;
    std::vector<std::unique_ptr<NShapePoint>> mSparePoints;

public:
    NIntParam NumPoints;
    NBoolParam EvenlySpaced;
    NUIDoubleParam A;
    NUIDoubleParam B;
    NUIDoubleParam BUpper;
    NUIDoubleParam BLower;
    NUIDoubleParam C;
    // The editable twin of "C", bearing the same name and value.
    NUIDoubleParam CEdit;
    NUIDoubleParam ED;

private:
    char mSide = 'R';
};

} // namespace NJob
