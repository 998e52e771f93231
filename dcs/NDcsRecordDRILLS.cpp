/*
 * Converts side drill features to records of ten values and back. When writing, the index pairs
 * from FindMatchingSegments come first, and the Process methods use them to separate features
 * shared by both eyes from those of one eye. Parse rebuilds a feature from a record, inserts it
 * into the target and gives the mirror drill, if there is one, a flipped copy. The order of the
 * AddValue calls in the constructor is the index order that Parse relies on.
 */
#include "dcs/NDcsRecordDRILLS.h"

#include "dcs/DCS2STR.h"
#include "job/NSideDrill.h"
#include "job/NSideDrillFeature.h"

#include <cmath>
#include <cstdio>

namespace {

using NJob::NSideDrillFeature;

int CountOf(const NJob::NSideDrill& drill)
{
    return drill.NumFeatures.GetValue();
}

int IdOf(const NListParam& list)
{
    return list.GetItemCount() > 0 ? list.GetId() : 0;
}

// Writes six decimals, so 2.5 becomes "2.500000". The buffer limits the text to 63 characters.
std::string Fixed(const NDoubleParam& param)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", param.mValue);
    return text;
}

// The start, end and rotational angles may differ by less than 0.00001. The distances, diameter,
// depth and lateral angle have to be exactly equal.
bool SameSideDrill(const NSideDrillFeature& a, const NSideDrillFeature& b)
{
    return IdOf(a.Type) == IdOf(b.Type) && a.StartDistance.GetValue() == b.StartDistance.GetValue() &&
           a.EndDistance.GetValue() == b.EndDistance.GetValue() && a.Diameter.GetValue() == b.Diameter.GetValue() &&
           a.Depth.GetValue() == b.Depth.GetValue() && a.LateralAngle.mValue == b.LateralAngle.mValue &&
           std::fabs(a.StartAngle.GetValue() - b.StartAngle.GetValue()) < 0.00001 &&
           std::fabs(a.EndAngle.GetValue() - b.EndAngle.GetValue()) < 0.00001 &&
           std::fabs(a.RotationalAngle.GetValue() - b.RotationalAngle.GetValue()) < 0.00001;
}

} // namespace

NDcsRecordDRILLS::NDcsRecordDRILLS(const std::string& label, const std::string& side, const NSideDrillFeature& feature)
    : NDcsRecordNonChiral(label)
{
    AddValue(side);
    // The type goes out as its numeric id, which Parse passes straight back to GoToID.
    AddValue(std::to_string(IdOf(feature.Type)));
    AddValue(DCS2STR<double>(feature.StartAngle.GetDegrees()));
    AddValue(Fixed(feature.StartDistance));
    AddValue(DCS2STR<double>(feature.EndAngle.GetDegrees()));
    AddValue(Fixed(feature.EndDistance));
    AddValue(Fixed(feature.Diameter));
    AddValue(Fixed(feature.Depth));
    AddValue(DCS2STR<double>(feature.LateralAngle.GetDegrees()));
    AddValue(DCS2STR<double>(feature.RotationalAngle.GetDegrees()));
    mRecordLine = ToString();
}

void NDcsRecordDRILLS::FindMatchingSegments(NIndexPairs* pairs, const NJob::NSideDrill* right,
                                            const NJob::NSideDrill* left)
{
    for (int i = 0; i < CountOf(*right); ++i) {
        const NSideDrillFeature rightFeature = (*right)[i];
        for (int j = 0; j < CountOf(*left); ++j) {
            NSideDrillFeature mirrored = (*left)[j];
            // The copy gets the right eye's outline before it is flipped, so that the flip and the
            // comparison both work with the outline of the eye it is compared in.
            mirrored.SetOutline(right->GetOutline());
            mirrored.FlipFeature();
            if (SameSideDrill(rightFeature, mirrored)) {
                // There is no early exit, so a right feature is paired with each left feature that
                // mirrors it.
                pairs->emplace_back(i, j);
            }
        }
    }
}

void NDcsRecordDRILLS::ProcessMatchingSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                               const NJob::NSideDrill* right) const
{
    NDcsEyePairing::AppendPaired<NDcsRecordDRILLS>(packet, mLabel.Get(), pairs, right);
}

void NDcsRecordDRILLS::ProcessRightSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                            const NJob::NSideDrill* right) const
{
    NDcsEyePairing::AppendUnpaired<NDcsRecordDRILLS>(packet, mLabel.Get(), pairs, right, true, CountOf);
}

void NDcsRecordDRILLS::ProcessLeftSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                           const NJob::NSideDrill* left) const
{
    NDcsEyePairing::AppendUnpaired<NDcsRecordDRILLS>(packet, mLabel.Get(), pairs, left, false, CountOf);
}

void NDcsRecordDRILLS::Parse(NJob::NSideDrill* target, NJob::NSideDrill* mirror) const
{
    // A record lacking one of the ten values is dropped before either drill changes. The side in
    // value 0 only has to be present; target and mirror decide where the feature goes.
    for (int i = 0; i < 10; ++i) {
        if (!HasValue(i)) {
            return;
        }
    }
    NSideDrillFeature feature("", nullptr);
    feature.Type.GoToID(NParam::TextToInt(GetValue(1)->Get()));
    // Angles are passed on as text and lengths as numbers, in line with the constructor, which
    // writes the angles in degrees and the lengths through Fixed.
    feature.StartAngle.SetValueAsString(GetValue(2)->Get(), false, nullptr, true);
    feature.StartDistance.SetValue(GetValue(3)->GetFloat());
    feature.EndAngle.SetValueAsString(GetValue(4)->Get(), false, nullptr, true);
    feature.EndDistance.SetValue(GetValue(5)->GetFloat());
    feature.Diameter.SetValue(GetValue(6)->GetFloat());
    feature.Depth.SetValue(GetValue(7)->GetFloat());
    feature.LateralAngle.SetValueAsString(GetValue(8)->Get(), false, nullptr, true);
    feature.RotationalAngle.SetValueAsString(GetValue(9)->Get(), false, nullptr, true);
    target->InsertFeature(feature);
    if (mirror != nullptr) {
        // The flip is made on a second copy, so the feature given to the target keeps its own
        // orientation.
        NSideDrillFeature flipped(feature);
        flipped.FlipFeature();
        mirror->InsertFeature(flipped);
    }
}
