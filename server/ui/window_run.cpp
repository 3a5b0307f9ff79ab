#include "window_run.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#include "main_form.h"
#include "window_system.h"

int RunWindow(int argc, char** argv, const std::string& blockName, platform::TerminationSignals& termination,
              const platform::SingleInstance& instance) {
    // Without one Qt would abort the process with a message of its own.
    if (!platform::DisplayFound(argc, argv)) {
        std::fputs("dbserver: no display; use --headless\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    // Another copy of this program file runs: it keeps running, untouched.
    if (instance.State() == platform::SingleInstance::TState::AlreadyRunning) {
        QApplication::beep();
        return 0;
    }
    TForm1Options form;
    form.server.blockName = blockName;
    TForm1 Form1(form);

    // A signal ends the event loop, nested ones (an open error box) included;
    // the window is then closed as the user closes it, so its settings are
    // saved and everything is released in the normal order.
    bool signalled = false;
    std::unique_ptr<QSocketNotifier> notifier;
    if (termination.Descriptor() >= 0) {
        notifier = std::make_unique<QSocketNotifier>(termination.Descriptor(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
            if (termination.Take() == 0) return;
            signalled = true;
            QApplication::quit();
        });
    }

    Form1.show();
    const int code = application.exec();
    if (!signalled) return code;
    Form1.close();
    return 0;
}
