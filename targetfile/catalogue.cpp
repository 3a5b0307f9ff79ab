#include "catalogue.h"

#include <cmath>
#include <initializer_list>

namespace {

struct TModelLine {
    std::initializer_list<const char*> names;
    std::int32_t RangeMin, RangeMid, RangeMax, LimitMin, LimitMax;
    double GainOfAngle;
};

// Builds a model list from lines of models that share their values. The
// register descriptions stay empty: nothing reads them, and an address that
// no one checks is better left out than guessed.
TBaseActuatorArray MakeModels(std::initializer_list<TModelLine> lines) {
    TBaseActuatorArray models{};
    std::size_t n = 0;
    for (const auto& line : lines) {
        for (const char* name : line.names) {
            TBaseActuatorInfo& m = models.at(n++);
            m.id = -1;
            m.Name = name;
            m.RangeMin = line.RangeMin;
            m.RangeMid = line.RangeMid;
            m.RangeMax = line.RangeMax;
            m.LimitMin = line.LimitMin;
            m.LimitMax = line.LimitMax;
            m.Conversion.GainOfAngle = line.GainOfAngle;
            m.Conversion.Offset = std::round(line.RangeMid / line.GainOfAngle);
        }
    }
    return models;
}

const TBaseActuatorArray DxModels = MakeModels({
    {{"RX-24F", "RX-28", "RX-64", "AX-12", "AX-18"}, 0, 512, 1023, 0, 1023, 3.413333},
    {{"EX-106+"}, 0, 2048, 4095, 0, 4095, 16.323928},
    {{"MX-28", "MX-64", "MX-106"}, 0, 2048, 4095, 0, 4095, 11.377778},
});

const TBaseActuatorArray RsModels = MakeModels({
    {{"RS301CR", "RS302CD", "RS303MR", "RS304MD"}, -1500, 0, 1500, -1500, 1500, -10},
    {{"RS401CR", "RS402CD"}, -900, 0, 900, -900, 900, -10},
    {{"RS405CB", "RS406CB"}, -1500, 0, 1500, -1500, 1500, -10},
    {{"RS601CR"}, -1230, 0, 1230, -1230, 1230, -10},
});

const TBaseActuatorArray GsModels = MakeModels({
    {{"none"}, -12000, 0, 12000, -30000, 30000, 100},
});

const TBaseActuatorArray KrsModels = MakeModels({
    {{"KRS2552RHV", "KRS4030", "KRS4032HV", "KRS4033HV", "KRS4034HV"}, 3500, 7500, 11500, 3500, 11500, 29.62963},
    {{"KRS6003HV"}, 4700, 7500, 10300, 3500, 11500, 29.62963},
});

const TBaseActuatorArray B3mModels = MakeModels({
    {{"B3M-SB-1040-A"}, -32000, 0, 32000, -32000, 32000, 100},
});

}  // namespace

const std::array<TArmActuatorInfo, kSeriesCount> ModelTable{{
    {"DX", 9, DxModels.data()},
    {"RS", 9, RsModels.data()},
    {"GS", 1, GsModels.data()},
    {"KRS", 6, KrsModels.data()},
    {"B3M", 1, B3mModels.data()},
}};

std::span<const TBaseActuatorInfo> ModelsOf(std::size_t series) {
    if (series >= ModelTable.size()) return {};
    const TArmActuatorInfo& info = ModelTable[series];
    return {info.actuator, static_cast<std::size_t>(info.count)};
}
