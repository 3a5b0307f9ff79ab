// CountTargetServos for builds that read target files.
#include "document_outline.h"
#include "robot_target.h"
#include "target_read.h"

std::optional<int> CountTargetServos(const std::filesystem::path& path, std::string& error) {
    try {
        pugi::xml_document document;
        ParseTargetFile(path, document);
        TDocumentOutline outline;
        outline.Build(document);
        const TEditorTargetTexts texts = ReadEditorTarget(outline);
        if (!texts.error.empty()) {
            error = path.string() + ": " + texts.error;
            return std::nullopt;
        }
        return static_cast<int>(texts.devices.size());
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
}
