#pragma once
// The controller's configuration loading over the target file library:
// the target file of the series from a folder, its outline kept for the
// window's tree.

#include <filesystem>
#include <functional>

#include "config_loader.h"
#include "document_outline.h"
#include "server_core.h"

class TServerConfigLoader : public TTargetLoader {
public:
    // Target files are read from `folder` (the data folder).
    explicit TServerConfigLoader(std::filesystem::path folder) : folder_(std::move(folder)) {}

    TTargetLoadResult Load(std::string_view driverBaseName, TServerView& view, TLog& log) override;

    // The outline of the file last loaded; empty when none was.
    const TDocumentOutline& Outline() const { return outline_; }
    // Called after each loading, whatever its outcome, with the outline.
    std::function<void(const TDocumentOutline&)> OnOutline;

private:
    std::filesystem::path folder_;
    TDocumentOutline outline_;
};
