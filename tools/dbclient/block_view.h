#pragma once
// What dbclient reads from and writes into the block, without the command
// line around it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbserver/memmap.h"

struct TServoRow {
    int index = 0;
    double goal = 0;     // wangle
    double rate = 0;     // angaccel
    double present = 0;  // rangle
    double load = 0;     // rtorque
    std::uint16_t alarm = 0;
    bool active = false;  // torqueon
};

// Indices with any per-servo field that is not zero: the servos a client or
// the server has touched.
std::vector<int> IndicesInUse(PMemMap map);

// "0-5,7" -> {0,1,2,3,4,5,7}; nullopt for anything else or an index past 255.
std::optional<std::vector<int>> ParseIndexList(std::string_view text);

TServoRow ReadRow(PMemMap map, int index);
std::vector<TServoRow> ReadRows(PMemMap map, const std::vector<int>& indices);

// `value` in `width` characters with `decimals` places, or with an exponent
// when it does not fit so: never wider than the column.
std::string TableCell(double value, int width, int decimals);

std::string FormatTable(const std::vector<TServoRow>& rows, double gain);
std::string FormatJson(const std::vector<TServoRow>& rows, double gain);
// One servo as FormatJson gives it, without a line end.
std::string JsonRow(const TServoRow& row);

// The writes; false with a reason in `error` for a value the block must not get.
bool SetGoal(PMemMap map, int index, double angle, std::optional<double> rate, std::string& error);
void SetActive(PMemMap map, int index, bool active);
bool SetGain(PMemMap map, double gain, std::string& error);
