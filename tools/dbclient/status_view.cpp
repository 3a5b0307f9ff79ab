#include "status_view.h"

#include <cstdio>

#include "alarm_words.h"
#include "json_text.h"

namespace {

std::string Milliseconds(std::uint32_t microseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", microseconds / 1000.0);
    return text;
}

std::string AlarmCell(const std::string& driver, std::uint16_t status) {
    if (status == 0) return {};
    char number[8];
    std::snprintf(number, sizeof number, "0x%04X", status);
    return std::string(number) + " " + AlarmWords(driver, status);
}

}  // namespace

std::string AgoText(std::uint64_t then, std::uint64_t now) {
    if (then == 0) return "never";
    const std::uint64_t ms = now > then ? (now - then) / 1000 : 0;
    return ms < 10000 ? std::to_string(ms) + " ms ago" : std::to_string(ms / 1000) + " s ago";
}

std::string FormatStatus(const TServerState& state, const std::string& blockName, std::uint64_t now) {
    const TStatusRecord& record = state.record;
    std::string text;
    if (state.alive) {
        text += "dbserver (pid " + std::to_string(record.pid) + ") runs behind block " + blockName + ", heard of " +
                AgoText(record.heartbeat, now) + "\n";
    } else {
        text += "no live dbserver behind block " + blockName + ": " + state.problem + "\n";
        // What a dead server left says nothing of the servos now.
        if (!state.read || record.heartbeat == 0) return text;
        text += "what it said last:\n";
    }
    const std::string driver = RecordText(record.driver);
    const std::string series = RecordText(record.series);
    text += "series: " + (series.empty() ? std::string("none") : series) +
            (driver.empty() ? std::string() : " (driver " + driver + ")") + "\n";
    if (record.portOpen != 0) {
        text += "port:   " + RecordText(record.port) + " at " + std::to_string(record.baud) + ", open\n";
    } else {
        text += "port:   closed\n";
    }
    if (record.motion != 0) {
        text += "motion: runs, goal cycle " + (record.cyclePeriod != 0 ? Milliseconds(record.cyclePeriod) : "-") +
                ", poll pass " + (record.pollPeriod != 0 ? Milliseconds(record.pollPeriod) : "-") + "\n";
    } else {
        text += "motion: stopped\n";
    }
    int configured = 0;
    int answering = 0;
    for (const TStatusServo& servo : record.servos) {
        if (servo.id == -1) continue;
        ++configured;
        if (servo.answering != 0 && servo.lastExchange != 0) ++answering;
    }
    if (configured == 0) {
        text += "servos: none configured\n";
        return text;
    }
    text += "servos: " + std::to_string(answering) + " of " + std::to_string(configured) + " answer\n";
    text += "  index   ID  answers  last exchange  alarm\n";
    for (int i = 0; i < DBS_MEMMAP_SERVOS; ++i) {
        const TStatusServo& servo = record.servos[i];
        if (servo.id == -1) continue;
        const char* answers = servo.lastExchange == 0 ? "-" : servo.answering != 0 ? "yes" : "no";
        char line[96];
        std::snprintf(line, sizeof line, "  %5d  %3d  %-7s  %13s  ", i, servo.id, answers,
                      AgoText(servo.lastExchange, now).c_str());
        std::string row = line + AlarmCell(driver, servo.status);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += row + "\n";
    }
    return text;
}

std::string FormatStatusJson(const TServerState& state, std::uint64_t now) {
    const TStatusRecord& record = state.record;
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    const bool told = state.read && record.heartbeat != 0;
    std::string text = "{\"alive\":" + flag(state.alive);
    text += ",\"problem\":" + (state.alive ? std::string("null") : JsonString(state.problem));
    text += ",\"pid\":" + (state.read ? std::to_string(record.pid) : std::string("null"));
    text += ",\"heartbeat_ms\":" +
            (told ? JsonNumber(static_cast<double>(state.heartbeatAge) / 1000.0) : std::string("null"));
    text += ",\"port_open\":" + flag(told && record.portOpen != 0);
    text += ",\"motion\":" + flag(told && record.motion != 0);
    const std::string driver = RecordText(record.driver);
    text += ",\"series\":" + JsonString(told ? RecordText(record.series) : std::string());
    text += ",\"driver\":" + JsonString(told ? driver : std::string());
    text += ",\"port\":" + JsonString(told ? RecordText(record.port) : std::string());
    text += ",\"baud\":" + std::to_string(told ? record.baud : 0);
    text += ",\"cycle_ms\":" + JsonNumber(told ? record.cyclePeriod / 1000.0 : 0.0);
    text += ",\"poll_ms\":" + JsonNumber(told ? record.pollPeriod / 1000.0 : 0.0);
    text += ",\"servos\":[";
    bool first = true;
    for (int i = 0; told && i < DBS_MEMMAP_SERVOS; ++i) {
        const TStatusServo& servo = record.servos[i];
        if (servo.id == -1) continue;
        if (!first) text += ",";
        first = false;
        const bool exchanged = servo.lastExchange != 0;
        text += "{\"index\":" + std::to_string(i) + ",\"id\":" + std::to_string(servo.id);
        text += ",\"answering\":" + flag(exchanged && servo.answering != 0);
        text += ",\"status\":" + std::to_string(servo.status);
        text += ",\"alarm\":" + JsonString(AlarmWords(driver, servo.status));
        text += ",\"last_exchange_ms\":" +
                (exchanged
                     ? JsonNumber(static_cast<double>(now > servo.lastExchange ? now - servo.lastExchange : 0) / 1000.0)
                     : std::string("null"));
        text += "}";
    }
    text += "]}\n";
    return text;
}
