#pragma once

#include "dcs/NDcsElement.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsRecord.h"
#include "job/NShape.h"
#include "job/NShapePoint.h"
#include "tests/support/ScratchDir.h"
#include "utils/NAngle.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DcsTest {

// The DCS elements' console echo off for the test; the next test has it on again,
// as the other tests of the program read what the echo prints.
class QuietConsole {
public:
    QuietConsole() { NDcsElement::SetConsoleEcho(false); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
};

// Every DCS test runs in a folder of its own (the packets log to "logs/") and keeps the
// protocol echo off standard output.
struct Fixture : testing::Test {
    Fixture() { NDcsElement::SetConsoleEcho(false); }
    ZandorTest::ScratchDir scratch;
};

inline std::unique_ptr<NDcsPacket> PacketOf(const std::vector<std::string>& lines)
{
    auto packet = std::make_unique<NDcsPacket>();
    for (const auto& line : lines) {
        packet->addRecord(std::make_unique<NDcsRecord>(line));
    }
    return packet;
}

// The record texts of a packet, in order.
inline std::vector<std::string> LinesOf(const NDcsPacket& packet)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < packet.GetNumRecords(); ++i) {
        lines.push_back(packet.GetRecord(i)->ToString());
    }
    return lines;
}

// The packet as a peer receives it: framed, sent, cut out of the stream again.
inline std::unique_ptr<NDcsPacket> OverTheWire(const NDcsPacket& packet)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(packet.GetFrame());
    auto received = std::make_unique<NDcsPacket>();
    received->RecvPacket(stream);
    EXPECT_TRUE(received->IsValid());
    return received;
}

// Points appended in polar form: (radius mm, angle degrees).
inline void SetPolar(NJob::NShape& shape, const std::vector<std::pair<double, double>>& points)
{
    shape.ClearPoints();
    for (const auto& [radius, degrees] : points) {
        shape.InsertPoint(NJob::NShape::APPEND, radius, NAngle::FromDegrees(degrees), 0.0);
    }
}

// count points at equal steps from 0 degrees, radius from the index.
template <typename RadiusOf> void SetEven(NJob::NShape& shape, int count, RadiusOf radiusOf)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < count; ++i) {
        points.emplace_back(radiusOf(i), i * 360.0 / count);
    }
    SetPolar(shape, points);
}

inline std::string KeyOf(const NUtils::NWException& error)
{
    return error.GetMessage().GetKey();
}

} // namespace DcsTest

// The key of the NWException that statement throws.
#define EXPECT_DCS_ERROR(statement, key)                                                                               \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no exception, expected " << (key);                                                       \
        } catch (const NUtils::NWException& error) {                                                                   \
            EXPECT_EQ(DcsTest::KeyOf(error), (key));                                                                   \
        }                                                                                                              \
    } while (false)

#include "job/NEdgeStyleSegment.h"
#include "job/NTray.h"
#include "process/NLensToolSelection.h"

namespace DcsTest {

// Appends a segment of the type from start to end degrees.
inline void AddSegment(NJob::NEdgeStyle& style, int type, double start, double end)
{
    NJob::NEdgeStyleSegment segment("", nullptr);
    segment.Type.GoToID(type);
    segment.StartAngle.SetDegrees(start);
    segment.EndAngle.SetDegrees(end);
    style.InsertSegment(static_cast<unsigned>(style.GetNumSegments()), segment);
}

// The tray as the application sets it up: lens types and one tool selection per eye,
// emptied once.
struct AppTray {
    AppTray()
    {
        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            lens->DCSLType.AddItem("Single Vision", "", 1);
            lens->DCSLType.AddItem("Progressive", "", 4);
            lens->DCSLType.GoToID(1);
        }
        tray.Frame.RightEye.SetToolSelection(&rightTools);
        tray.Frame.LeftEye.SetToolSelection(&leftTools);
        tray.ClearData(true);
    }

    NJob::NTray tray;
    NLensToolSelection rightTools{nullptr, &tray.RightLens.Material, &tray.Frame.RightEye.mEdgeStyle.Type};
    NLensToolSelection leftTools{nullptr, &tray.LeftLens.Material, &tray.Frame.LeftEye.mEdgeStyle.Type};
};

} // namespace DcsTest
