/*
 * Moves job values between typed parameters and the records of a packet, in both directions. A
 * label is normalised and looked up in one table, and the kind found there decides how its records
 * are read or written. The Parse overloads with non-const pointers read from the packet and those
 * with const pointers append to it, so constness picks the direction. Simple values go through the
 * NParam overloads; drills, bevels and shapes come as void pointers, whose real type must be the
 * one that the label's kind casts to. Whole trays are handed to NDcsJobReader and NDcsJobWriter.
 */
#include "dcs/NDcsParser.h"

#include "dcs/NDcsJobReader.h"
#include "dcs/NDcsJobWriter.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsRecordBEVA.h"
#include "dcs/NDcsRecordBEVEL.h"
#include "dcs/NDcsRecordBEVP.h"
#include "dcs/NDcsRecordDRILLE.h"
#include "dcs/NDcsRecordDRILLS.h"
#include "dcs/NDcsRecordINDEX.h"
#include "dcs/NDcsRecordLBEVEL.h"
#include "dcs/NDcsRecordLTYPE.h"
#include "dcs/NDcsRecordSHLFH.h"
#include "dcs/NDcsRecordSTATUS.h"
#include "dcs/NDcsRecordTRCFMT.h"
#include "job/NDrill.h"
#include "job/NDrillFeature.h"
#include "job/NEdgeAngle.h"
#include "job/NEdgeStyle.h"
#include "job/NShape.h"
#include "job/NSideDrill.h"
#include "job/NStepBevel.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NListParam.h"
#include "params/NStringParam.h"

#include <memory>

