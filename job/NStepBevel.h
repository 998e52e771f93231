#pragma once

#include "job/NBevel.h"
#include "job/NJobValidCheck.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "utils/NObservable.h"

#include <array>
#include <cstdint>

namespace NJob {

class NShape;

// The shelf of one lens: its position across the edge (the bevel base, group
// "ShelfPostion"), nine shelf heights around the lens and the lens side they refer to.
// Setting a side height recomputes its two corners; setting "HeightAll" sets all eight.
// The heights are reached through this object, not through a group.
class NStepBevel : public NBevel, public NObservable {
public:
    // Every change the step bevel makes to its own heights carries this hint, and a
    // notification that carries it is ignored: that ends the chain of reactions.
    static constexpr intptr_t OWN_CHANGE = 45;
    static void* OwnChangeHint() { return reinterpret_cast<void*>(OWN_CHANGE); }
    static constexpr int SIDE_FRONT = 'F';
    static constexpr int SIDE_REAR = 'R';

    NStepBevel(const char* name, NSetupGroup* parent);
    ~NStepBevel() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    using NBevel::Clear;
    // Links off, checks rebuilt (the four side heights, unless noChecks), with
    // clearValues the bevel base cleared and every height emptied, links back on where a
    // twin exists. The corners are not recomputed meanwhile.
    void Clear(bool noChecks, bool clearValues);
    // Value 0, set and empty; every observer of the height told at once.
    void ClearAndSetEmpty(NUIDoubleParam* height);
    void DisableLinks();
    bool HasHeight() const;

    // The lens's outlines the shelf is derived from and into; not owned.
    void SetShapes(NShape* edgeShape, NShape* shelfShape);
    NShape* GetEdgeShape() const { return mEdgeShape; }
    NShape* GetShelfShape() const { return mShelfShape; }

    // Rebuilds the shelf outline from the edge outline: resampled to 0.75 mm, moved
    // inwards by the heights interpolated around the lens, freed of loops and of points
    // closer than 0.05 mm. The two offsets of the lens are not part of the derivation.
    // Nothing happens without an edge outline or for a front-side reference; an edge of
    // one point empties the shelf and throws "ERR_SHAPE_POINT_OUT_OF_RANGE".
    void CreateStepBevelFromEdge(double frameToBlockX, double centreOffsetY);

    const NJobValidCheck& GetHeightChecks() const { return mHeightChecks; }

    NUIDoubleParam HeightTop;
    NUIDoubleParam HeightBottom;
    NUIDoubleParam HeightLeft;
    NUIDoubleParam HeightRight;
    NUIDoubleParam HeightTopLeft;
    NUIDoubleParam HeightBotLeft;
    NUIDoubleParam HeightTopRight;
    NUIDoubleParam HeightBotRight;
    NUIDoubleParam HeightAll;
    NUIIntParam LensSideReference;

private:
    // The heights in the order the step bevel observes them.
    std::array<NUIDoubleParam*, 9> ObservedHeights();
    void ObserveHeights(bool observe);
    void SetHeight(NUIDoubleParam& height, double value);
    void Average(NUIDoubleParam& corner, const NUIDoubleParam& first, const NUIDoubleParam& second);
    // The heights, then the bevel base's Type, Modifier and Curve.
    std::array<NParam*, 12> LinkedParams();
    // Off: on every parameter and its twin. On: only where a twin exists.
    void SwitchLinks(bool enable);

    NJobValidCheck mHeightChecks;
    NShape* mEdgeShape = nullptr;
    NShape* mShelfShape = nullptr;
};

} // namespace NJob
