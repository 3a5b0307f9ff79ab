#pragma once
// The device table on screen: a model that shows TDeviceRows, and the grid
// that draws it with whole rows selected, rows draggable to another place
// and no cell edited in place.

#include <QAbstractTableModel>
#include <QPoint>
#include <QTableView>

#include "device_rows.h"

class TDeviceRowsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    const TDeviceRows& Rows() const { return rows_; }

    // Each change of the rows goes through here, so the grid follows it.
    void Assign(std::vector<TDeviceRow> rows);
    void Clear() { Assign({}); }
    void SetRow(int row, TDeviceRow values);
    void AddTail();
    void Insert(int row);
    void Delete(int row);
    void Move(int from, int to);
    bool DropRowsWithoutId();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TDeviceRows rows_;
};

class TDeviceGrid : public QTableView {
    Q_OBJECT

public:
    explicit TDeviceGrid(QWidget* parent = nullptr);

    TDeviceRowsModel& Model() { return model_; }
    const TDeviceRows& Rows() const { return model_.Rows(); }
    // The current row, or -1.
    int CurrentRow() const;
    void SetCurrentRow(int row);

signals:
    // A row was clicked, or the user moved the current row with the keys.
    void RowClicked();
    // A row was dragged from one place to another.
    void RowMoved(int from, int to);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int DropRow(const QPoint& position) const;

    TDeviceRowsModel model_;
    int dragFrom_ = -1;
    QPoint dragStart_;
    bool dragging_ = false;
};
