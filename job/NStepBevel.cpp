/*
 * Keeps nine shelf heights in step and builds the shelf outline from the lens edge with them. A
 * changed height arrives in UpdateObserver, which stores the dependent heights silently, announces
 * them under a hint of its own and then reports the bevel as changed. CreateStepBevelFromEdge
 * resamples the edge into a working outline, shifts its points by the height interpolated for
 * their direction, then moves the start out of folded loops, collapses the loops and drops near
 * duplicates, in that order. SetShapes must have supplied both outlines, or nothing is built.
 */
#include "job/NStepBevel.h"

#include "job/NShape.h"
#include "utils/NWException.h"

#include <cmath>
#include <vector>

namespace NJob {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = NAngle::TWO_PI;
constexpr double MIN_HEIGHT = -10.0;
constexpr double MAX_HEIGHT = 6.5;
constexpr unsigned int SHELF_CHECK_FLAGS = 4;
// The shelf is resampled so that no two neighbours lie further apart than this, and
// points closer than the second are dropped at the end.
constexpr double RESAMPLE_STEP = 0.75;
constexpr double DUPLICATE_DISTANCE = 0.05;

struct Coordinates {
    double x;
    double y;
};

// Brings an angle into one turn from 0. fmod keeps the sign, so -pi/2 stays negative there and
// becomes 3 pi/2 by the added turn.
double Reduced(double angle)
{
    angle = std::fmod(angle, TWO_PI);
    return angle < 0.0 ? angle + TWO_PI : angle;
}

// Angular distance of two directions, at most half a turn.
double AngularDistance(double u, double v)
{
    // Directions 0.1 and 2 pi - 0.1 differ by nearly a full turn as numbers; the way round through
    // 0 gives 0.2.
    const double d = std::fabs(Reduced(u) - Reduced(v));
    return d > PI ? TWO_PI - d : d;
}

Coordinates PlaceOf(const NShapePoint& point)
{
    return {point.X.GetValue(), point.Y.GetValue()};
}

// A snapshot in plain numbers: later changes to the shape do not show in it, so a caller that
// moves points must refresh its entries.
std::vector<Coordinates> PlacesOf(NShape& shape)
{
    std::vector<Coordinates> places;
    places.reserve(shape.GetNumPoints());
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        places.push_back(PlaceOf(shape[i]));
    }
    return places;
}

// Segment i runs from point i to point i + 1 without wrapping, so both indices must be at most
// size - 2.
bool SegmentsCross(const std::vector<Coordinates>& s, int first, int second, double* x, double* y)
{
    return NShape::LinesIntersect(s[first].x, s[first].y, s[first + 1].x, s[first + 1].y, s[second].x, s[second].y,
                                  s[second + 1].x, s[second + 1].y, x, y);
}

// The edge copied into a detached working outline, with points inserted wherever two
// neighbours lie more than one step apart. A point at the centre of rotation is a gap
// in the trace: nothing is inserted on either side of it.
void Resample(const NShape& edge, NShape& working)
{
    const int n = edge.GetNumPoints();
    for (int i = 0; i < n; ++i) {
        // The first point's predecessor is the last one, so the points inserted on the closing
        // segment come at the front of the working outline.
        const NShapePoint p = edge[i == 0 ? n - 1 : i - 1];
        const NShapePoint q = edge[i];
        const Coordinates from = PlaceOf(p);
        const Coordinates to = PlaceOf(q);
        const bool gap = (from.x == 0.0 && from.y == 0.0) || (to.x == 0.0 && to.y == 0.0);
        // A distance of 2.0 gives 2 inserted points at one and two thirds of the way, leaving
        // steps of about 0.67.
        const int inserted = gap ? 0 : static_cast<int>(std::hypot(to.x - from.x, to.y - from.y) / RESAMPLE_STEP);
        for (int k = 0; k < inserted; ++k) {
            const double f = static_cast<double>(k + 1) / (inserted + 1);
            working.InsertPoint(NShape::APPEND, from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0.0);
        }
        // The placeholder is overwritten by assignment, which carries over the edge point's stored
        // radius and its valid state as well as its place.
        working.InsertPoint(NShape::APPEND, 0.0, 0.0, 0.0);
        working[working.GetNumPoints() - 1] = q;
    }
}

// The shelf starts behind the loops that the offset may have folded into it.
int StartBehindLoops(const std::vector<Coordinates>& s)
{
    const int n = static_cast<int>(s.size());
    const int half = n / 2;
    int m = 0;
    double x = 0.0;
    double y = 0.0;
    for (int j = 0; j < half; ++j) {
        for (int k = j + 2; k + 1 <= n - 2; ++k) {
            if (!SegmentsCross(s, j, k, &x, &y)) {
                continue;
            }
            // When the two segments are more than half the outline apart, the short way round
            // holds point 0, so the start moves past the first segment; otherwise the loop lies
            // between them and matters only if it holds the present start. With 100 points, a
            // crossing of segments 3 and 90 gives start 5; a later one of 4 and 10 then gives 12.
            const int d = k - j;
            if (d > half && m <= j) {
                m = j + 2;
            } else if (d < half && j <= m && m < k) {
                m = k + 2;
            }
        }
    }
    return m < n ? m : 0;
}