namespace {

// Kinds whose record holds one value: reading gives it to both eyes, writing takes it from the
// right parameter.
bool IsSingleKind(unsigned kind)
{
    return kind == 0 || kind == 2 || kind == NDcsParser::KIND_TEXT;
}

// Kinds with a value for each eye, the right one at position 0 and the left one at 1.
bool IsPairKind(unsigned kind)
{
    return kind == 1 || kind == 3 || kind == 5 || kind == 8;
}

// Laid out like the pair kinds, except that a lone value also serves the left eye.
bool IsPairOrSingleKind(unsigned kind)
{
    return kind == 4 || kind == 6 || kind == 9;
}

// FindKind looks labels up in their normal form, so they have to stand here in that form. emplace
// keeps the first entry: a label listed under two kinds would stay with the earlier one.
std::map<std::string, unsigned> BuildLabelTable()
{
    const std::pair<unsigned, std::vector<const char*>> kinds[] = {
        {0, {"EYESIZ", "ETYP", "FTYP", "AR", "CPID", "POLAR", "GRADIENT", "POLISH"}},
        {1, {"LMATTYPE", "LMATID"}},
        {2, {"DBL"}},
        {3, {"GWIDTH", "GDEPTH", "HBOX",  "VBOX",   "CIRC",  "LIND",  "AX",   "PRVM", "PRVA", "CTHICK", "DIA",
             "CRIB",   "_BEVAM", "SHLFM", "_SHLFM", "SHLFC", "FPINB", "PINB", "IPD",  "NPD",  "OCHT",   "SEGHT"}},
        {4,
         {"FCRV", "_QTV_ROUGH_TOOL", "_QTV_FINISH_TOOL", "_QTV_GROOVE_TOOL", "_QTV_SHELF_TOOL", "_QTV_DRY_POLISH_TOOL",
          "_QTV_WET_POLISH_TOOL", "_QTV_DRILL_TOOL", "_QTV_FRONT_SB_TOOL", "_QTV_BACK_SB_TOOL"}},
        {5, {"FRNT",      "GBASE",     "GCROS",   "SPH",     "CYL",     "BEVM",    "BEVC",   "BSIZ",   "CSIZ",
             "_USERBSIZ", "_USERCSIZ", "BCOCIN",  "BCOCUP",  "FBOCIN",  "FBOCUP",  "FBERIN", "FBERUP", "FBSGIN",
             "FBSGUP",    "SGOCIN",    "SGOCUP",  "EROCIN",  "EROCUP",  "ERDRIN",  "ERDRUP", "ERNRIN", "ERNRUP",
             "ADD",       "ADD1",      "LDDRSPH", "LDDRCYL", "LDNRSPH", "LDNRCYL", "LDSPH",  "LDCYL",  "LDADD",
             "BCSGIN",    "BCSGUP",    "FCOCIN",  "FCOCUP",  "FBFCIN",  "FBFCUP"}},
        {7, {"JOB", "DO", "REM", "FMFR", "FRAM", "FUPC"}},
        {9, {"LMFR", "LNAM", "TINT"}},
        {10, {"_QTV_BEVA", "_QTV_GRVA"}},
        {11, {"BEVP", "SHLFP", "_SHLFP"}},
        {12, {"LTYPE", "LTYP"}},
        {13, {"_BEVEL"}},
        {14, {"DRILLE"}},
        {15, {"DRILLS"}},
        {16, {"_LBEVEL"}},
        {17, {"TRCFMT", "SHLFFMT", "_SHLFFMT"}},
        {18, {"TIND"}},
        {19, {"STATUS"}},
        {20, {"_SHLFH"}},
    };
    std::map<std::string, unsigned> table;
    for (const auto& [kind, labels] : kinds) {
        for (const char* label : labels) {
            table.emplace(label, kind);
        }
    }
    return table;
}

// A record of one eye ("R", "L") or of both ("B", the left eye taking the mirror
// image), read through its class.
template <typename Record, typename Items>
void ReadMirrored(const NDcsRecord& record, char side, void* right, void* left)
{
    const Record reader(record);
    // Nothing checks these casts: the caller's pointers must have the type that belongs to the
    // label's kind.
    auto* rightItems = static_cast<Items*>(right);
    auto* leftItems = static_cast<Items*>(left);
    // For a single eye the second argument is null, so no mirror image is asked for. Any other
    // side letter skips the record.
    switch (side) {
    case 'R': reader.Parse(rightItems, nullptr); break;
    case 'L': reader.Parse(leftItems, nullptr); break;
    case 'B': reader.Parse(rightItems, leftItems); break;
    default: break;
    }
}

// The pairs are found once and shared by the three passes, which handle the matches first, then
// the right eye, then the left. Changing the order of the calls would change the order of the
// records in the packet.
template <typename Record, typename Items>
void WritePaired(NDcsPacket* packet, const std::string& label, const void* right, const void* left)
{
    const auto* rightItems = static_cast<const Items*>(right);
    const auto* leftItems = static_cast<const Items*>(left);
    typename Record::NIndexPairs pairs;
    Record::FindMatchingSegments(&pairs, rightItems, leftItems);
    const Record writer(label);
    writer.ProcessMatchingSegments(pairs, packet, rightItems);
    writer.ProcessRightSegments(pairs, packet, rightItems);
    writer.ProcessLeftSegments(pairs, packet, leftItems);
}

} // namespace

// The packet is stored and not used here, because NDcsPacket passes itself while it is still being
// built.
NDcsParser::NDcsParser(NDcsPacket* packet, int traceFormat)
    : mLabelKinds(LabelTable()), mPacket(packet), mTraceFormat(traceFormat)
{
}

const std::map<std::string, unsigned>& NDcsParser::LabelTable()
{
    static const std::map<std::string, unsigned> table = BuildLabelTable();
    return table;
}

// FindKind knows these labels except TNORM and ZTILT, which have no entry in the label table.
std::vector<std::string> NDcsParser::TracerDefRecords()
{
    return {"JOB", "STATUS", "DO", "BSIZ", "CIRC", "CSIZ", "DBL", "FCRV", "FTYP", "HBOX", "TNORM", "VBOX", "ZTILT"};
}

// Leaves kind untouched when the label is unknown; the callers then return without reading or
// writing a value.
bool NDcsParser::FindKind(const std::string& label, unsigned* kind) const
{
    const auto entry = mLabelKinds.find(NDcsLabel::Normalise(label));
    if (entry == mLabelKinds.end()) {
        return false;
    }
    *kind = entry->second;
    return true;
}

