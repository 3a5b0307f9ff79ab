#pragma once
// The front end as plain values, for a run without a window: the port
// list from a port source, the selection, the baud text, the target index
// and the error boxes shown.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server_view.h"

class TPlainServerView : public TServerView {
public:
    // `source` must outlive the view.
    explicit TPlainServerView(TPortSource& source) : source_(source) {}

    // Keeps `entry` in the list, before "NETWORK", whatever the source
    // lists: a port chosen by its path that the system does not list.
    void AddUnlistedPort(TPortEntry entry) { unlisted_ = std::move(entry); }

    void RefreshPortList() override;
    std::vector<TPortEntry> PortEntries() const override { return entries_; }
    int SelectedPortIndex() const override { return selected_; }
    void SelectPortEntry(int index) override;
    void ComboPortNumChange() override {}

    std::string BaudText() const override { return baud_; }
    void SetBaudText(const std::string& text) override { baud_ = text; }

    int TargetIndex() const override { return target_; }
    void SetTargetIndex(int index) override { target_ = index; }

    void ShowErrorBox(const std::string& message) override;

    // Every message shown, oldest first.
    const std::vector<std::string>& ErrorBoxes() const { return errorBoxes_; }
    // Called with each message as it is shown.
    std::function<void(const std::string&)> OnErrorBox;

private:
    TPortSource& source_;
    std::vector<TPortEntry> entries_;
    std::optional<TPortEntry> unlisted_;
    int selected_ = -1;
    std::string baud_;
    int target_ = -1;
    std::vector<std::string> errorBoxes_;
};
