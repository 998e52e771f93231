#pragma once

// The instrument's encoder units and the arm geometry of the point conversion.
constexpr double SIZE_COUNTS_PER_RADIAN = 24998.147905920978;
constexpr double BEVEL_COUNTS_PER_MM = 50.13;
constexpr double CARRIAGE_COUNTS_PER_MM = 100.26;
// Arm angle at a size count of 0, radians.
constexpr double ARM_ANGLE_BASE = 0.1316850957274437;
// Arm length at a bevel count of 0, mm.
constexpr double ARM_LENGTH_BASE = 139.37;
