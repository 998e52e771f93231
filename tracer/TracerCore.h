#pragma once

// Every global of the tracer core back to its state at program start: records,
// board link (the installed link is dropped), step machines and console screens.
// Each part registers the same reset of its own with NProcessState, in this order.
void TracerCore_Reset();
