/*
 * Moves radii and angles between an outline and trace records as whole hundredths. Two
 * constructors write, one a range of points as text and the other the whole outline as encoded
 * bytes. Both reading members hand over to the static Parse, which gathers a record's numbers and
 * passes them to the outline in one call. In the text format the returned index links one record
 * to the next, so records must be read in order.
 */
#include "dcs/NDcsRecordRA.h"

#include "dcs/DCS2STR.h"
#include "dcs/NDcsBinaryTrace.h"
#include "job/NShape.h"
#include "job/NShapePoint.h"
#include "utils/NLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The writers only read the points; the const operator[] of the outline would copy
// every point.
const NJob::NShapePoint& PointOf(const NJob::NShape* shape, int index)
{
    return (*const_cast<NJob::NShape*>(shape))[index];
}

int ScaledValue(const NJob::NShapePoint& point, bool angle)
{
    return NDcsRecordRA::Scale(angle ? point.A.GetDegrees() : point.R.GetValue());
}

// A value of the trace as the point stores it: radii in millimetres, angles in radians.
double PointNumber(bool angle, double hundredths)
{
    // A radius of 2534 becomes 25.34, and an angle of 9000 becomes 90 degrees, stored as half of
    // pi.
    return angle ? NAngle::FromDegrees(hundredths / 100.0).GetRadians() : hundredths / 100.0;
}

} // namespace

bool NDcsRecordRA::IsRadiusLabel(const std::string& label)
{
    return label == "R" || label == "S" || label == "_S";
}

bool NDcsRecordRA::IsAngleLabel(const std::string& label)
{
    return label == "A" || label == "SA" || label == "_SA";
}

int NDcsRecordRA::Scale(double value)
{
    // 25.346 gives 2535.1 and is cut to 2535; 25.344 gives 2534.9 and is cut to 2534.
    const double scaled = std::fma(value, 100.0, 0.5);
    // Converting a value outside the int range is undefined, so it yields 0. The negated
    // comparisons catch NaN too, which fails every ordered comparison.
    if (!(scaled > std::numeric_limits<int>::min()) || !(scaled < std::numeric_limits<int>::max())) {
        return 0;
    }
    return static_cast<int>(scaled);
}

NDcsRecordRA::NDcsRecordRA(const std::string& label, unsigned count, unsigned first, const NJob::NShape* shape)
    : NDcsRecordNonChiral(label)
{
    // The first test subtracts so that it cannot wrap itself, as first + count could. The second
    // keeps every index within int, which PointOf takes. A refused range leaves a record without
    // values.
    const bool overflows = first > std::numeric_limits<unsigned>::max() - count ||
                           first + count > static_cast<unsigned>(std::numeric_limits<int>::max());
    if (IsTraceDataLabel(mLabel.Get()) && count > 0 && !overflows) {
        const bool angle = IsAngleLabel(mLabel.Get());
        for (unsigned i = first; i < first + count; ++i) {
            AddValue(DCS2STR<int>(ScaledValue(PointOf(shape, static_cast<int>(i)), angle)));
        }
    }
    mRecordLine = ToString();
}

NDcsRecordRA::NDcsRecordRA(const std::string& label, const NJob::NShape* shape, int traceFormat)
    : NDcsRecordNonChiral(label)
{
    if (IsTraceDataLabel(mLabel.Get())) {
        const bool angle = IsAngleLabel(mLabel.Get());
        // An angle of 350 degrees scales to 35000 and is held here as -30536. The reader takes the
        // same bits as unsigned and gets 35000 again.
        std::vector<short> values;
        values.reserve(static_cast<size_t>(shape->GetNumPoints()));
        for (int i = 0; i < shape->GetNumPoints(); ++i) {
            // The low 16 bits travel: angles from 327.68 degrees on as their unsigned
            // pattern.
            values.push_back(static_cast<short>(static_cast<uint16_t>(ScaledValue(PointOf(shape, i), angle))));
        }
        NDcsBinaryTrace codec;
        std::string bytes = codec.ConvertToBinaryData(values, traceFormat);
        if (GetConsoleEcho()) {
            Echo((angle ? "A=" : "R=") + NLog::GetCStyleSafeString(bytes));
        }
        // The bytes are moved away here, so the echo above has to come first.
        SetEncodedValue(std::move(bytes));
    }
    mRecordLine = ToString();
}

unsigned NDcsRecordRA::Parse(const std::string& label, unsigned index, NJob::NShape* shape, unsigned traceFormat) const
{
    return Parse(*this, label, index, shape, traceFormat);
}

void NDcsRecordRA::ParseBinaryTrace(const std::string& label, unsigned index, NJob::NShape* shape,
                                    unsigned traceFormat) const
{
    // The returned index is dropped: encoded data leaves it unchanged.
    Parse(*this, label, index, shape, traceFormat);
}

unsigned NDcsRecordRA::Parse(const NDcsRecord& record, const std::string& label, unsigned index, NJob::NShape* shape,
                             unsigned traceFormat)
{
    const bool angle = IsAngleLabel(label);
    // Format 1 is text. Every other number enters this branch, where those outside 2 to 4 are
    // refused before the outline is touched.
    if (traceFormat != 1) {
        // Never more values than the outline holds points to take them.
        const int count = std::min(shape->NumPoints.GetValue(), shape->GetNumPoints());
        NDcsBinaryTrace codec;
        if (traceFormat < 2 || traceFormat > 4) {
            throw NUtils::NWException(&codec, "ERR_TRACE_FORMAT");
        }
        // The value as it came, separators and blanks included: they are data here.
        const std::vector<uint16_t> values =
            codec.ConvertFromBinaryData(record.GetValueText(), static_cast<int>(traceFormat), count);
        std::vector<double> numbers;
        // A negative count turned into size_t would ask for an enormous reservation, hence the
        // floor of zero.
        numbers.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            numbers.push_back(PointNumber(angle, values[static_cast<size_t>(i)]));
        }
        // An encoded record covers the outline from point 0, whatever index the caller passed.
        shape->SetPolarValues(angle, 0, numbers);
        return index;
    }
    if (!IsTraceDataLabel(label)) {
        return index;
    }
    std::vector<double> numbers;
    for (int i = 0; i < record.GetNumValues() && record.HasValue(i); ++i) {
        numbers.push_back(PointNumber(angle, record.GetValue(i)->GetInt()));
    }
    // An index past the int range names no point: the outline refuses it as out of range.
    const int first = index > static_cast<unsigned>(std::numeric_limits<int>::max()) ? -1 : static_cast<int>(index);
    shape->SetPolarValues(angle, first, numbers);
    // Ten values read at index 10 return 20, where the next record continues.
    return index + static_cast<unsigned>(numbers.size());
}
