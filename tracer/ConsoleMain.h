#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The console test program: menus on a text terminal that drive the core directly.
// It polls its input without blocking and never changes the input's file mode.
// Returns after the exit choice (or when the input has gone away).
void MainLoop();
void MainLoop(int inputFd, FILE* output);

// Moves the cursor from the line in `cursor` to `line` and writes a fresh prompt.
void ReWritePrompt(uint8_t* cursor, uint8_t line);

// The console's input, shared with the board monitor.
enum class ConsoleInput { NOTHING, LINE, CLOSED };
ConsoleInput ReadConsoleInput(char* buffer, size_t maxBytes, size_t& length);

// Sleeps between passes of the console; a test may shorten it.
void ConsoleSleepMs(unsigned milliseconds);

void ResetConsole();
