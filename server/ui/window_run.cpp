#include "window_run.h"

#include <QApplication>
#include <cstdio>
#include <type_traits>

#include "console_output.h"
#include "main_form.h"
#include "program_path.h"
#include "startup_watch.h"
#include "termination_watch.h"
#include "window_system.h"

// The window library's entry point (TRunWindowEntry), the only symbol it
// exports.
extern "C" __attribute__((visibility("default"))) int DbsRunWindow(int argc, char** argv,
                                                                   const TWindowRunOptions& options,
                                                                   platform::TTerminationSignals& termination,
                                                                   const platform::TSingleInstance& instance) {
    // The event loop's watch takes the signals only once it runs, and only
    // while the window's thread is free to run it.
    platform::TStartupWatch startup(termination, "dbserver");
    // Without one Qt would abort the process with a message of its own.
    if (!platform::DisplayFound(argc, argv)) {
        std::fputs("dbserver: no display; use --headless\n", stderr);
        return 1;
    }
    platform::CloseOwnConsole();
    QApplication application(argc, argv);
    // Another copy of this program file runs: it keeps running, untouched.
    if (instance.State() == platform::TSingleInstance::TState::AlreadyRunning) {
        QApplication::beep();
        return 0;
    }
    // Made before the window: the boxes of its start-up run loops of their
    // own, and a signal must end those too.
    TTerminationWatch watch(termination);
    TForm1Options form;
    form.server.blockName = options.blockName;
    form.server.traceFile = options.traceFile;
    form.server.settingsFile = options.dataFolder / DefaultIniFileName(platform::ProgramFileName());
    form.dataFolder = options.dataFolder;
    TForm1 Form1(form);

    startup.End();
    int code = 0;
    if (!watch.Signalled()) {
        Form1.show();
        code = application.exec();
    }
    if (!watch.Signalled()) return code;
    // Closed as the user closes it, so its settings are saved and
    // everything is released in the normal order.
    Form1.close();
    return 0;
}

static_assert(std::is_same_v<decltype(&DbsRunWindow), TRunWindowEntry>);
