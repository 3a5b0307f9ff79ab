#include "device_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

void TDeviceRowsModel::Assign(std::vector<TDeviceRow> rows) {
    beginResetModel();
    rows_.Assign(std::move(rows));
    endResetModel();
}

void TDeviceRowsModel::SetRow(int row, TDeviceRow values) {
    rows_.SetRow(row, std::move(values));
    emit dataChanged(index(row, 0), index(row, kDeviceColumns - 1));
}

void TDeviceRowsModel::AddTail() {
    beginInsertRows({}, rows_.Count(), rows_.Count());
    rows_.AddTail();
    endInsertRows();
}

void TDeviceRowsModel::Insert(int row) {
    (void)rows_.Row(row);  // out of range throws before the view is told
    beginInsertRows({}, row, row);
    rows_.Insert(row);
    endInsertRows();
}

void TDeviceRowsModel::Delete(int row) {
    (void)rows_.Row(row);
    if (rows_.Count() == 1) {
        // The only row is emptied in place; it is another row now, so the
        // grid's current row and any index kept of it end.
        beginResetModel();
        rows_.Delete(row);
        endResetModel();
        return;
    }
    beginRemoveRows({}, row, row);
    rows_.Delete(row);
    endRemoveRows();
}

void TDeviceRowsModel::Move(int from, int to) {
    (void)rows_.Row(from);
    (void)rows_.Row(to);
    if (from == to) return;
    // The destination counts rows as they stand before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    rows_.Move(from, to);
    endMoveRows();
}

bool TDeviceRowsModel::DropRowsWithoutId() {
    // Row by row, so that the current row and any index kept of a row stay
    // with their device.
    for (int row = rows_.Count() - 1; row >= 0; --row)
        if (rows_.Cell(row, kIdColumn).empty()) Delete(row);
    return !rows_.Cell(0, kIdColumn).empty();
}

int TDeviceRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.Count(); }

int TDeviceRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kDeviceColumns; }

QVariant TDeviceRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return QString::fromStdString(rows_.Cell(index.row(), index.column()));
}

Qt::ItemFlags TDeviceRowsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

TDeviceGrid::TDeviceGrid(QWidget* parent) : QTableView(parent) {
    setModel(&model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    connect(this, &QAbstractItemView::clicked, this, [this] { emit RowClicked(); });
}

int TDeviceGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TDeviceGrid::SetCurrentRow(int row) {
    if (row < 0 || row >= model_.rowCount()) return;
    setCurrentIndex(model_.index(row, 0));
}

void TDeviceGrid::keyPressEvent(QKeyEvent* event) {
    const int before = CurrentRow();
    QTableView::keyPressEvent(event);
    if (CurrentRow() != before) emit RowClicked();
}

void TDeviceGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    dragging_ = false;
    dragStart_ = event->position().toPoint();
    dragFrom_ = event->button() == Qt::LeftButton ? rowAt(dragStart_.y()) : -1;
}

void TDeviceGrid::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        if (!dragging_ &&
            (event->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            dragging_ = true;
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        // While a row is dragged the selection stays on it.
        if (dragging_) return;
    }
    QTableView::mouseMoveEvent(event);
}

void TDeviceGrid::mouseReleaseEvent(QMouseEvent* event) {
    const bool dropped = dragging_ && event->button() == Qt::LeftButton;
    const int from = dragFrom_;
    const int to = DropRow(event->position().toPoint());
    dragging_ = false;
    dragFrom_ = -1;
    viewport()->unsetCursor();
    // Released on another row, this is no click.
    QTableView::mouseReleaseEvent(event);
    if (dropped && from != to) emit RowMoved(from, to);
}

int TDeviceGrid::DropRow(const QPoint& position) const {
    const int row = rowAt(position.y());
    if (row >= 0) return row;
    // Above the first row or below the last: to that end.
    return position.y() < 0 ? 0 : model_.rowCount() - 1;
}
