#include <QApplication>

#include "roster_pad_window.h"

// RosterPad edits the target files in the current directory.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RosterPad"));
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
