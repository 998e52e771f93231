/*
 * Writes an outline as a header record followed by its radius and angle records, and reads such
 * groups back. Parse walks the packet from header to header; ParseTrace picks the side's shape,
 * sizes it, then consumes the radius run and the angle run directly behind the header, in that
 * order. The shapes and the seen flags are members shared by the two, and Parse resets them before
 * it starts. Once all headers are read, a side left without points may receive the mirror image of
 * the other.
 */
#include "dcs/NDcsRecordTRCFMT.h"

#include "dcs/DCS2STR.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsRecordRA.h"
#include "dcs/NDcsRecordTRCFMT_Language.h"
#include "dcs/NDcsTextTable.h"
#include "job/NShape.h"
#include "job/NShapePoint.h"
#include "params/NBoolParam.h"
#include "utils/NAngle.h"
#include "utils/NWException.h"

#include <algorithm>
#include <cmath>

void NDcsRecordTRCFMT_Language::DefineText()
{
    SetText("ERR_TRACE_POINT_COUNT", "A trace of %COUNT% points was received; a trace holds 0 to %MAX% points.");
}

namespace {

// Radii the tracer cannot have measured: no point, or beyond the stylus's reach.
constexpr double MAX_EDGE_RADIUS = 45.0;

void Mirror(const NJob::NShape& from, NJob::NShape* to)
{
    // The assignment overwrites the target's side along with its points, so the side is saved
    // first and put back after the flip.
    const char side = to->GetSide();
    *to = from;
    to->FlipPoints(NAngle(M_PI / 2.0));
    to->SetSide(side);
}

// The reader gives point i of a trace without angles the angle i * 360 / count, so
// only such a trace may leave them out. The outline's own even-spacing test also
// accepts angles that fall by equal steps, which a reader would turn around.
bool ReadsBackWithoutAngles(const NJob::NShape* shape)
{
    auto& points = *const_cast<NJob::NShape*>(shape);
    const int count = points.GetNumPoints();
    for (int i = 0; i < count; ++i) {
        // Reducing the difference to half a turn either way lets a first point just below 360
        // degrees match the expected 0. An empty outline skips the loop, so the division never
        // sees a zero count.
        double difference = std::fmod(points[i].A.GetValue() - i * 2.0 * M_PI / count, 2.0 * M_PI);
        if (difference > M_PI) {
            difference -= 2.0 * M_PI;
        } else if (difference < -M_PI) {
            difference += 2.0 * M_PI;
        }
        // The tolerance in radians is about 0.0006 degrees, finer than the hundredth of a degree a
        // record carries.
        if (std::fabs(difference) > 1e-5) {
            return false;
        }
    }
    return shape->IsEvenlySpaced();
}

int NumPoints(const NJob::NShape* shape)
{
    // A shape that was not given counts as empty.
    return shape == nullptr ? 0 : shape->NumPoints.GetValue();
}

} // namespace

NDcsRecordTRCFMT::NDcsRecordTRCFMT(const std::string& line) : NDcsRecordNonChiral(line)
{
}

void NDcsRecordTRCFMT::GetRadiusAndAngleLabels(std::string* radiusLabel, std::string* angleLabel) const
{
    const std::string& label = mLabel.Get();
    if (label == "TRCFMT") {
        *radiusLabel = "R";
        *angleLabel = "A";
    } else if (label == "SHLFFMT") {
        *radiusLabel = "S";
        *angleLabel = "SA";
    } else if (label == "_SHLFFMT") {
        *radiusLabel = "_S";
        *angleLabel = "_SA";
    }
}

