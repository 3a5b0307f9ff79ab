#pragma once
// What the server's controller sees of its front end: the port list, the
// baud/endpoint field, the target selector and the error box. The main
// window shows them as controls; a run without a window keeps them as
// plain values.

#include <string>
#include <vector>

#include "port_list.h"

class TServerView {
public:
    virtual ~TServerView() = default;

    // Rebuilds the port list; the selected entry stays selected while it
    // is still listed.
    virtual void RefreshPortList() = 0;
    virtual std::vector<TPortEntry> PortEntries() const = 0;
    // -1 when nothing is selected.
    virtual int SelectedPortIndex() const = 0;
    // Selects by code (the change handler does not run); -1 clears.
    virtual void SelectPortEntry(int index) = 0;
    // The port list's change handler: shows the field for the selected
    // kind of port (baud rate, or host:port for "NETWORK").
    virtual void ComboPortNumChange() = 0;

    virtual std::string BaudText() const = 0;
    virtual void SetBaudText(const std::string& text) = 0;

    // Index into kTargetSeries; -1 when nothing is selected.
    virtual int TargetIndex() const = 0;
    virtual void SetTargetIndex(int index) = 0;

    // Tells the user; returns when the user has seen it.
    virtual void ShowErrorBox(const std::string& message) = 0;
};

// The first column of the selected entry; empty when nothing is selected.
inline std::string SelectedPortName(const TServerView& view) {
    const int index = view.SelectedPortIndex();
    const auto entries = view.PortEntries();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return {};
    return entries[static_cast<std::size_t>(index)].name;
}
