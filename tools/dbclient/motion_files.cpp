#include "motion_files.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "json_text.h"
#include "json_value.h"

using TKind = TJsonValue::TKind;

namespace {

constexpr int kFormatVersion = 1;

std::string TargetJson(const TRobotTarget& target) {
    return "{\"file\":" + JsonString(target.file) + ",\"series\":" + JsonString(target.series) + "}";
}

bool ReadTarget(const TJsonValue* value, TRobotTarget& target, std::string& error) {
    const TJsonValue* file = value != nullptr ? value->Find("file") : nullptr;
    const TJsonValue* series = value != nullptr ? value->Find("series") : nullptr;
    if (file == nullptr || series == nullptr || !file->Is(TKind::String) || !series->Is(TKind::String)) {
        error = "no \"target\" with the \"file\" and \"series\" of the robot";
        return false;
    }
    target.file = file->text;
    target.series = series->text;
    return true;
}

bool ReadIndex(const TJsonValue* value, int& index) {
    if (value == nullptr || !value->Is(TKind::Number) || value->number < 0 || value->number > 255 ||
        value->number != std::floor(value->number))
        return false;
    index = static_cast<int>(value->number);
    return true;
}

// A number, or null for a NaN that a recording kept.
bool ReadAngle(const TJsonValue& value, double& angle) {
    if (value.Is(TKind::Null)) {
        angle = std::nan("");
        return true;
    }
    if (!value.Is(TKind::Number)) return false;
    angle = value.number;
    return true;
}

template <typename T>
std::string JsonArray(const std::vector<T>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        text += JsonNumber(static_cast<double>(values[i]));
    }
    return text + "]";
}

std::optional<TSample> ReadSample(const TJsonValue& line, std::size_t servos, std::string& error) {
    TSample sample;
    const TJsonValue* t = line.Find("t");
    if (t == nullptr || !t->Is(TKind::Number) || !std::isfinite(t->number) || t->number < 0) {
        error = "no time \"t\" in seconds";
        return std::nullopt;
    }
    sample.t = t->number;
    for (const auto& [name, out] : {std::pair{"goal", &sample.goal}, std::pair{"present", &sample.present}}) {
        const TJsonValue* values = line.Find(name);
        if (values == nullptr || !values->Is(TKind::Array) || values->items.size() != servos) {
            error = std::string("\"") + name + "\" is no array of " + std::to_string(servos) + " angles";
            return std::nullopt;
        }
        for (const auto& item : values->items) {
            double angle = 0;
            if (!ReadAngle(item, angle)) {
                error = std::string("\"") + name + "\" holds something that is no angle";
                return std::nullopt;
            }
            out->push_back(angle);
        }
    }
    const TJsonValue* alarms = line.Find("alarm");
    if (alarms == nullptr || !alarms->Is(TKind::Array) || alarms->items.size() != servos) {
        error = "\"alarm\" is no array of " + std::to_string(servos) + " status words";
        return std::nullopt;
    }
    for (const auto& item : alarms->items) {
        if (!item.Is(TKind::Number) || item.number < 0 || item.number > 65535 ||
            item.number != std::floor(item.number)) {
            error = "\"alarm\" holds something that is no status word";
            return std::nullopt;
        }
        sample.alarm.push_back(static_cast<std::uint16_t>(item.number));
    }
    return sample;
}

}  // namespace

std::string FormatPose(const TPose& pose) {
    std::string text = "{\n  \"pose\": " + std::to_string(kFormatVersion) +
                       ",\n  \"target\": " + TargetJson(pose.target) + ",\n  \"servos\": [";
    for (std::size_t n = 0; n < pose.servos.size(); ++n) {
        text += n == 0 ? "\n" : ",\n";
        text += "    {\"index\": " + std::to_string(pose.servos[n].index) +
                ", \"angle\": " + JsonNumber(pose.servos[n].angle) + "}";
    }
    return text + "\n  ]\n}\n";
}

