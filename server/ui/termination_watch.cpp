#include "termination_watch.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

#include "window_platform.h"

TTerminationWatch::TTerminationWatch(platform::TTerminationSignals& termination) : termination_(termination) {
    if (termination_.Descriptor() < 0) return;
    notifier_ = WatchReadable(termination_.Descriptor(), [this] { Take(); });
    QApplication::instance()->installEventFilter(this);
}

TTerminationWatch::~TTerminationWatch() {
    if (QCoreApplication* application = QApplication::instance()) application->removeEventFilter(this);
}

void TTerminationWatch::Take() {
    if (termination_.Take() == 0) return;
    signalled_ = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(widget);
        if (box != nullptr && box->isVisible()) box->reject();
    }
    // exit, not quit: quit would close the windows at once, under the
    // handler that opened the box, which goes on when the box returns.
    QCoreApplication::exit(0);
}

bool TTerminationWatch::eventFilter(QObject* watched, QEvent* event) {
    if (signalled_ && event->type() == QEvent::Show) {
        // Queued: its loop is not running yet while it is being shown.
        if (auto* box = qobject_cast<QDialog*>(watched))
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