std::string NDcsRecordTRCFMT::SpacingLetter(const NJob::NShape* shape)
{
    // This has to be the test that FormatShapeData uses to leave out the angles, so that "E" and
    // the missing angle records go together.
    if (ReadsBackWithoutAngles(shape)) {
        return "E";
    }
    const int count = shape->GetNumPoints();
    if (count == 0) {
        return "U";
    }
    auto& points = *const_cast<NJob::NShape*>(shape);
    int forward = 0;
    // Starting from the last point includes the closing step back to the first, making as many
    // steps as points.
    double previous = points[count - 1].A.GetDegrees();
    for (int i = 0; i < count; ++i) {
        const double angle = points[i].A.GetDegrees();
        double step = angle - previous;
        // A step over zero is taken the short way: from 350 to 10 degrees gives -340, corrected to
        // 20 and counted as forward.
        if (step > 180.0) {
            step -= 360.0;
        } else if (step < -180.0) {
            step += 360.0;
        }
        if (step >= 0.0) {
            ++forward;
        }
        previous = angle;
    }
    // "C" means the direction changes along the outline; turning one way throughout, forward or
    // backward, gives "U". Angles of 0, 100, 90 and 270 degrees make steps of 90, 100, -10 and
    // 180, so three of four go forward and the result is "C".
    return forward != 0 && forward != count ? "C" : "U";
}

void NDcsRecordTRCFMT::FormatShapeData(NDcsPacket* packet, const NJob::NShape* shape, const char* side,
                                       int format) const
{
    std::string radiusLabel;
    std::string angleLabel;
    GetRadiusAndAngleLabels(&radiusLabel, &angleLabel);
    const int count = shape->NumPoints.GetValue();
    const bool even = ReadsBackWithoutAngles(shape);
    // An unsupported format falls back to text, and the header names the format really written.
    const int written = format >= TRACE_TEXT && format <= TRACE_PACKED ? format : TRACE_TEXT;
    // ParseTrace finds these values by position: format, point count, spacing letter, side and a
    // closing "F". It wants all five present before it sizes a shape.
    packet->addRecord(std::make_unique<NDcsRecordTRCFMT>(mLabel.Get() + "=" + DCS2STR<int>(written) + ";" +
                                                         DCS2STR<int>(count) + ";" + SpacingLetter(shape) + ";" + side +
                                                         ";F"));
    for (const std::string* label : {&radiusLabel, &angleLabel}) {
        // The angles come second in the list, so leaving the loop here drops nothing but them.
        if (label == &angleLabel && even) {
            break;
        }
        if (written != TRACE_TEXT) {
            packet->addRecord(std::make_unique<NDcsRecordRA>(*label, shape, written));
            continue;
        }
        // Text records hold at most ten values: 25 points make records of 10, 10 and 5.
        for (int first = 0; first < count; first += 10) {
            const int values = std::min(10, count - first);
            packet->addRecord(std::make_unique<NDcsRecordRA>(*label, static_cast<unsigned>(values),
                                                             static_cast<unsigned>(first), shape));
        }
    }
}