void NDcsParser::MarkEmpty(NParam* param)
{
    // The pictures and pages read the flags together under the lock.
    const auto hold = param->LockState();
    // Only the flags change and the stored value stays. mValid is cleared just for parameters that
    // ask for it through mInvalidWhenCleared.
    param->mEmpty = true;
    if (param->mInvalidWhenCleared) {
        param->mValid = false;
    }
}

const NDcsFieldValue* NDcsParser::SideValue(const NDcsRecord& record, int side, bool singleServesBoth)
{
    if (record.HasValue(side)) {
        return record.GetValue(side);
    }
    // With the single value 5, side 1 gets 5 when a single value serves both, and null otherwise.
    // With two values of which the second is missing it gets null: the right eye's value is not
    // carried over.
    if (side == 1 && singleServesBoth && record.GetNumValues() == 1 && record.HasValue(0)) {
        return record.GetValue(0);
    }
    return nullptr;
}

void NDcsParser::Parse(const std::string& label, NParam* right, NParam* left, const std::string& alternative) const
{
    const NDcsRecord* record = mPacket->findRecord(label);
    if (record == nullptr && !alternative.empty()) {
        record = mPacket->findRecord(alternative);
    }
    if (record == nullptr) {
        // Without a record the parameters are cleared only when both are given; a lone one keeps
        // its value and flags.
        if (right != nullptr && left != nullptr) {
            MarkEmpty(right);
            MarkEmpty(left);
        }
        return;
    }
    unsigned kind = 0;
    // The kind comes from label even when the record was found under alternative, so the two
    // labels have to share one layout.
    if (!FindKind(label, &kind)) {
        return;
    }
    NParam* targets[] = {right, left};
    if (IsSingleKind(kind)) {
        // A free text that a peer wrote with separators is one value all the same.
        const bool freeText = kind == KIND_TEXT && record->GetNumValues() > 1;
        const std::string text = freeText              ? record->GetFreeText()
                                 : record->HasValue(0) ? record->GetValue(0)->Get()
                                                       : "";
        // The marker for unknown data counts as no value, just like an empty text, and clears the
        // parameters.
        const bool present = !text.empty() && text != NDcsFieldValue::mUnknownData;
        for (NParam* target : targets) {
            if (target == nullptr) {
                continue;
            }
            if (present) {
                target->SetValueAsString(text, false, nullptr, true);
            } else {
                MarkEmpty(target);
            }
        }
        return;
    }
    if (IsPairKind(kind) || IsPairOrSingleKind(kind)) {
        for (int side = 0; side < 2; ++side) {
            if (targets[side] == nullptr) {
                continue;
            }
            if (const NDcsFieldValue* value = SideValue(*record, side, IsPairOrSingleKind(kind))) {
                targets[side]->SetValueAsString(value->Get(), false, nullptr, true);
            } else {
                MarkEmpty(targets[side]);
            }
        }
        return;
    }
    ReadSpecial(kind, label, *record, right, left);
}

