/*
 * Carries the tilt type of an edge angle, and its modifier when the type is fixed, between the job
 * and a packet. Writing turns the right edge angle into a value text, frames it with FormatRecord,
 * decodes the line back into this record and then hands the packet a copy. Reading goes the other
 * way and skips a null edge angle.
 */
#include "dcs/NDcsRecordBEVA.h"

#include "dcs/NDcsPacket.h"
#include "job/NEdgeAngle.h"

#include <cstdio>

void NDcsRecordBEVA::Parse(NDcsPacket* packet, const void* right, const void*)
{
    const auto* angle = static_cast<const NJob::NEdgeAngle*>(right);
    std::string text;
    if (angle->Type.GetListItem(-1) != nullptr) {
        const int type = angle->Type.GetId();
        if (type == NJob::NEdgeAngle::TYPE_FIXED) {
            char modifier[64];
            // The type id is itself the letter written, so a fixed type with a modifier of 2.5
            // gives "F;2.50".
            std::snprintf(modifier, sizeof(modifier), "%c;%0.2f", type, angle->Modifier.GetDegrees());
            text = modifier;
        } else {
            text = std::string(1, static_cast<char>(type));
        }
    }
    const std::string line = FormatRecord(text, std::string());
    mRecordLine += line;
    DecodeLine(line);
    packet->addRecord(std::make_unique<NDcsRecordBEVA>(*this));
}

void NDcsRecordBEVA::Read(const NDcsRecord& record, NJob::NEdgeAngle* right, NJob::NEdgeAngle* left)
{
    for (NJob::NEdgeAngle* angle : {right, left}) {
        if (angle == nullptr) {
            continue;
        }
        if (record.HasValue(0)) {
            const bool fixed = record.GetValue(0)->Get() == "F";
            angle->Type.GoToID(fixed ? NJob::NEdgeAngle::TYPE_FIXED : NJob::NEdgeAngle::TYPE_DYNAMIC);
        }
        if (record.HasValue(1)) {
            angle->Modifier.SetDegrees(record.GetValue(1)->GetFloat());
        }
    }
}
