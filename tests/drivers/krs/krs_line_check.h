#pragma once
// One arbitrary input as a run of register operations of osprey, each
// answered from the same bytes (fuzz_line.h), through the driver's real
// code above its serial layer. Shared by the fuzz target and the test that
// replays its corpus.
//
// Input: a first byte of settings (bit 0: echo cancellation, bits 1-2: the
// rate), then operations: one byte choosing the operation, its argument
// bytes, and the bytes its reads take from the line.

#include <string>
#include <string_view>

// What went wrong with `data`, or the empty text when every check held.
std::string CheckKrsLineInput(std::string_view data);