// Every point inside a loop is put on the loop's crossing point.
void CollapseLoops(NShape& shelf)
{
    // Whatever lies between two crossing segments is taken for the loop. The start must therefore
    // be outside the loops already, or the good part of the outline would be collapsed instead.
    std::vector<Coordinates> s = PlacesOf(shelf);
    const int n = static_cast<int>(s.size());
    if (n == 2) {
        return;
    }
    double x = 0.0;
    double y = 0.0;
    for (int c = 0; c + 1 < n - 2; ++c) {
        // Runs from the far end down, so that the widest loop starting at segment c is collapsed
        // first.
        for (int k = n - 2; k >= c + 2; --k) {
            if (!SegmentsCross(s, c, k, &x, &y)) {
                continue;
            }
            // A crossing of segments 10 and 14 moves points 11 to 14. The snapshot is refreshed
            // with them, so the following tests see the collapsed outline.
            for (int t = c + 1; t <= k; ++t) {
                shelf[t].X.SetValue(x);
                shelf[t].Y.SetValue(y);
                s[t] = PlaceOf(shelf[t]);
            }
        }
    }
}

void RemoveNearDuplicates(NShape& shelf)
{
    int j = 0;
    while (shelf.GetNumPoints() > 1 && j < shelf.GetNumPoints()) {
        // Wraps round, so the last point is also compared with the first. If that removes point 0,
        // the list shrinks to j points and the walk ends.
        const int next = (j + 1) % shelf.GetNumPoints();
        const Coordinates a = PlaceOf(shelf[j]);
        const Coordinates b = PlaceOf(shelf[next]);
        if (std::hypot(b.x - a.x, b.y - a.y) < DUPLICATE_DISTANCE) {
            shelf.RemovePoint(next);
            if (j == 0) {
                j = 1;
            }
        } else {
            ++j;
        }
    }
}

} // namespace

NStepBevel::NStepBevel(const char* name, NSetupGroup* parent) : NBevel(name, parent)
{
    const struct {
        NUIDoubleParam* height;
        const char* name;
    } heights[] = {{&HeightTop, "HeightTop"},         {&HeightBottom, "HeightBottom"},
                   {&HeightLeft, "HeightLeft"},       {&HeightRight, "HeightRight"},
                   {&HeightTopLeft, "HeightTopLeft"}, {&HeightBotLeft, "HeightBotLeft"},
                   {&HeightTopRight, "HeightTopRight"}, {&HeightBotRight, "HeightBotRight"},
                   {&HeightAll, "HeightAll"}};
    for (const auto& height : heights) {
        height.height->Init(0.0, MIN_HEIGHT, MAX_HEIGHT, height.name);
    }
    LensSideReference.Init(SIDE_REAR, SIDE_FRONT, SIDE_REAR, "LensSideReference");
    mHeightChecks.SetLanguage(this);
    // The heights are observed only after this, so that setting them up does not run through
    // UpdateObserver.
    NBevel::Clear();
    ObserveHeights(true);
}

NStepBevel::~NStepBevel()
{
    ObserveHeights(false);
}

std::array<NUIDoubleParam*, 9> NStepBevel::ObservedHeights()
{
    return {&HeightTop,    &HeightTopLeft,  &HeightLeft,     &HeightBotLeft, &HeightBottom,
            &HeightBotRight, &HeightRight, &HeightTopRight, &HeightAll};
}

void NStepBevel::ObserveHeights(bool observe)
{
    for (NUIDoubleParam* height : ObservedHeights()) {
        if (observe) {
            height->AddObserver(this);
        } else {
            height->RemoveObserver(this);
        }
    }
}

// Stores without notifying; UpdateObserver announces the height later, once its companions are
// stored too.
void NStepBevel::SetHeight(NUIDoubleParam& height, double value)
{
    height.SetValue(value, false, OwnChangeHint(), false, false);
}

void NStepBevel::Average(NUIDoubleParam& corner, const NUIDoubleParam& first, const NUIDoubleParam& second)
{
    SetHeight(corner, (first.GetValue() + second.GetValue()) / 2.0);
}

