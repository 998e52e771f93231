/*
 * Converts drill features to records of 17 values and back. On the way out, FindMatchingSegments
 * compares the two eyes on converted copies and yields index pairs, which the Process methods need
 * to write shared features once and the others per eye. On the way in, Parse fills one scratch
 * feature from the record, appends it to the target drill and, for both eyes, adds a flipped copy
 * to the other. The constructor and Parse depend on the same value positions, so they must change
 * together.
 */
#include "dcs/NDcsRecordDRILLE.h"

#include "dcs/DCS2STR.h"
#include "job/NDrill.h"
#include "job/NDrillFeature.h"
#include "job/NShape.h"

#include <cmath>

namespace {

using NJob::NDrillFeature;

int CountOf(const NJob::NDrill& drill)
{
    return drill.NumFeatures.GetValue();
}

// GetId is asked only of a list that has items; an empty one counts as 0, so two empty lists
// compare equal.
int IdOf(const NListParam& list)
{
    return list.GetItemCount() > 0 ? list.GetId() : 0;
}

bool HasPoints(const NJob::NShape* outline)
{
    return outline != nullptr && outline->GetNumPoints() > 0;
}

// The X positions may differ by less than 0.00001, while the other values compared must be exactly
// equal. The drill tag is among them, so two holes in the same place with different tags are not a
// pair.
bool SameFeature(const NDrillFeature& a, const NDrillFeature& b)
{
    return IdOf(a.Type) == IdOf(b.Type) && IdOf(a.CoordSystem) == IdOf(b.CoordSystem) && IdOf(a.Side) == IdOf(b.Side) &&
           std::fabs(a.StartX.GetValue() - b.StartX.GetValue()) < 0.00001 &&
           a.StartY.GetValue() == b.StartY.GetValue() && std::fabs(a.EndX.GetValue() - b.EndX.GetValue()) < 0.00001 &&
           a.EndY.GetValue() == b.EndY.GetValue() && a.Diameter.GetValue() == b.Diameter.GetValue() &&
           a.Depth.GetValue() == b.Depth.GetValue() && IdOf(a.AngleMode) == IdOf(b.AngleMode) &&
           a.Angle.GetDegrees() == b.Angle.GetDegrees() && IdOf(a.UIDepthType) == IdOf(b.UIDepthType) &&
           a.UIDepthEntry.GetValue() == b.UIDepthEntry.GetValue() && a.DrillTag.GetValue() == b.DrillTag.GetValue();
}

// Returns 0 past the end, which matches none of the letters tested in Parse, so a short or empty
// text falls through to the defaults there.
char FirstChar(const std::string& text, size_t index)
{
    return index < text.size() ? text[index] : 0;
}

} // namespace

std::string NDcsRecordDRILLE::ReferenceText(int coordSystem, int side)
{
    std::string text;
    switch (coordSystem) {
    // Returns at once, so a centre reference never gets a side letter. Box with nasal gives "BN",
    // and a temporal side without a system gives "T".
    case NDrillFeature::CENTER: return "C";
    case NDrillFeature::BOX: text = "B"; break;
    case NDrillFeature::EDGE: text = "E"; break;
    default: break;
    }
    if (side == NDrillFeature::NASAL) {
        text += "N";
    } else if (side == NDrillFeature::TEMPORAL) {
        text += "T";
    }
    return text;
}

