#pragma once
// The port list control (ComboPortNum of the main window): a combo box whose
// drop-down shows each entry's name and, on pale green, its description.

#include <QComboBox>
#include <string>
#include <vector>

#include "port_list.h"

class QStandardItemModel;
class QTreeView;

inline const QColor kDescriptionBackground{220, 252, 209};
inline constexpr int kMaxDropDownHeight = 200;

class TPortComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TPortComboBox(QWidget* parent = nullptr);

    // Rebuilds the list from `source`; the selected entry stays selected
    // while it is still listed, otherwise nothing is selected.
    void RefreshPortList(TPortSource& source);
    // Shows `entries` as they are (widths and selection as RefreshPortList).
    void SetEntries(const std::vector<TPortEntry>& entries);

    std::vector<TPortEntry> Entries() const;
    int FindPortEntry(std::string_view text) const;
    bool IsOpenPortListed(std::string_view openPort) const;
    // Name and device path of the selected entry; empty when none.
    std::string SelectedPort() const;
    std::string SelectedPath() const;

    QTreeView* ColumnView() const { return view_; }

private:
    QStandardItemModel* model_;
    QTreeView* view_;
};
