/*
 * Writes the step bevel heights of both eyes as one record and reads them back. The writer formats
 * the heights, decodes the line into this record and adds a copy to the packet; the reader works
 * on any record and treats each side separately.
 */
#include "dcs/NDcsRecordSHLFH.h"

#include "dcs/NDcsPacket.h"
#include "job/NStepBevel.h"
#include "params/NBoolParam.h"

#include <cstdio>

namespace {

std::string HeightText(const NJob::NStepBevel* bevel)
{
    char text[64];
    // The heights are handed on as rounded text, so 1.501 and 1.504 both become "1.50" and agree.
    std::snprintf(text, sizeof(text), "%0.2f", bevel->HeightAll.GetValue());
    return text;
}

} // namespace

void NDcsRecordSHLFH::Parse(NDcsPacket* packet, const NJob::NStepBevel* right, const NJob::NStepBevel* left)
{
    const std::string line = FormatRecord(HeightText(right), HeightText(left));
    mRecordLine += line;
    DecodeLine(line);
    packet->addRecord(std::make_unique<NDcsRecordSHLFH>(*this));
}

void NDcsRecordSHLFH::Read(const NDcsRecord& record, NJob::NStepBevel* right, NJob::NStepBevel* left,
                           NBoolParam* rightFlag, NBoolParam* leftFlag)
{
    // A single value serves both sides; a null entry marks a side without one.
    const NDcsFieldValue* values[] = {NDcsParser::SideValue(record, 0, false),
                                      record.HasValue(1) ? record.GetValue(1)
                                                         : NDcsParser::SideValue(record, 0, false)};
    NJob::NStepBevel* bevels[] = {right, left};
    NBoolParam* flags[] = {rightFlag, leftFlag};
    for (int side = 0; side < 2; ++side) {
        // A side without a step bevel is passed over whole, leaving its flag unchanged too.
        if (bevels[side] == nullptr) {
            continue;
        }
        if (flags[side] != nullptr) {
            flags[side]->SetValue(values[side] != nullptr);
        }
        bevels[side]->DisableLinks();
        if (values[side] != nullptr) {
            bevels[side]->HeightAll.SetValue(values[side]->GetFloat());
        } else {
            NDcsParser::MarkEmpty(&bevels[side]->HeightAll);
        }
    }
}
