#pragma once
// SIGINT and SIGTERM for the window: from the moment this is made, a signal
// ends every event loop that runs, an open box's included, and a box opened
// afterwards is closed as it opens, so that nothing waits for a click. The
// window is then closed by whoever ran the main loop, outside any handler.

#include <QObject>
#include <memory>

#include "signals.h"

class TTerminationWatch : public QObject {
public:
    // Needs the QApplication.
    explicit TTerminationWatch(platform::TTerminationSignals& termination);
    ~TTerminationWatch() override;

    // A signal has come.
    bool Signalled() const { return signalled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Take();

    platform::TTerminationSignals& termination_;
    std::unique_ptr<QObject> notifier_;
    bool signalled_ = false;
};
