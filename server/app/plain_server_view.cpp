#include "plain_server_view.h"

void TPlainServerView::RefreshPortList() {
    const std::string remembered = SelectedPortName(*this);
    entries_ = ListPortEntries(source_);
    if (unlisted_) {
        const int network = ::FindPortEntry(entries_, kNetworkEntry);
        entries_.insert(network >= 0 ? entries_.begin() + network : entries_.end(), *unlisted_);
    }
    selected_ = ::FindPortEntry(entries_, remembered);
}

void TPlainServerView::SelectPortEntry(int index) {
    selected_ = index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? index : -1;
}

void TPlainServerView::ShowErrorBox(const std::string& message) {
    errorBoxes_.push_back(message);
    if (OnErrorBox) OnErrorBox(message);
}
