#include <QApplication>
#include <cstdio>

#include "roster_pad_window.h"
#include "window_system.h"

// RosterPad edits the target files in the current directory.
int main(int argc, char** argv) {
    // Without one Qt would abort the process with a message of its own.
    if (!platform::DisplayFound(argc, argv)) {
        std::fputs("RosterPad: no display\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RosterPad"));
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
