// SIGTERM for the running window under the offscreen platform: sent to this
// process while an error box of the main window is open (Port Open without
// the shared block), and before the next box opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <csignal>

#include "common/block_names.h"
#include "main_form.h"
#include "server_core.h"
#include "termination_watch.h"
#include "common/virtual_ports.h"

namespace {

using namespace std::chrono_literals;

platform::TTerminationSignals* gTermination = nullptr;

bool ErrorBoxOpen() {
    const QWidget* box = QApplication::activeModalWidget();
    return box != nullptr && box->objectName() == "ErrorBox";
}

// Sends SIGTERM to this process once the main window's error box is open.
class TSignalOnBox {
public:
    TSignalOnBox() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (sent || !ErrorBoxOpen()) return;
            sent = true;
            kill(getpid(), SIGTERM);
        });
        timer_.start();
    }
    bool sent = false;

private:
    QTimer timer_;
};

// Where the fault is, a box waits for a click that never comes: after a
// generous deadline every loop is ended with a code the test refuses, and
// the open box is closed as a user would.
class TDeadline {
public:
    static constexpr int kGaveUp = 99;
    TDeadline() {
        timer_.setSingleShot(true);
        timer_.setInterval(30s);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            expired = true;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
            QCoreApplication::exit(kGaveUp);
        });
        timer_.start();
    }
    bool expired = false;

private:
    QTimer timer_;
};

class TerminationWatch : public testing::Test {
protected:
    TerminationWatch() {
        WriteFile(folder / "Dbserver.ini", "[TARGET]\nINDEX=-1\n");
        TForm1Options options;
        // No block of that name can be made: Port Open shows a box.
        options.server.blockName = block.name + "/missing";
        options.server.settingsFile = folder / "Dbserver.ini";
        options.dataFolder = folder.Path();
        form = std::make_unique<TForm1>(options);
        form->show();
    }

    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir folder;
    std::unique_ptr<TForm1> form;
};

TEST_F(TerminationWatch, ASignalWhileABoxIsOpenEndsTheBoxAndTheLoopAndLaterBoxesDoNotWait) {
    TTerminationWatch watch(*gTermination);
    TSignalOnBox signal;
    TDeadline deadline;
    bool handlerReturned = false;
    QTimer::singleShot(0, [&] {
        form->PortOpenButton->click();
        handlerReturned = true;
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(signal.sent);
    EXPECT_TRUE(handlerReturned);
    EXPECT_TRUE(watch.Signalled());
    EXPECT_FALSE(ErrorBoxOpen());

    // The shutdown may still meet a box: it closes by itself.
    form->PortOpenButton->click();
    EXPECT_FALSE(deadline.expired);
    EXPECT_EQ(form->Core().State(), TServerCore::TState::Closed);
    form->close();
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, as the program makes it.
    platform::TTerminationSignals termination;
    gTermination = &termination;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
