#pragma once

#include <map>
#include <string>
#include <vector>

class NBoolParam;
class NDcsFieldValue;
class NDcsInterpreter;
class NDcsPacket;
class NDcsRecord;
class NParam;
class NStringParam;

namespace NJob {
class NTray;
}

// The DCS labels the system understands and how each maps onto the job: the label
// table with a parse kind per label, and the reading (packet to job) and writing
// (job to packet) of one label at a time. Every packet is its own parser; the store
// step builds one with the trace format of its link.
//
// A value that is empty or "?" counts as absent: reading marks the target empty
// instead of setting it. Unknown labels are ignored in both directions.
class NDcsParser {
public:
    // Parse kinds 0 to 9 are plain parameters: 0, 2 and 7 one value for both eyes
    // (7 free text), 1, 3, 5 and 8 right;left, 4, 6 and 9 right;left where one value
    // serves both. The kinds from 10 go through job objects.
    enum NParseKind : unsigned {
        KIND_TEXT = 7,
        KIND_EDGE_ANGLE_TYPE = 10,
        KIND_POSITION = 11,
        KIND_LENS_TYPE = 12,
        KIND_BEVEL_SEGMENTS = 13,
        KIND_DRILLS = 14,
        KIND_SIDE_DRILLS = 15,
        KIND_EDGE_ANGLE_SEGMENTS = 16,
        KIND_TRACE = 17,
        KIND_INDEX = 18,
        KIND_STATUS = 19,
        KIND_SHELF_HEIGHT = 20,
    };

    NDcsParser(NDcsPacket* packet, int traceFormat);
    virtual ~NDcsParser() = default;
    NDcsParser(const NDcsParser&) = delete;
    NDcsParser& operator=(const NDcsParser&) = delete;

    // The labels the tracer defines in its answer to an initialisation request.
    static std::vector<std::string> TracerDefRecords();
    // The label table (upper-case labels, compared exactly), the same for every
    // parser: it never changes.
    static const std::map<std::string, unsigned>& LabelTable();

    // Reading a parameter label into the right and left target (either may be null),
    // falling back to the alternative label when the packet lacks the label.
    void Parse(const std::string& label, NParam* right, NParam* left, const std::string& alternative) const;
    // Reading an object label (edge angles, edge styles, drills, side drills, shapes,
    // step bevels, by kind) with the flags that traces and shelf heights set.
    void Parse(const std::string& label, void* right, void* left, NBoolParam* rightFlag, NBoolParam* leftFlag) const;
    // Writing a parameter label from the right and left source (the left may be null).
    void Parse(const std::string& label, const NParam* right, const NParam* left);
    // Writing an object label.
    void Parse(const std::string& label, const void* right, const void* left);

    // The job written into the packet as records (the flag is not consulted).
    void Parse(const NJob::NTray& tray, bool unused);
    // The packet's records read into the job.
    void Parse(NJob::NTray* tray, NDcsInterpreter* unused = nullptr) const;

    // Takes / \ : * ? " < > | out of the text, which names a folder of the frame
    // database.
    void RemoveSpecialCharacters(NStringParam* param) const;

    int GetTraceFormat() const { return mTraceFormat; }
    void SetTraceFormat(int format) { mTraceFormat = format; }

    // The empty flag raised (and the valid flag lowered for a parameter that is
    // invalid when empty) without telling anybody.
    static void MarkEmpty(NParam* param);
    // The present value of a side (0 right, 1 left) of a right;left record, null when
    // it is absent; with singleServesBoth a record of one value gives it to both.
    static const NDcsFieldValue* SideValue(const NDcsRecord& record, int side, bool singleServesBoth);

protected:
    // The kind of a label, false when the table lacks it.
    bool FindKind(const std::string& label, unsigned* kind) const;

    const std::map<std::string, unsigned>& mLabelKinds;
    NDcsPacket* mPacket;
    int mTraceFormat;

private:
    void ReadSpecial(unsigned kind, const std::string& label, const NDcsRecord& record, NParam* right,
                     NParam* left) const;
    void WriteSpecial(unsigned kind, const std::string& label, const NParam* right, const NParam* left);
};
