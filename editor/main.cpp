#include <CLI/CLI.hpp>

#include <QApplication>
#include <cstdio>

#include "console_output.h"
#include "roster_pad_window.h"
#include "target_folder.h"
#include "window_system.h"

namespace {

// A mistake on the command line, a folder that cannot be used included.
constexpr int kUsageError = 2;

}  // namespace

// RosterPad edits the target files of one folder: the one --dir names, else
// the current directory (an installed copy: the server's data folder).
int main(int argc, char** argv) {
    platform::UseParentConsole();
    CLI::App app{"RosterPad: the editor of the target files"};
    std::string dir;
    app.add_option("--dir", dir,
                   "folder of the target files (default: the current folder; for an installed "
                   "copy the data folder of the server)")
        ->type_name("DIR");
    // What is not ours is Qt's (-platform, -display, ...).
    app.allow_extras();
    TTargetFolder folder;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : kUsageError;
    }
    if (dir.empty()) {
        folder = DefaultTargetFolder(platform::ThisProgramsPlaces());
        if (!folder.problem.empty()) {
            std::fprintf(stderr, "RosterPad: %s\n", folder.problem.c_str());
            return kUsageError;
        }
    } else {
        folder = OpenTargetFolder(dir);
        if (!folder.problem.empty()) {
            std::fprintf(stderr, "RosterPad: --dir %s: %s\n", dir.c_str(), folder.problem.c_str());
            return kUsageError;
        }
    }

    // Without one Qt would abort the process with a message of its own.
    if (!platform::DisplayFound(argc, argv)) {
        std::fputs("RosterPad: no display\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RosterPad"));
    TForm1 Form1(folder.path);
    Form1.show();
    return QApplication::exec();
}
