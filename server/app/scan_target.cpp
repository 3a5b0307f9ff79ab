#include "scan_target.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "atomic_file.h"
#include "catalogue.h"
#include "new_file.h"
#include "target_write.h"

const TBaseActuatorInfo& CatalogueModelOf(const TSeries& series, const TScanFind& find) {
    const TArmActuatorInfo& models = ModelTable[static_cast<std::size_t>(series.editorIndex)];
    const std::string_view name = find.modelNumber ? ModelNameOf(series, *find.modelNumber) : std::string_view();
    for (std::int32_t i = 0; i < models.count && !name.empty(); ++i)
        if (models.actuator[i].Name == name) return models.actuator[i];
    // A servo that tells no model (no KRS servo does): the series' first, as
    // RosterPad offers it first.
    return models.actuator[0];
}

std::int32_t TargetRateOf(std::span<const TScanFind> finds) {
    std::vector<std::pair<std::int32_t, int>> counts;  // in the order first found
    for (const TScanFind& find : finds) {
        const auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == find.baud; });
        if (at == counts.end()) {
            counts.emplace_back(find.baud, 1);
        } else {
            ++at->second;
        }
    }
    std::int32_t best = 0;
    int most = 0;
    for (const auto& [baud, count] : counts) {
        if (count > most) {
            best = baud;
            most = count;
        }
    }
    return best;
}

std::string ScanTargetText(const TSeries& series, std::string_view port, std::int32_t baud,
                           std::span<const TScanFind> finds) {
    const auto index = static_cast<std::size_t>(series.editorIndex);
    std::map<int, TTargetDeviceRow> byId;
    for (const TScanFind& find : finds) {
        if (find.baud != baud) continue;
        const TBaseActuatorInfo& model = CatalogueModelOf(series, find);
        char gain[64];
        std::snprintf(gain, sizeof gain, "%.6f", model.Conversion.GainOfAngle);
        byId[find.id] = {std::to_string(find.id),        model.Name,
                         std::to_string(model.RangeMin), std::to_string(model.RangeMid),
                         std::to_string(model.RangeMax), gain};
    }
    std::vector<TTargetDeviceRow> rows;
    for (auto& [id, row] : byId) rows.push_back(std::move(row));
    pugi::xml_document document;
    BuildTargetDocument(document, SeriesTable[index], port, std::to_string(baud), rows);
    return TargetDocumentText(document);
}

std::string WriteScanTarget(const std::filesystem::path& path, const std::string& text, bool replace) {
    if (replace) {
        return platform::ReplaceFileContents(path, text, platform::TLinkTargets::SameFolder)
                   ? std::string()
                   : "cannot write " + path.string();
    }
    // Made new, so that a file that appeared during the scan stays as it is.
    std::FILE* file = platform::CreateNewFile(path);
    if (file == nullptr) {
        return errno == EEXIST ? path.string() + " is there already; --force replaces it"
                               : "cannot write " + path.string() + ": " + std::strerror(errno);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return "cannot write " + path.string();
    }
    return {};
}
