#include <QApplication>
#include <cstdio>

#include "command_line.h"
#include "console_output.h"
#include "roster_pad_window.h"
#include "target_folder.h"
#include "window_system.h"

// RosterPad edits the target files of one folder: the one --dir names, else
// the current directory (an installed copy: the server's data folder).
int main(int argc, char** argv) {
    platform::UseParentConsole();
    CLI::App app{"RosterPad: the editor of the target files"};
    app.set_version_flag("--version", "RosterPad " DBSERVER_VERSION);
    std::string dir;
    app.add_option("--dir", dir,
                   "folder of the target files (default: the current folder; for an installed "
                   "copy the data folder of the server)")
        ->type_name("DIR");
    // What is not ours is Qt's (-platform, -display, ...).
    app.allow_extras();
    TTargetFolder folder;
    if (const auto ended = ParseCommandLine(app, argc, argv)) return *ended;
    if (const auto notOurs = NotWindowOptions(app.remaining()); !notOurs.empty())
        return UsageError(app, NotExpectedText(notOurs));
    if (dir.empty()) {
        folder = DefaultTargetFolder(platform::ThisProgramsPlaces());
        if (!folder.problem.empty()) {
            std::fprintf(stderr, "RosterPad: %s\n", folder.problem.c_str());
            return kExitFailed;
        }
    } else {
        folder = OpenTargetFolder(dir);
        if (!folder.problem.empty()) {
            std::fprintf(stderr, "RosterPad: --dir %s: %s\n", dir.c_str(), folder.problem.c_str());
            return kExitFailed;
        }
    }

    // Without one Qt would abort the process with a message of its own.
    if (!platform::DisplayFound(argc, argv)) {
        std::fputs("RosterPad: no display\n", stderr);
        return kExitFailed;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RosterPad"));
    TForm1 Form1(folder.path);
    Form1.show();
    return QApplication::exec();
}
