#pragma once
// One arbitrary input as what clients write into the block (goal angles,
// rates, activation flags, the smoothing gain) while the cyclic thread and
// then the poll thread run cycles over a driver of the harness, on a clock
// the input drives. Every synchronous write is decoded: each raw goal sent
// must lie in its servo's minpos..maxpos, and a write that reports failure
// must have its goals sent again, once: not again when that repeat fails
// too. Shared by the fuzz target and the test that replays its corpus.
//
// Input: series, cap, cycle count, then the servos (slot, range, gain),
// then per cycle the time step (its top two bits tell how the cycle's
// write reports: success, result 0, a status word, result 0 without one),
// the gain and each servo's wangle, angaccel, torqueon and resend flag;
// then the poll passes and the positions their reads get. Missing bytes
// read as 0.

#include <string>
#include <string_view>

// What went wrong with `data`, or the empty text when every check held.
// Uses the process's driver binding and device table; not re-entrant.
std::string CheckBlockCycleInput(std::string_view data);
