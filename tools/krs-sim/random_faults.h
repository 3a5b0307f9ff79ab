#pragma once
// Random faults for long runs: now and then one servo gets a new fault, or
// none, so a server meets every kind of trouble a real bus gives it.

#include <cstdint>
#include <random>
#include <vector>

#include "krs_sim.h"

namespace krs_sim {

enum class TFaultKind { None, NoReply, ShortReply, WrongReplyByte, LateReply, StrayBytes };

// One fault of a random kind (a third of the draws are no fault at all).
TServoFaults RandomFault(std::mt19937& random, TFaultKind* kind = nullptr);

// Gives one of `ids` a random fault.
void InjectRandomFault(TKrsSim& sim, const std::vector<uint8_t>& ids, std::mt19937& random);

}  // namespace krs_sim
