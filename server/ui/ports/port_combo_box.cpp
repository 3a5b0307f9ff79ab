#include "port_combo_box.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <memory>

namespace {

constexpr int kPathRole = Qt::UserRole;

std::string Text(const QStandardItem* item) { return item != nullptr ? item->text().toStdString() : std::string(); }

}  // namespace

TPortComboBox::TPortComboBox(QWidget* parent)
    : QComboBox(parent), model_(new QStandardItemModel(0, 2, this)), view_(new QTreeView) {
    setObjectName("ComboPortNum");
    view_->setHeaderHidden(true);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->header()->setStretchLastSection(false);
    setModel(model_);
    setView(view_);  // takes ownership; the view now sits in the drop-down frame
    setModelColumn(0);
    view_->parentWidget()->setMaximumHeight(kMaxDropDownHeight);
}

void TPortComboBox::RefreshPortList(TPortSource& source) { SetEntries(ListPortEntries(source)); }

void TPortComboBox::SetEntries(const std::vector<TPortEntry>& entries) {
    const std::string remembered = SelectedPort();
    model_->removeRows(0, model_->rowCount());
    for (const auto& entry : entries) {
        auto name = std::make_unique<QStandardItem>(QString::fromStdString(entry.name));
        name->setData(QString::fromStdString(entry.path), kPathRole);
        name->setEditable(false);
        auto description = std::make_unique<QStandardItem>(QString::fromStdString(entry.description));
        description->setBackground(kDescriptionBackground);
        description->setEditable(false);
        model_->appendRow({name.release(), description.release()});  // the model owns its items
    }

    const QFontMetrics metrics(view_->font());
    const auto measure = [&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    const TPortColumnWidths widths = PortColumnWidths(entries, measure, measure);
    view_->setColumnWidth(0, widths.name);
    view_->setColumnWidth(1, widths.description);
    view_->parentWidget()->setMinimumWidth(widths.dropDown);

    setCurrentIndex(::FindPortEntry(entries, remembered));
}

std::vector<TPortEntry> TPortComboBox::Entries() const {
    std::vector<TPortEntry> entries;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QStandardItem* name = model_->item(row, 0);
        entries.push_back({Text(name), Text(model_->item(row, 1)), name->data(kPathRole).toString().toStdString()});
    }
    return entries;
}

int TPortComboBox::FindPortEntry(std::string_view text) const { return ::FindPortEntry(Entries(), text); }

bool TPortComboBox::IsOpenPortListed(std::string_view openPort) const {
    return ::IsOpenPortListed(Entries(), openPort);
}

std::string TPortComboBox::SelectedPort() const {
    return currentIndex() >= 0 ? Text(model_->item(currentIndex(), 0)) : std::string();
}

std::string TPortComboBox::SelectedPath() const {
    if (currentIndex() < 0) return {};
    return model_->item(currentIndex(), 0)->data(kPathRole).toString().toStdString();
}
