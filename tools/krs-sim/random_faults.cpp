#include "random_faults.h"

namespace krs_sim {

TServoFaults RandomFault(std::mt19937& random, TFaultKind* kind) {
    std::uniform_int_distribution<int> pick(0, 8);
    const int draw = pick(random);
    // Draws 0..3 are no fault, so the bus is healthy about a third of the time.
    const auto chosen = draw <= 3 ? TFaultKind::None : static_cast<TFaultKind>(draw - 3);
    if (kind != nullptr) *kind = chosen;
    TServoFaults faults;
    switch (chosen) {
    case TFaultKind::None:
        break;
    case TFaultKind::NoReply:
        faults.noReply = true;
        break;
    case TFaultKind::ShortReply:
        faults.shortReply = std::uniform_int_distribution<int>(0, 2)(random);
        break;
    case TFaultKind::WrongReplyByte:
        faults.wrongReplyByte = true;
        break;
    case TFaultKind::LateReply:
        faults.lateReplyMs = std::uniform_int_distribution<int>(5, 60)(random);
        break;
    case TFaultKind::StrayBytes:
        faults.strayBytes = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
        break;
    }
    return faults;
}

void InjectRandomFault(TKrsSim& sim, const std::vector<uint8_t>& ids, std::mt19937& random) {
    if (ids.empty()) return;
    const auto id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)];
    sim.SetFaults(id, RandomFault(random));
}

}  // namespace krs_sim
