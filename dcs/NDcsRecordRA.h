#pragma once

#include "dcs/NDcsRecordNonChiral.h"

namespace NJob {
class NShape;
}

// The trace-data records: radii (labels R, S, _S) in hundredths of a millimetre and
// angles (A, SA, _SA) in hundredths of a degree. In the text format a record holds
// integers separated by ";"; in the encoded formats 2 to 4 one record holds the whole
// outline as one run of escaped bytes.
class NDcsRecordRA : public NDcsRecordNonChiral {
public:
    explicit NDcsRecordRA(const std::string& line) : NDcsRecordNonChiral(line) {}
    // Text format: the values of points first to first + count - 1.
    NDcsRecordRA(const std::string& label, unsigned count, unsigned first, const NJob::NShape* shape);
    // Encoded format 2, 3 or 4: all points of the shape; another format throws the
    // codec's ERR_TRACE_FORMAT.
    NDcsRecordRA(const std::string& label, const NJob::NShape* shape, int traceFormat);
    ~NDcsRecordRA() override = default;

    // Reads this record (with the given label) into the shape from point index on and
    // returns the index after the last point written; an encoded record fills the
    // shape from its first point and returns index unchanged. Text values stop at the
    // first absent one; a value beyond the shape throws the shape's
    // ERR_SHAPE_POINT_OUT_OF_RANGE.
    unsigned Parse(const std::string& label, unsigned index, NJob::NShape* shape, unsigned traceFormat) const;
    // The encoded value decoded into the first NumPoints points.
    void ParseBinaryTrace(const std::string& label, unsigned index, NJob::NShape* shape, unsigned traceFormat) const;

    // The record reading of any record of a packet (which the decoder builds as plain
    // records).
    static unsigned Parse(const NDcsRecord& record, const std::string& label, unsigned index, NJob::NShape* shape,
                          unsigned traceFormat);

    static bool IsRadiusLabel(const std::string& label);
    static bool IsAngleLabel(const std::string& label);
    // x * 100 + 0.5 as one fused multiply-add, truncated: the nearest hundredth for
    // the non-negative values of a trace.
    static int Scale(double value);
};