// A parameter of an unexpected class becomes null in the casts. For status, lens type and index
// that parameter is then left as it was.
void NDcsParser::ReadSpecial(unsigned kind, const std::string& label, const NDcsRecord& record, NParam* right,
                             NParam* left) const
{
    NParam* targets[] = {right, left};
    switch (kind) {
    case KIND_STATUS: {
        // The two parameters are not eyes here: right takes the status code and left the message.
        // Whatever the record lacks leaves its parameter unchanged.
        auto* status = dynamic_cast<NIntParam*>(right);
        if (status != nullptr && record.HasValue(0)) {
            status->SetValue(record.GetValue(0)->GetInt());
        }
        auto* message = dynamic_cast<NStringParam*>(left);
        const std::string text = NDcsRecordSTATUS::GetMessageText(record);
        if (message != nullptr && !text.empty() && text != NDcsFieldValue::mUnknownData) {
            message->SetValue(text);
        }
        break;
    }
    case KIND_EDGE_ANGLE_TYPE:
        NDcsRecordBEVA::Read(record, dynamic_cast<NJob::NEdgeAngle*>(right), dynamic_cast<NJob::NEdgeAngle*>(left));
        break;
    case KIND_POSITION: NDcsRecordBEVP::Read(NDcsLabel::Normalise(label), record, right, left); break;
    case KIND_LENS_TYPE:
        for (int side = 0; side < 2; ++side) {
            auto* type = dynamic_cast<NIntParam*>(targets[side]);
            if (type == nullptr) {
                continue;
            }
            if (record.HasValue(side)) {
                NDcsRecordLTYPE::ReadType(record.GetValue(side)->Get(), type);
            } else {
                // Clears both flags in every case, whereas MarkEmpty clears mValid only where
                // mInvalidWhenCleared is set.
                const auto hold = type->LockState();
                type->mEmpty = true;
                type->mValid = false;
            }
        }
        break;
    case KIND_INDEX:
        for (int side = 0; side < 2; ++side) {
            if (auto* index = dynamic_cast<NDoubleParam*>(targets[side])) {
                // An eye without a value gets the default index instead of the empty state. This
                // needs a record to be there: without one, Parse has returned before it comes
                // here.
                index->SetValue(record.HasValue(side) ? record.GetValue(side)->GetFloat()
                                                      : NDcsRecordINDEX::DEFAULT_INDEX);
            }
        }
        break;
    default: break;
    }
}

// Reads the items of a label into the objects behind the void pointers. Unlike the NParam
// overload, it changes nothing when the record is missing.
void NDcsParser::Parse(const std::string& label, void* right, void* left, NBoolParam* rightFlag,
                       NBoolParam* leftFlag) const
{
    unsigned kind = 0;
    const NDcsRecord* first = mPacket->findRecord(label);
    if (first == nullptr || !FindKind(label, &kind)) {
        return;
    }
    const std::string wanted = NDcsLabel::Normalise(label);
    // Each record of the label in packet order, read through a record of its class.
    const auto eachRecord = [&](auto read) {
        for (size_t i = mPacket->IndexOf(first); i < mPacket->GetNumRecords(); ++i) {
            const NDcsRecord& record = *mPacket->GetRecord(i);
            if (record.GetLabel().Get() == wanted) {
                read(record);
            }
        }
    };
    // A record without a first value gives 0, which matches none of the side letters, so the bevel
    // and drill cases skip it.
    const auto sideOf = [](const NDcsRecord& record) { return record.HasValue(0) ? record.GetValue(0)->GetChar() : 0; };
    switch (kind) {
    case KIND_EDGE_ANGLE_TYPE:
        // Only the first record of the label is read for this kind; later ones have no effect.
        NDcsRecordBEVA::Read(*first, static_cast<NJob::NEdgeAngle*>(right), static_cast<NJob::NEdgeAngle*>(left));
        break;
    case KIND_BEVEL_SEGMENTS:
        eachRecord([&](const NDcsRecord& record) {
            ReadMirrored<NDcsRecordBEVEL, NJob::NEdgeStyle>(record, sideOf(record), right, left);
        });
        break;
    case KIND_DRILLS: {
        // A feature costs more to build than the rest of a record's read.
        std::unique_ptr<NJob::NDrillFeature> scratch;
        eachRecord([&](const NDcsRecord& record) {
            NDcsRecordDRILLE drill(record);
            auto* rightDrill = static_cast<NJob::NDrill*>(right);
            auto* leftDrill = static_cast<NJob::NDrill*>(left);
            // The first argument is the drill of the record's own eye, so the two swap places for
            // L. The flag is true for a record of one eye and false for B, which covers both.
            switch (sideOf(record)) {
            case 'R': drill.Parse(rightDrill, leftDrill, true, scratch); break;
            case 'L': drill.Parse(leftDrill, rightDrill, true, scratch); break;
            case 'B': drill.Parse(rightDrill, leftDrill, false, scratch); break;
            default: break;
            }
        });
        break;
    }
    case KIND_SIDE_DRILLS:
        eachRecord([&](const NDcsRecord& record) {
            ReadMirrored<NDcsRecordDRILLS, NJob::NSideDrill>(record, sideOf(record), right, left);
        });
        break;
    case KIND_EDGE_ANGLE_SEGMENTS:
        eachRecord([&](const NDcsRecord& record) {
            const NDcsRecordLBEVEL bevel(record);
            // The side comes from value 0 before any presence test: a record without
            // values throws ERR_INVALID_INDEX.
            const std::string& side = bevel.GetValue(0)->Get();
            // A side that begins with R goes to the right eye; anything else, an empty text
            // included, goes to the left.
            if (!side.empty() && side[0] == 'R') {
                bevel.Parse('R', static_cast<NJob::NEdgeAngle*>(right));
            } else {
                bevel.Parse('L', static_cast<NJob::NEdgeAngle*>(left));
            }
        });
        break;
    case KIND_TRACE: {
        // The trace reader gets the packet and the label instead of one record, and finds what it
        // needs there.
        NDcsRecordTRCFMT trace(wanted);
        trace.Parse(mPacket, right, left, rightFlag, leftFlag);
        break;
    }
    case KIND_SHELF_HEIGHT:
        NDcsRecordSHLFH::Read(*first, static_cast<NJob::NStepBevel*>(right), static_cast<NJob::NStepBevel*>(left),
                              rightFlag, leftFlag);
        break;
    default: break;
    }
}