size_t NDcsRecordTRCFMT::ParseTrace(const NDcsPacket& packet, size_t index, const std::string& radiusLabel,
                                    const std::string& angleLabel)
{
    const NDcsRecord& header = *packet.GetRecord(index);
    mCurrentRecord = &header;
    mSide = 'N';
    // A missing or zero format announces no trace, so just the header is consumed and Parse skips
    // on to the next one.
    if (!header.HasValue(0) || header.GetValue(0)->GetInt() == 0) {
        return index + 1;
    }
    NJob::NShape* shape = nullptr;
    if (header.HasValue(3)) {
        const char side = header.GetValue(3)->GetChar();
        // Side B fills the right shape; the left one gets its mirror image at the end of Parse if
        // it is still empty.
        if (side == 'R' || side == 'B') {
            shape = mRightShape;
            mRightSeen = true;
            mSide = 'R';
        } else if (side == 'L') {
            shape = mLeftShape;
            mLeftSeen = true;
            mSide = 'L';
        }
    }
    if (shape != nullptr && header.HasValue(1) && header.HasValue(2) && header.HasValue(3) && header.HasValue(4)) {
        const int count = header.GetValue(1)->GetInt();
        // The count is checked before the shape changes, so a refused trace keeps the old outline.
        if (count < 0 || count > MAX_TRACE_POINTS) {
            NUtils::NWStringVar variables;
            variables.Set("COUNT", count);
            variables.Set("MAX", MAX_TRACE_POINTS);
            throw NUtils::NWException(
                NUtils::NWStringID(NDcsTextTable<NDcsRecordTRCFMT_Language>(), "ERR_TRACE_POINT_COUNT"), variables);
        }
        // AllocateStorage is given no size, so the count must be set before it, and both must
        // precede the data records.
        shape->NumPoints.SetValue(count);
        shape->AllocateStorage();
    }
    // A negative format turns into a large unsigned number, which the record reader refuses as an
    // unknown format.
    const auto format = static_cast<unsigned>(header.GetValue(0)->GetInt());

    size_t next = index + 1;
    unsigned point = 0;
    // The run is consumed even without a shape to fill, so the returned index still lies behind
    // it. The point index carries over from record to record.
    for (; next < packet.GetNumRecords() && packet.GetRecord(next)->GetLabel().Get() == radiusLabel; ++next) {
        if (shape != nullptr) {
            point = NDcsRecordRA::Parse(*packet.GetRecord(next), radiusLabel, point, shape, format);
        }
    }
    // This applies to the edge trace alone, since a radius of 0 is kept in the shelf traces, and
    // waits until all radii are in. Exactly 45 remains valid.
    if (shape != nullptr && radiusLabel == "R") {
        shape->InvalidateRadii([](double radius) { return radius == 0.0 || radius > MAX_EDGE_RADIUS; });
    }
    point = 0;
    bool anglesRead = false;
    for (; next < packet.GetNumRecords() && packet.GetRecord(next)->GetLabel().Get() == angleLabel; ++next) {
        if (shape != nullptr) {
            const NDcsRecord& record = *packet.GetRecord(next);
            // A text record without a first value brings no angles, so a trace with such records
            // alone is still spaced evenly below.
            anglesRead = anglesRead || format != TRACE_TEXT || record.HasValue(0);
            point = NDcsRecordRA::Parse(record, angleLabel, point, shape, format);
        }
    }
    if (shape != nullptr && !anglesRead) {
        shape->SpaceAnglesEvenly();
    }
    return next;
}

void NDcsRecordTRCFMT::Parse(NDcsPacket* packet, void* rightShape, void* leftShape, NBoolParam* rightReceived,
                             NBoolParam* leftReceived)
{
    std::string radiusLabel;
    std::string angleLabel;
    GetRadiusAndAngleLabels(&radiusLabel, &angleLabel);
    mRightShape = static_cast<NJob::NShape*>(rightShape);
    mLeftShape = static_cast<NJob::NShape*>(leftShape);
    mRightSeen = false;
    mLeftSeen = false;
    mSide = 'N';

    const std::string& label = mLabel.Get();
    size_t index = packet->IndexOf(packet->findRecord(label));
    while (index < packet->GetNumRecords()) {
        index = ParseTrace(*packet, index, radiusLabel, angleLabel);
        // Records that belong to no trace of this label are passed over up to the next header.
        while (index < packet->GetNumRecords() && packet->GetRecord(index)->GetLabel().Get() != label) {
            ++index;
        }
    }
    mCurrentRecord = nullptr;

    // The received flags are set before any mirroring, so a side filled just by the mirror image
    // does not raise its flag. They are not cleared here.
    if (rightReceived != nullptr && NumPoints(mRightShape) > 0) {
        rightReceived->SetValue(true);
    }
    if (leftReceived != nullptr && NumPoints(mLeftShape) > 0) {
        leftReceived->SetValue(true);
    }
    if (mRightShape == nullptr || mLeftShape == nullptr) {
        return;
    }
    // Mirroring needs a trace seen on one side and no points on the other, so an outline already
    // present is not overwritten.
    if (mRightSeen && NumPoints(mLeftShape) == 0) {
        Mirror(*mRightShape, mLeftShape);
    } else if (mLeftSeen && NumPoints(mRightShape) == 0) {
        Mirror(*mLeftShape, mRightShape);
    }
}
