#pragma once

#include <cstdio>

// The core talks to the operator through plain printed lines. They go to one stream
// that the console program (and a test) can point elsewhere; stdout by default.
FILE* CoreOutput();
void SetCoreOutput(FILE* stream);

// printf onto the core's stream.
void CorePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CoreFlush();

// The debug files of a run, when the setup asks for them: the core opens the file of
// the current eye and writes to it; the board link closes it with a last line when
// the board ends a run early.
extern bool gWriteTempDebugFiles;
// The open debug file of the current eye, if any.
extern FILE* gTraceDebugFile;
