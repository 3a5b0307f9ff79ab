#include "server_config.h"

#include "device_table.h"

namespace {

// The port list and baud field of the view, as the loading sets them.
class TViewConfig : public TConfigView {
public:
    explicit TViewConfig(TServerView& view) : view_(view), entries_(view.PortEntries()) {}

    int PortEntryCount() const override { return static_cast<int>(entries_.size()); }
    std::string PortEntryName(int index) const override { return entries_.at(static_cast<std::size_t>(index)).name; }
    void SelectPortEntry(int index) override { view_.SelectPortEntry(index); }
    void SetBaudText(const std::string& text) override { view_.SetBaudText(text); }

private:
    TServerView& view_;
    std::vector<TPortEntry> entries_;
};

TTargetLoadStatus StatusOf(TConfigLoadStatus status) {
    switch (status) {
    case TConfigLoadStatus::NoFile:
        return TTargetLoadStatus::NoFile;
    case TConfigLoadStatus::FileMissing:
        return TTargetLoadStatus::FileMissing;
    case TConfigLoadStatus::Loaded:
        return TTargetLoadStatus::Loaded;
    case TConfigLoadStatus::Failed:
        break;
    }
    return TTargetLoadStatus::Failed;
}

}  // namespace

TTargetLoadResult TServerConfigLoader::Load(std::string_view driverBaseName, TServerView& view, TLog& log) {
    TViewConfig config(view);
    const TConfigLoadResult result = LoadTargetConfig(driverBaseName, folder_, outline_, config, DeviceTable, log);
    if (OnOutline) OnOutline(outline_);
    return {StatusOf(result.status), result.message, result.detail, result.path, result.ifname};
}