std::optional<TPose> ParsePose(std::string_view text, std::string& error) {
    const auto document = ParseJson(text, error);
    if (!document) return std::nullopt;
    TPose pose;
    const TJsonValue* servos = document->Find("servos");
    if (!document->Is(TKind::Object) || servos == nullptr || !servos->Is(TKind::Array)) {
        error = "no pose: an object with \"target\" and \"servos\" was expected";
        return std::nullopt;
    }
    if (!ReadTarget(document->Find("target"), pose.target, error)) return std::nullopt;
    std::vector<bool> seen(256, false);
    for (const auto& servo : servos->items) {
        TGoal goal;
        const TJsonValue* angle = servo.Find("angle");
        if (!ReadIndex(servo.Find("index"), goal.index) || angle == nullptr || !angle->Is(TKind::Number)) {
            error = "a servo of the pose is no {\"index\": 0 to 255, \"angle\": degrees}";
            return std::nullopt;
        }
        if (seen[static_cast<std::size_t>(goal.index)]) {
            error = "servo " + std::to_string(goal.index) + " is in the pose twice";
            return std::nullopt;
        }
        seen[static_cast<std::size_t>(goal.index)] = true;
        goal.angle = angle->number;
        pose.servos.push_back(goal);
    }
    if (pose.servos.empty()) {
        error = "the pose holds no servo";
        return std::nullopt;
    }
    return pose;
}

std::string FormatRecordingHeader(const TRecording& recording) {
    return "{\"recording\":" + std::to_string(kFormatVersion) + ",\"target\":" + TargetJson(recording.target) +
           ",\"rate_hz\":" + JsonNumber(recording.rateHz) + ",\"indices\":" + JsonArray(recording.indices) + "}\n";
}

std::string FormatSample(const TSample& sample) {
    return "{\"t\":" + JsonNumber(sample.t) + ",\"goal\":" + JsonArray(sample.goal) +
           ",\"present\":" + JsonArray(sample.present) + ",\"alarm\":" + JsonArray(sample.alarm) + "}\n";
}

std::optional<TRecording> ParseRecording(std::string_view text, std::string& error) {
    TRecording recording;
    std::size_t lineNumber = 0;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::string why;
        const auto value = ParseJson(line, why);
        const auto fail = [&error, lineNumber](const std::string& reason) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return std::nullopt;
        };
        if (!value) return fail(why);
        if (!value->Is(TKind::Object)) return fail("not an object");
        if (header) {
            const TJsonValue* indices = value->Find("indices");
            const TJsonValue* rate = value->Find("rate_hz");
            if (value->Find("recording") == nullptr || indices == nullptr || !indices->Is(TKind::Array) ||
                indices->items.empty() || rate == nullptr || !rate->Is(TKind::Number))
                return fail("no recording: its first line names the \"indices\" and \"rate_hz\"");
            if (!ReadTarget(value->Find("target"), recording.target, why)) return fail(why);
            recording.rateHz = rate->number;
            for (const auto& item : indices->items) {
                int index = 0;
                if (!ReadIndex(&item, index)) return fail("\"indices\" holds something that is no index 0 to 255");
                for (const int known : recording.indices)
                    if (known == index) return fail("servo " + std::to_string(index) + " is listed twice");
                recording.indices.push_back(index);
            }
            header = false;
            continue;
        }
        auto sample = ReadSample(*value, recording.indices.size(), why);
        if (!sample) return fail(why);
        if (!recording.samples.empty() && sample->t < recording.samples.back().t) return fail("time goes back");
        recording.samples.push_back(std::move(*sample));
    }
    if (header) {
        error = "the file is empty";
        return std::nullopt;
    }
    return recording;
}

std::string OtherRobot(const TRobotTarget& theirs, const TRobotTarget& ours, const std::vector<int>& indices) {
    if (theirs.file != ours.file || theirs.series != ours.series)
        return "it is for the robot of " + theirs.file + " (" + theirs.series + "), and the server drives the one of " +
               ours.file + " (" + ours.series + ")";
    if (ours.servos) {
        for (const int i : indices)
            if (i >= *ours.servos)
                return "it moves servo " + std::to_string(i) + ", and " + ours.file + " lists " +
                       std::to_string(*ours.servos) + " servos (0 to " + std::to_string(*ours.servos - 1) + ")";
    }
    return {};
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& error) {
    std::error_code failed;
    if (!std::filesystem::is_regular_file(path, failed)) {
        error = path.string() + (std::filesystem::exists(path, failed) ? " is no regular file" : " does not exist");
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::string text;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > maxBytes) {
            error = path.string() + " is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB";
            return std::nullopt;
        }
    }
    if (file.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return text;
}
