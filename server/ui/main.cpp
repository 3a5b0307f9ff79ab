// dbserver: owns the shared memory block and keeps it and the servos in
// step through the driver of the chosen target series.

#include <CLI/CLI.hpp>

#include <QApplication>

#include "main_form.h"
#include "program_path.h"
#include "single_instance.h"

namespace {

struct TCommandLine {
    std::string blockName = DBS_MEMMAP_NAME;
};

int RunWindow(int argc, char** argv, const TCommandLine& options,
              const platform::SingleInstance& instance) {
    QApplication application(argc, argv);
    // Another copy of this program file runs: it keeps running, untouched.
    if (instance.State() == platform::SingleInstance::TState::AlreadyRunning) {
        QApplication::beep();
        return 0;
    }
    TForm1Options form;
    form.server.blockName = options.blockName;
    TForm1 Form1(form);
    Form1.show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"dbserver: the shared memory block of the servo bus and the window that drives it"};
    TCommandLine options;
    app.add_option("--block-name", options.blockName, "name of the shared memory block")->capture_default_str();
    // What is not ours is Qt's (-platform, -display, ...).
    app.allow_extras();
    CLI11_PARSE(app, argc, argv);

    // Held until the process ends.
    const platform::SingleInstance instance(platform::ProgramFileName().string());
    if (instance.State() == platform::SingleInstance::TState::Failed) return 1;
    return RunWindow(argc, argv, options, instance);
}