// Appends a record for the two parameters, or nothing for an unknown label. Since addRecord does
// the appending, a CRC received earlier is forgotten.
void NDcsParser::Parse(const std::string& label, const NParam* right, const NParam* left)
{
    unsigned kind = 0;
    if (!FindKind(label, &kind)) {
        return;
    }
    const std::string name = NDcsLabel::Normalise(label);
    if (IsSingleKind(kind)) {
        auto record = std::make_unique<NDcsRecordNonChiral>(name);
        // Only right is written for these kinds; left is ignored.
        record->Parse(right);
        mPacket->addRecord(std::move(record));
        return;
    }
    if (IsPairKind(kind) || IsPairOrSingleKind(kind)) {
        auto record = std::make_unique<NDcsRecordChiral>(name);
        record->mSingleValueForBoth = IsPairOrSingleKind(kind);
        record->Parse(name, right, left);
        mPacket->addRecord(std::move(record));
        return;
    }
    WriteSpecial(kind, name, right, left);
}

// Position and lens type records fill themselves and are added within their case. The other kinds
// leave record and line for the common end of the function. An unhandled kind has to return early,
// because record is still null there.
void NDcsParser::WriteSpecial(unsigned kind, const std::string& label, const NParam* right, const NParam* left)
{
    std::unique_ptr<NDcsRecordChiral> record;
    std::string line;
    switch (kind) {
    case KIND_STATUS: {
        record = std::make_unique<NDcsRecordSTATUS>(label);
        const auto* status = dynamic_cast<const NIntParam*>(right);
        const auto* message = dynamic_cast<const NStringParam*>(left);
        // A missing parameter gives an empty code, an invalid one "?", and a valid one its number,
        // so a valid 0 is written as "0".
        const std::string code = status == nullptr   ? std::string()
                                 : status->IsValid() ? std::to_string(status->mValue)
                                                     : std::string("?");
        line = record->FormatRecord(code, message == nullptr ? std::string()
                                                             : NDcsRecord::CleanText(message->GetValue(), false));
        break;
    }
    case KIND_EDGE_ANGLE_TYPE: {
        record = std::make_unique<NDcsRecordBEVA>(label);
        const auto* rightList = dynamic_cast<const NListParam*>(right);
        const auto* leftList = dynamic_cast<const NListParam*>(left);
        line = record->FormatRecord(rightList == nullptr ? std::string() : rightList->ToChar(),
                                    leftList == nullptr ? std::string() : leftList->ToChar());
        break;
    }
    case KIND_POSITION: {
        auto position = std::make_unique<NDcsRecordBEVP>(label);
        position->Parse(right, left);
        mPacket->addRecord(std::move(position));
        return;
    }
    case KIND_LENS_TYPE: {
        auto type = std::make_unique<NDcsRecordLTYPE>(label);
        type->Parse(right, left);
        mPacket->addRecord(std::move(type));
        return;
    }
    case KIND_INDEX:
        record = std::make_unique<NDcsRecordINDEX>(label);
        // right must not be null for an index, while a missing left gives an empty field.
        line = record->FormatRecord(right->ToString(), left == nullptr ? std::string() : left->ToString());
        break;
    default: return;
    }
    // A record holds its text and its values separately, so the line goes into both: it is
    // appended to what the constructor left in mRecordLine, then decoded into values.
    record->mRecordLine += line;
    record->DecodeLine(line);
    mPacket->addRecord(std::move(record));
}