// A side drives its two neighbouring corners, HeightAll drives the other eight heights, and a
// changed corner drives nothing. With top 4, left 2 and right 0, a change of the top gives corners
// of 3 and 2.
void NStepBevel::UpdateObserver(NObservable* source, void* hint)
{
    // The announcements below come back here, as the bevel observes these heights itself. Without
    // this return, setting HeightAll would start the averaging again for the sides.
    if (hint == OwnChangeHint()) {
        return;
    }
    std::vector<NUIDoubleParam*> recomputed;
    if (source == &HeightAll) {
        const double all = HeightAll.GetValue();
        recomputed = {&HeightTop,     &HeightBottom,   &HeightRight,   &HeightLeft,
                      &HeightTopLeft, &HeightTopRight, &HeightBotLeft, &HeightBotRight};
        for (NUIDoubleParam* height : recomputed) {
            SetHeight(*height, all);
        }
    } else if (source == &HeightTop) {
        Average(HeightTopLeft, HeightTop, HeightLeft);
        Average(HeightTopRight, HeightTop, HeightRight);
        recomputed = {&HeightTopLeft, &HeightTopRight};
    } else if (source == &HeightBottom) {
        Average(HeightBotLeft, HeightBottom, HeightLeft);
        Average(HeightBotRight, HeightBottom, HeightRight);
        recomputed = {&HeightBotLeft, &HeightBotRight};
    } else if (source == &HeightLeft) {
        Average(HeightTopLeft, HeightTop, HeightLeft);
        Average(HeightBotLeft, HeightBottom, HeightLeft);
        recomputed = {&HeightTopLeft, &HeightBotLeft};
    } else if (source == &HeightRight) {
        Average(HeightTopRight, HeightTop, HeightRight);
        Average(HeightBotRight, HeightBottom, HeightRight);
        recomputed = {&HeightTopRight, &HeightBotRight};
    } else if (source == &Type) {
        NBevel::UpdateObserver(source, hint);
    }
    // Told only after all are stored, so that an observer reading several heights does not meet a
    // mix of old and new ones.
    for (NUIDoubleParam* height : recomputed) {
        height->NotifyObservers(height, OwnChangeHint());
    }
    mChanged = true;
    NotifyObservers();
}

// Rebuilds the checks of the four sides, or leaves them out with noChecks, and resets the values
// only with clearValues. Links and observation stay off meanwhile, so the notifications of the
// cleared heights do not reach UpdateObserver. At the end the links of all parameters with a twin
// are switched on, whatever their state was before.
void NStepBevel::Clear(bool noChecks, bool clearValues)
{
    DisableLinks();
    ObserveHeights(false);
    mHeightChecks.Clear();
    if (!noChecks) {
        for (const NUIDoubleParam* side : {&HeightTop, &HeightBottom, &HeightLeft, &HeightRight}) {
            mHeightChecks.AddCheck(side, SHELF_CHECK_FLAGS, "ERR_INVALID_SHELF_WIDTH");
        }
    }
    if (clearValues) {
        NBevel::Clear();
        for (NUIDoubleParam* height : {&HeightTop, &HeightBottom, &HeightLeft, &HeightRight, &HeightTopLeft,
                                       &HeightBotLeft, &HeightTopRight, &HeightBotRight, &HeightAll}) {
            ClearAndSetEmpty(height);
        }
    }
    ObserveHeights(true);
    SwitchLinks(true);
}

void NStepBevel::ClearAndSetEmpty(NUIDoubleParam* height)
{
    {
        // Value and flags in one step for the pages that read them meanwhile.
        const auto hold = height->LockState();
        height->mValue = 0.0;
        height->mSet = true;
        height->mEmpty = true;
        // Zero must lie within the limits to be valid; it does for the range of -10 to 6.5 set in
        // the constructor.
        height->mValid = !height->mInvalidWhenCleared && height->mMin <= 0.0 && height->mMax >= 0.0;
        height->mChanged = true;
        height->mHint = static_cast<NObservable*>(this);
    }
    // Sent after the block has released the state lock, so observers do not run while it is held.
    height->NotifyObservers(height, height->mHint);
}

std::array<NParam*, 12> NStepBevel::LinkedParams()
{
    return {&HeightTop,      &HeightBottom,   &HeightLeft, &HeightRight, &HeightTopLeft, &HeightBotLeft,
            &HeightTopRight, &HeightBotRight, &HeightAll,  &Type,        &Modifier,      &Curve};
}

void NStepBevel::DisableLinks()
{
    SwitchLinks(false);
}

void NStepBevel::SwitchLinks(bool enable)
{
    for (NParam* param : LinkedParams()) {
        // A parameter without a twin has nothing to follow: its flag stays cleared.
        if (enable && param->mLink == nullptr) {
            continue;
        }
        param->EnableLink(enable, false);
    }
}

