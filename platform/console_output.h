#pragma once
// Standard output and error of a program that is a window program on
// Windows (the system starts it without a console, so its Start menu entry
// opens no console window): started from a console, it writes there all
// the same. Elsewhere the streams are there already and this does nothing.

namespace platform {

// Call first in main, before anything is written.
void UseParentConsole();

// For a console program that opens a window: the console window that the
// system opened for this program alone (started from the Start menu or
// Explorer) is closed; a console it shares with others (a command prompt)
// stays, with its Ctrl+C. Nothing elsewhere.
void CloseOwnConsole();

}  // namespace platform
