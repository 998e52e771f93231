#pragma once

#include "dcs/NDcsRecordNonChiral.h"

class NBoolParam;
class NDcsPacket;

namespace NJob {
class NShape;
}

// The trace header ("TRCFMT" for the edge trace, "SHLFFMT" and "_SHLFFMT" for shelf
// traces): format, number of points, spacing (E even, U uneven, C changing
// direction), side and "F", followed by the radius records and, for uneven spacing,
// the angle records.
class NDcsRecordTRCFMT : public NDcsRecordNonChiral {
public:
    enum NTraceFormat {
        TRACE_TEXT = 1,
        TRACE_ABSOLUTE = 2,
        TRACE_DIFFERENTIAL = 3,
        TRACE_PACKED = 4,
    };
    // A peer's point count becomes that many points of an outline: a header above
    // this is refused. It is what a 9600-byte trace record holds in absolute words,
    // far beyond any traced outline.
    static constexpr int MAX_TRACE_POINTS = 4800;

    explicit NDcsRecordTRCFMT(const std::string& line);
    ~NDcsRecordTRCFMT() override = default;

    // R and A, S and SA, _S and _SA by the record's label; another label leaves both.
    void GetRadiusAndAngleLabels(std::string* radiusLabel, std::string* angleLabel) const;
    // Appends the header and the data records of one outline (side "R" or "L").
    void FormatShapeData(NDcsPacket* packet, const NJob::NShape* shape, const char* side, int format) const;
    // Reads every trace of the label into the two outlines (either may be null), sets
    // each given flag when its outline received points, and gives an outline that
    // received none the mirror image of the other. A header with a point count
    // outside 0 to MAX_TRACE_POINTS throws ERR_TRACE_POINT_COUNT.
    void Parse(NDcsPacket* packet, void* rightShape, void* leftShape, NBoolParam* rightReceived,
               NBoolParam* leftReceived);

    // E for an outline whose point i lies at i * 360 / count degrees (a reader rebuilds
    // such angles); otherwise C when the steps change direction, else U.
    static std::string SpacingLetter(const NJob::NShape* shape);

private:
    // Reads the trace of the header at index and returns the index of the first
    // record after its data records.
    size_t ParseTrace(const NDcsPacket& packet, size_t index, const std::string& radiusLabel,
                      const std::string& angleLabel);

    NJob::NShape* mRightShape = nullptr;
    NJob::NShape* mLeftShape = nullptr;
    bool mRightSeen = false;
    bool mLeftSeen = false;
    // The side of the header being read: 'N' none, 'R' or 'L'.
    char mSide = 'N';
    const NDcsRecord* mCurrentRecord = nullptr;
};