NDcsRecordDRILLE::NDcsRecordDRILLE(const std::string& label, const std::string& side, const NDrillFeature& feature)
    : NDcsRecordNonChiral(label)
{
    AddValue(side);
    AddValue(ReferenceText(IdOf(feature.CoordSystem), IdOf(feature.Side)));
    AddValue(DCS2STR<double>(feature.StartX.GetValue()));
    AddValue(DCS2STR<double>(feature.StartY.GetValue()));
    AddValue(DCS2STR<double>(feature.Diameter.GetValue()));
    AddValue(DCS2STR<double>(feature.EndX.GetValue()));
    AddValue(DCS2STR<double>(feature.EndY.GetValue()));
    AddValue(DCS2STR<double>(feature.Depth.GetValue()));
    // A slot is written as 1 just like a hole; Parse tells them apart by comparing the start and
    // end positions.
    AddValue(IdOf(feature.Type) == NDrillFeature::RECT ? "2" : "1");
    switch (IdOf(feature.AngleMode)) {
    case NDrillFeature::FRONT: AddValue("F"); break;
    case NDrillFeature::ANGLE: AddValue("A"); break;
    default: AddValue("B"); break;
    }
    AddValue(DCS2STR<double>(feature.Angle.GetDegrees()));
    // These placeholders keep the drill tag at index 16, where Parse reads it.
    for (int i = 11; i < 16; ++i) {
        AddValue("");
    }
    AddValue(DCS2STR<int>(feature.DrillTag.GetValue()));
    mRecordLine = ToString();
}

void NDcsRecordDRILLE::FindMatchingSegments(NIndexPairs* pairs, const NJob::NDrill* right, const NJob::NDrill* left)
{
    for (int i = 0; i < CountOf(*right); ++i) {
        const NDrillFeature* rightFeature = right->GetFeature(i);
        if (!HasPoints(rightFeature->GetOutline()) || !HasPoints(right->GetOutline())) {
            continue;
        }
        // The conversion works on a copy, so the drill keeps the coordinates its feature was
        // entered in.
        NDrillFeature rightCentre(*rightFeature);
        rightCentre.ConvertToCenterCoords(NDrillFeature::CURRENT_SYSTEM);
        for (int j = 0; j < CountOf(*left); ++j) {
            NDrillFeature mirrored = (*left)[j];
            // Mirrored into the right eye, the left feature is measured on the right
            // eye's outline: nasal and temporal then mean the same on both.
            mirrored.SetOutline(right->GetOutline());
            // Centre X values are signed, so mirroring negates them: a left hole at X 10 becomes
            // one at -10. Box and edge references are relative to a side and keep their numbers.
            // The test must precede the conversion, while CoordSystem still tells how the feature
            // was entered.
            if (IdOf(mirrored.CoordSystem) == NDrillFeature::CENTER) {
                mirrored.StartX.SetValue(-mirrored.StartX.GetValue());
                mirrored.EndX.SetValue(-mirrored.EndX.GetValue());
            }
            mirrored.ConvertToCenterCoords(NDrillFeature::CURRENT_SYSTEM);
            if (SameFeature(rightCentre, mirrored)) {
                pairs->emplace_back(i, j);
            }
        }
    }
}

void NDcsRecordDRILLE::ProcessMatchingSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                               const NJob::NDrill* right) const
{
    NDcsEyePairing::AppendPaired<NDcsRecordDRILLE>(packet, mLabel.Get(), pairs, right);
}

void NDcsRecordDRILLE::ProcessRightSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                            const NJob::NDrill* right) const
{
    // The flag says whose features these are, true for the right eye and false for the left, and
    // CountOf supplies their number.
    NDcsEyePairing::AppendUnpaired<NDcsRecordDRILLE>(packet, mLabel.Get(), pairs, right, true, CountOf);
}

void NDcsRecordDRILLE::ProcessLeftSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NDrill* left) const
{
    NDcsEyePairing::AppendUnpaired<NDcsRecordDRILLE>(packet, mLabel.Get(), pairs, left, false, CountOf);
}

