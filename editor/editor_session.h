#pragma once
// RosterPad's session, apart from any window: which series the table holds,
// which one the target list shows, which was picked last and whether its
// file was missing, and whether the table has edits that were not saved.
// The window reports what happened, asks the user what this asks, and
// shows the state.

#include <functional>
#include <optional>
#include <string>

class TEditorSession {
public:
    // Asks the user a yes-or-no question; true: go on.
    using TConfirm = std::function<bool(const std::string& question)>;

    explicit TEditorSession(TConfirm confirm) : confirm_(std::move(confirm)) {}

    // The series whose file the table holds; -1: none.
    int TableSeries() const { return tableSeries_; }
    // The target list's choice as last handled: a refused change goes back to it.
    int ListSeries() const { return listSeries_; }
    // The series last picked in the target list, kept when it had no file:
    // "New" starts a file for it. -1 before the first pick.
    int PickedSeries() const { return pickedSeries_; }
    // The series picked last when it had no file; -1 once a table is shown.
    int MissingSeries() const { return missingSeries_; }
    // The table changed since it was loaded, started or saved.
    bool Modified() const { return modified_; }

    // True when nothing unsaved would be lost, or the user agrees to lose
    // it. Edits made while no series' table is shown can go nowhere and are
    // not asked for.
    bool MayDiscardEdits() const;

    // A series picked in the target list. False when the user keeps the
    // unsaved edits: the list goes back to ListSeries().
    bool Pick(int series);
    // "New": the series to start an empty table for; none before a pick, or
    // when the user keeps the unsaved edits.
    std::optional<int> StartNew() const;

    void MarkModified() { modified_ = true; }
    // The target list shows `series` now.
    void ListShows(int series) { listSeries_ = series; }
    // The table is now series `series`'s, with no edits: loaded from its
    // file (also when the read stopped early), started afresh, or saved.
    void TableIs(int series);
    // The series picked has no file: the table is empty and no series'.
    void FileMissing(int series);

private:
    TConfirm confirm_;
    int tableSeries_ = -1;
    int listSeries_ = -1;
    int pickedSeries_ = -1;
    int missingSeries_ = -1;
    bool modified_ = false;
};
