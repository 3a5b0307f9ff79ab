#pragma once
// dbclient status: the server's status record for a person, or as JSON.

#include <cstdint>
#include <string>

#include "status_reader.h"

// For a person: whether the server lives, its port and motion, the servos
// that answer and those that do not, with their alarm words in words.
std::string FormatStatus(const TServerState& state, const std::string& blockName, std::uint64_t now);
// One object: alive, problem, pid, port_open, motion, series, driver, port,
// baud, the periods in milliseconds, and servos: index, id, answering,
// status, alarm, last_exchange_ms.
std::string FormatStatusJson(const TServerState& state, std::uint64_t now);
// For a person: how long ago `then` was at `now` ("12 ms ago"), or "never".
std::string AgoText(std::uint64_t then, std::uint64_t now);
