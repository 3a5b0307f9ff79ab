#pragma once
// Access to the fields of the block that threads and client processes use
// concurrently. Each access is one relaxed atomic load or store of the
// field's natural width, so a double is never torn and there is no data
// race. Every field of TMemMap sits at a multiple of its width and the
// block is page aligned, which std::atomic_ref needs.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "dbserver/memmap.h"

namespace block {

enum class TDoubleArea : std::size_t {
    wangle = DBS_OFFSET_WANGLE,
    angaccel = DBS_OFFSET_ANGACCEL,
    rangle = DBS_OFFSET_RANGLE,
    rtorque = DBS_OFFSET_RTORQUE,
};

inline constexpr int kServos = DBS_MEMMAP_SERVOS;
inline constexpr int kCalWords = 6;

namespace detail {

// Fields of a packed record cannot be bound to references, so the address
// is taken from the field's offset.
template <typename T>
T& At(PMemMap map, std::size_t offset, int index) {
    auto* base = reinterpret_cast<unsigned char*>(map) + offset;
    return reinterpret_cast<T*>(base)[index];
}

template <typename T>
T Load(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <typename T>
void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

inline void CheckIndex([[maybe_unused]] int i) { assert(i >= 0 && i < kServos); }

}  // namespace detail

inline double Load(PMemMap map, TDoubleArea area, int i) {
    detail::CheckIndex(i);
    return detail::Load(detail::At<double>(map, static_cast<std::size_t>(area), i));
}
inline void Store(PMemMap map, TDoubleArea area, int i, double value) {
    detail::CheckIndex(i);
    detail::Store(detail::At<double>(map, static_cast<std::size_t>(area), i), value);
}

inline std::uint16_t LoadAlarm(PMemMap map, int i) {
    detail::CheckIndex(i);
    return detail::Load(detail::At<std::uint16_t>(map, DBS_OFFSET_ALARM, i));
}
inline void StoreAlarm(PMemMap map, int i, std::uint16_t value) {
    detail::CheckIndex(i);
    detail::Store(detail::At<std::uint16_t>(map, DBS_OFFSET_ALARM, i), value);
}

inline std::uint8_t LoadTorqueOn(PMemMap map, int i) {
    detail::CheckIndex(i);
    return detail::Load(detail::At<std::uint8_t>(map, DBS_OFFSET_TORQUEON, i));
}
inline void StoreTorqueOn(PMemMap map, int i, std::uint8_t value) {
    detail::CheckIndex(i);
    detail::Store(detail::At<std::uint8_t>(map, DBS_OFFSET_TORQUEON, i), value);
}

inline double LoadGain(PMemMap map) { return detail::Load(detail::At<double>(map, DBS_OFFSET_GAIN, 0)); }
inline void StoreGain(PMemMap map, double value) { detail::Store(detail::At<double>(map, DBS_OFFSET_GAIN, 0), value); }

// The first 24 bytes of `cal` as six 32-bit words, stored as they come.
inline std::uint32_t LoadCalWord(PMemMap map, int k) {
    assert(k >= 0 && k < kCalWords);
    return detail::Load(detail::At<std::uint32_t>(map, DBS_OFFSET_CAL, k));
}
inline void StoreCalWord(PMemMap map, int k, std::uint32_t value) {
    assert(k >= 0 && k < kCalWords);
    detail::Store(detail::At<std::uint32_t>(map, DBS_OFFSET_CAL, k), value);
}

}  // namespace block