void NDcsRecordDRILLE::Parse(NJob::NDrill* target, NJob::NDrill* other, bool singleEye,
                             std::unique_ptr<NJob::NDrillFeature>& scratch)
{
    // Taken before the padding below, so it reflects what the record itself brought along.
    const bool complete = HasValue(0) && HasValue(1) && HasValue(2) && HasValue(3);
    // Guarantees that indexes up to 16 exist, so a shorter record can be read below without a
    // length check at each value.
    while (GetNumValues() < VALUE_COUNT) {
        AddValue(NDcsFieldValue::mUnknownData);
    }
    if (!complete) {
        return;
    }
    const auto number = [this](int i) { return GetValue(i)->GetFloat(); };
    if (scratch == nullptr) {
        scratch = std::make_unique<NDrillFeature>("", nullptr);
    }
    NDrillFeature& feature = *scratch;

    // An explicit rectangle wins over the positions. Otherwise start (5, 3) with end (5, 3) is a
    // hole and with end (9, 3) a slot, while a missing end coordinate also leads to a hole.
    if (GetValue(8)->GetInt() == 2) {
        feature.Type.GoToID(NDrillFeature::RECT);
    } else if (number(2) == number(5) && number(3) == number(6)) {
        feature.Type.GoToID(NDrillFeature::HOLE);
    } else if (HasValue(5) && HasValue(6)) {
        feature.Type.GoToID(NDrillFeature::SLOT);
    } else {
        feature.Type.GoToID(NDrillFeature::HOLE);
    }

    const std::string& reference = GetValue(1)->Get();
    int coordSystem = NDrillFeature::COORD_NONE;
    switch (FirstChar(reference, 0)) {
    case 'C': coordSystem = NDrillFeature::CENTER; break;
    case 'B': coordSystem = NDrillFeature::BOX; break;
    case 'E': coordSystem = NDrillFeature::EDGE; break;
    default: break;
    }
    feature.CoordSystem.GoToID(coordSystem);
    // A reference of a side letter alone ("N", "T") is a side without a coordinate
    // system, as the writer makes it.
    const char sideLetter = coordSystem == NDrillFeature::COORD_NONE && reference.size() == 1 ? FirstChar(reference, 0)
                                                                                              : FirstChar(reference, 1);
    feature.Side.GoToID(sideLetter == 'N'   ? NDrillFeature::NASAL
                        : sideLetter == 'T' ? NDrillFeature::TEMPORAL
                                            : NDrillFeature::SIDE_NONE);

    feature.StartX.SetValue(number(2));
    feature.StartY.SetValue(number(3));
    const bool centre = coordSystem == NDrillFeature::CENTER;
    // With a centre reference an end coordinate of 0 counts as not given and the start is used:
    // start X 12 and end X 0 give end X 12. With other references the 0 is kept.
    feature.EndX.SetValue(HasValue(5) && (!centre || number(5) != 0.0) ? number(5) : number(2));
    feature.EndY.SetValue(HasValue(6) && (!centre || number(6) != 0.0) ? number(6) : number(3));
    feature.Diameter.SetValue(HasValue(4) ? number(4) : 1.0);

    // The sign selects the depth type: 3 removes 3, -2 leaves 2 remaining, and 0 drills through.
    // Depth keeps the signed number, while the UI entry holds its size.
    const double depth = number(7);
    feature.Depth.SetValue(depth);
    if (depth == 0.0) {
        feature.UIDepthType.GoToID(NDrillFeature::THROUGH);
        feature.UIDepthEntry.SetValue(0.0);
    } else if (depth > 0.0) {
        feature.UIDepthType.GoToID(NDrillFeature::REMOVE);
        feature.UIDepthEntry.SetValue(depth);
    } else {
        feature.UIDepthType.GoToID(NDrillFeature::REMAIN);
        feature.UIDepthEntry.SetValue(-depth);
    }

    const char mode = FirstChar(GetValue(9)->Get(), 0);
    // A missing or unknown letter selects FRONT.
    feature.AngleMode.GoToID(mode == 'A'   ? NDrillFeature::ANGLE
                             : mode == 'B' ? NDrillFeature::BACK
                                           : NDrillFeature::FRONT);
    feature.Angle.SetDegrees(number(10));
    feature.DrillTag.SetValue(GetValue(16)->GetInt());

    // Set for each record because scratch is shared: otherwise a single-eye record could inherit
    // the link of the one before it.
    feature.Linked.SetValue(!singleEye);
    target->InsertFeature(static_cast<unsigned int>(target->GetNumFeatures()), feature, true);
    if (!singleEye && other != nullptr) {
        other->AddFlippedFeature(feature, true);
        // The drill's mirrored copy starts unlinked, as every copy of a feature does.
        other->GetFeature(other->GetNumFeatures() - 1)->Linked.SetValue(true);
    }
}