// Asks for validity, not for a number other than 0: a single valid height of 0 is enough.
bool NStepBevel::HasHeight() const
{
    for (const NUIDoubleParam* height : {&HeightAll, &HeightTop, &HeightBottom, &HeightTopLeft, &HeightTopRight,
                                         &HeightLeft, &HeightRight, &HeightBotLeft, &HeightBotRight}) {
        if (height->IsValid()) {
            return true;
        }
    }
    return false;
}

void NStepBevel::SetShapes(NShape* edgeShape, NShape* shelfShape)
{
    mEdgeShape = edgeShape;
    mShelfShape = shelfShape;
}

// Without both outlines, without edge points or with another side than the rear as reference, it
// returns and leaves the shelf as it was. A single edge point empties the shelf before the
// exception is thrown. The edge itself is only read.
void NStepBevel::CreateStepBevelFromEdge(double /*frameToBlockX*/, double /*centreOffsetY*/)
{
    if (mEdgeShape == nullptr || mShelfShape == nullptr) {
        return;
    }
    NShape& edge = *mEdgeShape;
    NShape& shelf = *mShelfShape;
    if (edge.GetNumPoints() < 1 || LensSideReference.GetValue() != SIDE_REAR) {
        return;
    }
    if (edge.GetNumPoints() == 1) {
        // One point has no neighbours to give the outline a direction.
        shelf.UpdateFromFrame();
        shelf.ClearPoints();
        throw NUtils::NWException(&edge, "ERR_SHAPE_POINT_OUT_OF_RANGE");
    }

    NShape working(edge.GetGroup().GetName().c_str(), nullptr);
    working.SetSide(edge.GetSide());
    Resample(edge, working);
    working.NormalizePoints();

    shelf.UpdateFromFrame();
    shelf.ClearPoints();

    // The ninth entry repeats the right height at a full turn, so the last sector leads back to
    // the first without a jump.
    const double angles[9] = {0.0, PI / 4, PI / 2, 3 * PI / 4, PI, 5 * PI / 4, 3 * PI / 2, 7 * PI / 4, TWO_PI};
    const double heights[9] = {HeightRight.GetValue(),   HeightTopRight.GetValue(), HeightTop.GetValue(),
                               HeightTopLeft.GetValue(), HeightLeft.GetValue(),     HeightBotLeft.GetValue(),
                               HeightBottom.GetValue(),  HeightBotRight.GetValue(), HeightRight.GetValue()};
    const int n = working.GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const NShapePoint& point = working[i];
        const double angle = Reduced(point.A.GetValue());
        int sector = 0;
        // The upper end is included because Reduced can give exactly 2 pi: adding a turn to a tiny
        // negative angle such as -1e-20 rounds to it.
        if (angle >= angles[7] && angle <= TWO_PI) {
            sector = 7;
        } else {
            for (int k = 0; k < 7; ++k) {
                if (angles[k] <= angle && angle < angles[k + 1]) {
                    sector = k;
                    break;
                }
            }
        }
        // Taken as an angular distance because the last sector ends at 2 pi, which reduces to 0.
        // Halfway between a right height of 2 and a top right height of 4, at pi/8, the result is
        // 3.
        const double span = AngularDistance(angles[sector + 1], angles[sector]);
        double height = heights[sector];
        if (span >= 1e-6) {
            height += (heights[sector + 1] - heights[sector]) * AngularDistance(angle, angles[sector]) / span;
        }
        const Coordinates here = PlaceOf(point);
        const Coordinates previous = PlaceOf(working[(i + n - 1) % n]);
        const Coordinates next = PlaceOf(working[(i + 1) % n]);
        const double alpha = std::atan2(previous.y - here.y, previous.x - here.x);
        const double beta = std::atan2(next.y - here.y, next.x - here.x);
        // Halves the angle between the directions to both neighbours; on an anticlockwise outline
        // this points away from the lens, and the second form corrects the half turn where the
        // angles wrap. At (20, 0) with neighbours (20, -1) and (20, 1) it is 0, so a height of 2
        // puts the shelf at (18, 0): positive heights go inwards.
        const double outwards = alpha < beta ? alpha + (beta - alpha) / 2.0 : (alpha + beta) / 2.0 - PI;
        shelf.InsertPoint(NShape::APPEND, here.x - height * std::cos(outwards), here.y - height * std::sin(outwards),
                          0.0);
    }

    // Has to precede CollapseLoops, which relies on a start outside the loops; the points it
    // stacks on one place are then thinned out by RemoveNearDuplicates.
    const int start = StartBehindLoops(PlacesOf(shelf));
    if (start != 0) {
        shelf.RotateStartTo(start);
    }
    CollapseLoops(shelf);
    RemoveNearDuplicates(shelf);
    shelf.NormalizePoints();
    // Stored outlines are read back by point name: the names must follow the new order.
    shelf.UpdateNumPoints(true);
    shelf.Recalculate(false);
    shelf.SetDerivedCurrent(true);
}

} // namespace NJob