// Writes the items behind the void pointers, each cast to the type of the label's kind without a
// check. One call can add several records, since the helpers append to the packet themselves.
void NDcsParser::Parse(const std::string& label, const void* right, const void* left)
{
    unsigned kind = 0;
    if (!FindKind(label, &kind)) {
        return;
    }
    const std::string name = NDcsLabel::Normalise(label);
    switch (kind) {
    case KIND_EDGE_ANGLE_TYPE: {
        NDcsRecordBEVA angle(name);
        angle.Parse(mPacket, right, left);
        break;
    }
    case KIND_BEVEL_SEGMENTS: WritePaired<NDcsRecordBEVEL, NJob::NEdgeStyle>(mPacket, name, right, left); break;
    case KIND_DRILLS: WritePaired<NDcsRecordDRILLE, NJob::NDrill>(mPacket, name, right, left); break;
    case KIND_SIDE_DRILLS: WritePaired<NDcsRecordDRILLS, NJob::NSideDrill>(mPacket, name, right, left); break;
    case KIND_EDGE_ANGLE_SEGMENTS: {
        const NDcsRecordLBEVEL bevel(name);
        bevel.Parse(mPacket, static_cast<const NJob::NEdgeAngle*>(right), static_cast<const NJob::NEdgeAngle*>(left));
        break;
    }
    case KIND_TRACE: {
        const NDcsRecordTRCFMT trace(name);
        const auto* rightShape = static_cast<const NJob::NShape*>(right);
        const auto* leftShape = static_cast<const NJob::NShape*>(left);
        // A shape without points writes no trace. One shape passed for both eyes is written once,
        // as "R", because the test for the left eye compares the pointers.
        if (rightShape != nullptr && rightShape->NumPoints.GetValue() > 0) {
            trace.FormatShapeData(mPacket, rightShape, "R", mTraceFormat);
        }
        if (leftShape != nullptr && leftShape != rightShape && leftShape->NumPoints.GetValue() > 0) {
            trace.FormatShapeData(mPacket, leftShape, "L", mTraceFormat);
        }
        break;
    }
    case KIND_SHELF_HEIGHT: {
        NDcsRecordSHLFH height(name);
        height.Parse(mPacket, static_cast<const NJob::NStepBevel*>(right), static_cast<const NJob::NStepBevel*>(left));
        break;
    }
    default: break;
    }
}

// Drops the characters that Windows does not allow in file names, so "A/12:B" becomes "A12B". The
// rest keeps its order, and a text of such characters alone becomes empty.
void NDcsParser::RemoveSpecialCharacters(NStringParam* param) const
{
    std::string text = param->GetValue();
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (std::string("/\\:*?\"<>|").find(c) == std::string::npos) {
            kept.push_back(c);
        }
    }
    param->SetValue(kept);
}

// The unnamed flag has no effect. The writer gets this parser and, through it, the packet to fill.
void NDcsParser::Parse(const NJob::NTray& tray, bool)
{
    NDcsJobWriter::Write(this, tray);
}

void NDcsParser::Parse(NJob::NTray* tray, NDcsInterpreter*) const
{
    NDcsJobReader::Read(*this, tray);
}
