#include "editor_session.h"

#include <cstddef>

#include "catalogue.h"

bool TEditorSession::MayDiscardEdits() const {
    if (!modified_ || tableSeries_ < 0) return true;
    const TBaseDllInfo& info = SeriesTable[static_cast<std::size_t>(tableSeries_)];
    return confirm_("Discard the changes to " + std::string(info.XmlName) + "?");
}

bool TEditorSession::Pick(int series) {
    // Loading, or emptying the table for a series without a file, throws
    // the table's edits away.
    if (!MayDiscardEdits()) return false;
    pickedSeries_ = series;
    return true;
}

std::optional<int> TEditorSession::StartNew() const {
    if (pickedSeries_ < 0 || !MayDiscardEdits()) return std::nullopt;
    return pickedSeries_;
}

void TEditorSession::TableIs(int series) {
    tableSeries_ = series;
    modified_ = false;
    missingSeries_ = -1;
}

void TEditorSession::FileMissing(int series) {
    tableSeries_ = -1;
    modified_ = false;
    missingSeries_ = series;
}
