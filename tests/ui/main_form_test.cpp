// The main window under the offscreen platform: its controls through the
// Closed, Open and Running states, the lamps, the error box, the window's
// place on the screen, the log window, and an adapter pulled while running,
// with osprey against the KRS simulator on a virtual port.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "block_fields.h"
#include "krs_sim.h"
#include "main_form.h"
#include "port_combo_box.h"
#include "port_link.h"
#include "serial_ports.h"
#include "common/server_test_rig.h"
#include "sys_log.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsSupersetOf;

// Runs the event loop until `done`, within a deadline meant for a loaded
// machine.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Closes each error box as it opens and keeps what it showed.
class TErrorBoxes {
public:
    struct TShown {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        QRect geometry;
        QRect owner;  // the main window's frame then
    };

    TErrorBoxes() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->objectName() != "ErrorBox") return;
            const QWidget* owner = box->parentWidget();
            const QString more = box->informativeText();
            shown.push_back({box->windowTitle(), more.isEmpty() ? box->text() : box->text() + "\n\n" + more,
                             box->icon(), box->frameGeometry(), owner != nullptr ? owner->frameGeometry() : QRect()});
            box->accept();
        });
        timer_.start();
    }

    std::vector<TShown> shown;

private:
    QTimer timer_;
};

std::string KondoFile(const std::vector<int>& ids) {
    std::string devices;
    for (int id : ids) {
        devices += "<device><ID>" + std::to_string(id) +
                   "</ID><Name>KRS</Name><OperatingRange><min>3500</min>"
                   "<mid>7500</mid><max>11500</max></OperatingRange>"
                   "<ConversionGainOfAngle>29.62963</ConversionGainOfAngle></device>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><interface><ifname>krs0</ifname>"
           "<baudrate>115200</baudrate></interface><components>" +
           devices + "</components></root>";
}

QColor Colour(const QFrame* panel) { return panel->palette().color(QPalette::Window); }

class MainForm : public testing::Test {
protected:
    MainForm() {
        EXPECT_TRUE(platform::EnsureVirtualPortFolder());
        link = std::make_unique<krs_sim::TPortLink>(platform::VirtualPortFolder(), "krs0", sim.DevicePath());
    }
    ~MainForm() override { form.reset(); }

    void Start(std::string blockName = {}) {
        TForm1Options options;
        options.server.blockName = blockName.empty() ? block.name : blockName;
        options.server.settingsFile = settings;
        options.dataFolder = folder.Path();
        form = std::make_unique<TForm1>(options);
    }

    // Start-up on the KONDO series with the simulator's port chosen.
    void StartKondo(const std::vector<int>& ids = {0, 1, 2}) {
        WriteFile(folder / "arm_kondo.xml", KondoFile(ids));
        WriteSettings(settings, "[TARGET]\nINDEX=2\n[SYS]\nCOM=krs0\nBAUD=115200\n");
        Start();
        form->show();
    }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        const QString text = form->Log()->Memo1->toPlainText();
        for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
        return lines;
    }
    bool Logged(const std::string& line) const {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Enabled state of the target selector, port list, field, Start, Stop,
    // and the port button's state and caption.
    std::string Controls() const {
        const auto on = [](const QWidget* w) { return w->isEnabled() ? '1' : '0'; };
        return std::string{on(form->ComboBox1), on(form->ComboPortNum), on(form->BaudrateComboBox), on(form->Button1),
                           on(form->Button2)} +
               (form->PortOpenButton->isChecked() ? " down " : " up ") + form->PortOpenButton->text().toStdString();
    }

    TPrivateRuntimeDir runtime;
    TBlockNameGuard block;
    TTempDir folder;
    TDeviceTableGuard table;
    std::filesystem::path settings = folder / "Dbserver.ini";
    krs_sim::TKrsSim sim{krs_sim::TKrsSimOptions{.ids = {0, 1, 2}, .echo = true, .baudrate = 115200}};
    std::unique_ptr<krs_sim::TPortLink> link;
    TErrorBoxes boxes;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainForm, ControlsThroughClosedOpenAndRunning) {
    StartKondo();
    EXPECT_EQ(form->windowTitle(), "DB SERVER");
    EXPECT_EQ(form->size(), QSize(482, 99));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    ASSERT_EQ(form->ComboBox1->count(), 5);
    EXPECT_EQ(form->ComboBox1->itemText(4), "Go Simulation!");
    EXPECT_EQ(form->ComboBox1->currentText(), "KONDO KRS Series");
    EXPECT_EQ(form->ComboPortNum->SelectedPort(), "krs0");
    EXPECT_EQ(form->BaudrateComboBox->currentText(), "115200");
    EXPECT_EQ(form->Label19->text(), "BAUDRATE");
    EXPECT_EQ(form->Label12->text(), "[]");
    EXPECT_EQ(form->TreeView1->topLevelItem(0)->text(0), "root");
    EXPECT_FALSE(form->Button3->geometry().intersects(form->rect()));
    EXPECT_TRUE(Logged("FormCreate> I am " + std::to_string(sizeof(void*) * 8) + "bit"));
    EXPECT_TRUE(Logged(" gain offset addr=00002470"));
    EXPECT_TRUE(Logged(" ID=2 Assigned ids[2]=2"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Controls(), "11100 up Port Open");
    EXPECT_EQ(Colour(form->Panel1), QColor(0, 128, 0));
    EXPECT_EQ(Colour(form->Panel2), QColor(128, 0, 0));

    form->PortOpenButton->click();
    EXPECT_EQ(Controls(), "00010 down Port Close");
    const std::string device = (platform::VirtualPortFolder() / "krs0").string();
    const auto opened = LogLines();
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[opened.size() - 2], ">ActionPortOpen ......executed");
    EXPECT_THAT(opened.back(), testing::StartsWith("DX_OpenPort(\"" + device + "\",115200)="));
    EXPECT_NE(opened.back(), "DX_OpenPort(\"" + device + "\",115200)=0");

    form->Button1->click();
    EXPECT_EQ(Controls(), "00001 down Port Close");
    EXPECT_TRUE(
        Pump([&] { return Logged(">TMyThreadCyclic ......executed") && Logged(">TMyThreadPoll ......executed"); }));
    EXPECT_TRUE(Logged(">ActionMotionStart ......executed"));
    // Blinks between green and lime while both threads run.
    EXPECT_TRUE(Pump([&] { return Colour(form->Panel1) == QColor(0, 255, 0); }));
    EXPECT_TRUE(Pump([&] { return Colour(form->Panel1) == QColor(0, 128, 0); }));
    // The poll thread reads the servos of the simulator.
    EXPECT_TRUE(Pump([&] { return sim.Packets().size() > 10; }));

    form->Button2->click();
    EXPECT_EQ(Controls(), "00010 down Port Close");
    EXPECT_TRUE(Logged(">TMyThreadCyclic ......terminated"));
    EXPECT_TRUE(Logged(">TMyThreadPoll ......terminated"));
    EXPECT_TRUE(Pump([&] { return Colour(form->Panel1) == QColor(0, 128, 0); }));

    form->PortOpenButton->click();
    EXPECT_EQ(Controls(), "11100 up Port Open");
    EXPECT_EQ(LogLines().back(), ">ActionPortClose ......executed");
    EXPECT_EQ(form->Label12->text(), "[]");
}

TEST_F(MainForm, AlarmTurnsRedWhenAReadLeavesAStatusWord) {
    StartKondo({1, 2});
    form->PortOpenButton->click();
    form->Button1->click();
    ASSERT_EQ(Controls(), "00001 down Port Close");
    const PMemMap map = form->Core().Block().MyPMemMap;
    // Servo 2 stops answering: its read fails with a status word.
    sim.SetFaults(2, krs_sim::TServoFaults{.noReply = true});
    ASSERT_TRUE(Pump([&] { return block::LoadAlarm(map, 1) != 0; }));
    EXPECT_TRUE(Pump([&] { return Colour(form->Panel2) == QColor(255, 0, 0); }));
    EXPECT_EQ(block::LoadAlarm(map, 0), 0);

    sim.SetFaults(2, krs_sim::TServoFaults{});
    EXPECT_TRUE(Pump([&] { return Colour(form->Panel2) == QColor(128, 0, 0); }));
}

TEST_F(MainForm, PulledAdapterWhileRunningStopsClosesAndSaysSo) {
    // A simulator killed leaves its link behind: no device change is seen.
    for (const bool linkLeft : {false, true}) {
        SCOPED_TRACE(linkLeft ? "link left behind" : "link removed");
        krs_sim::TKrsSim bus{krs_sim::TKrsSimOptions{.ids = {0, 1, 2}}};
        // Held to the end: the terminal's node goes with the bus, but its
        // number is not given to another test's terminal meanwhile, which
        // would make the link left behind lead somewhere again.
        const int heldTerminal = open(bus.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(heldTerminal, 0);
        link.reset();
        link = std::make_unique<krs_sim::TPortLink>(platform::VirtualPortFolder(), "krs0", bus.DevicePath());
        StartKondo();
        form->PortOpenButton->click();
        form->Button1->click();
        ASSERT_TRUE(Pump([&] { return Logged(">TMyThreadPoll ......executed"); }));

        bus.Unplug();
        if (!linkLeft) link.reset();
        ASSERT_TRUE(Pump([&] { return form->Label12->text() == "[Device] krs0 Close"; }));
        EXPECT_EQ(Controls(), "11100 up Port Open");
        // A link whose terminal has gone is not listed.
        EXPECT_EQ(form->ComboPortNum->FindPortEntry("krs0"), -1);
        const auto lines = LogLines();
        const auto closed = std::find(lines.begin(), lines.end(), ">ActionPortClose ......executed");
        ASSERT_NE(closed, lines.end());
        EXPECT_EQ(std::count(closed, lines.end(), ">ActionPortClose ......executed"), 1);
        // The log says why, as the status line does: a saved log keeps it.
        ASSERT_NE(closed + 1, lines.end());
        EXPECT_EQ(closed[1], "[Device] krs0 Close");
        EXPECT_NE(std::find(lines.begin(), closed, ">TMyThreadCyclic ......terminated"), closed);
        EXPECT_NE(std::find(lines.begin(), closed, ">TMyThreadPoll ......terminated"), closed);
        EXPECT_EQ(Colour(form->Panel1), QColor(0, 128, 0));
        form.reset();
        link.reset();
        close(heldTerminal);
    }
}

TEST_F(MainForm, ErrorBoxIsCaptionedErrorAndPlacedOverTheWindow) {
    // The series' target file is missing.
    WriteSettings(settings, "[TARGET]\nINDEX=2\n");
    Start();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0];
    EXPECT_EQ(box.caption, "ERROR");
    // A first start in an empty data folder says where the file belongs.
    const std::string kondo = (folder / "arm_kondo.xml").string();
    EXPECT_EQ(box.text.toStdString(), "Cannot load XML file.\n\nThe target file is expected at " + kondo + ".");
    EXPECT_TRUE(Logged("TargetChange> " + kondo + ": No such file or directory"));
    // And the log, how to make it.
    EXPECT_TRUE(Logged("FormCreate> \"KONDO KRS Series\": its target file is expected at " + kondo +
                       " (RosterPad --dir " + folder.Path().string() +
                       " makes one; so does dbserver --scan --target \"KONDO KRS Series\" --port PORT --write-target)"))
        << testing::PrintToString(LogLines());
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    const window_rules::TRect screen = VirtualScreen();
    const window_rules::TPoint at = window_rules::ErrorBoxPosition(
        {box.owner.left(), box.owner.top(), box.owner.left() + box.owner.width(), box.owner.top() + box.owner.height()},
        box.geometry.width(), box.geometry.height(), screen);
    // Where the rule put it; a window manager would add no more than its frame.
    EXPECT_NEAR(box.geometry.left(), at.x, 20);
    EXPECT_NEAR(box.geometry.top(), at.y, 40);
    EXPECT_GE(box.geometry.left(), screen.left + 10);
    EXPECT_GE(box.geometry.top(), screen.top + 10);
}

TEST_F(MainForm, FolderInPlaceOfTheTargetFileShowsTheSameBoxAndLogsWhy) {
    std::filesystem::create_directory(folder / "arm_kondo.xml");
    WriteSettings(settings, "[TARGET]\nINDEX=2\n");
    Start();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string why = (folder / "arm_kondo.xml").string() + ": not a regular file";
    EXPECT_EQ(boxes.shown[0].text.toStdString(), "Cannot load XML file.\n\n" + why + ".");
    EXPECT_TRUE(Logged("TargetChange> " + why));
}

TEST_F(MainForm, WithoutBlockPortOpenShowsWhyAndStaysClosed) {
    WriteSettings(settings, "[TARGET]\nINDEX=-1\n[SYS]\nCOM=krs0\n");
    Start(block.name + "/missing");
    form->show();
    form->PortOpenButton->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.toStdString(), kNoSharedBlock);
    EXPECT_EQ(Controls(), "11100 up Port Open");
    EXPECT_EQ(LogLines().back(), " Cannot open COM port.");
}

TEST_F(MainForm, FieldFollowsThePickedKindOfPort) {
    StartKondo();
    const int network = form->ComboPortNum->FindPortEntry("NETWORK");
    form->ComboPortNum->setCurrentIndex(network);
    emit form->ComboPortNum->activated(network);
    EXPECT_EQ(form->Label19->text(), "IP:PORT");
    EXPECT_EQ(form->Label1->text(), "");
    EXPECT_EQ(form->BaudrateComboBox->geometry().left(), 190);
    EXPECT_EQ(form->BaudrateComboBox->width(), 150);
    // Only labels and geometry change, never the text.
    EXPECT_EQ(form->BaudrateComboBox->currentText(), "115200");

    const int serial = form->ComboPortNum->FindPortEntry("krs0");
    form->ComboPortNum->setCurrentIndex(serial);
    emit form->ComboPortNum->activated(serial);
    EXPECT_EQ(form->Label19->text(), "BAUDRATE");
    EXPECT_EQ(form->Label1->text(), "[bps]");
    EXPECT_EQ(form->BaudrateComboBox->geometry().left(), 210);
    EXPECT_EQ(form->BaudrateComboBox->width(), 106);
}

TEST_F(MainForm, UserTargetChangeBindsAndLoadsTheChosenSeries) {
    StartKondo();
    WriteFile(folder / "arm_gosim.xml", "<root><interface><baudrate>10.1.1.1:2000</baudrate></interface></root>");
    form->ComboBox1->setCurrentIndex(kSimulation);
    emit form->ComboBox1->activated(kSimulation);
    EXPECT_EQ(DriverApi.DriverBaseName, "plover");
    EXPECT_EQ(form->ComboPortNum->SelectedPort(), "NETWORK");
    EXPECT_EQ(form->BaudrateComboBox->currentText(), "10.1.1.1:2000");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainForm, StaysOnTheScreenAndRestoresItsPlace) {
    WriteSettings(settings, "[FORM]\nPOS.X=60\nPOS.Y=70\n[TARGET]\nINDEX=-1\n");
    Start();
    form->show();
    EXPECT_EQ(form->pos(), QPoint(60, 70));

    form->move(-300, -40);
    EXPECT_TRUE(Pump([&] { return form->pos() == QPoint(10, 10); }));
    const window_rules::TRect screen = VirtualScreen();
    form->move(screen.right, screen.bottom);
    const QPoint corner(screen.right - form->frameGeometry().width() - 10,
                        screen.bottom - form->frameGeometry().height() - 10);
    EXPECT_TRUE(Pump([&] { return form->pos() == corner; }));

    // A double click on the background shows the log window beside it, and
    // the next one hides it.
    const auto doubleClick = [&] {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 90), form->mapToGlobal(QPointF(5, 90)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &event);
    };
    EXPECT_FALSE(form->Log()->isVisible());
    doubleClick();
    EXPECT_TRUE(form->Log()->isVisible());
    EXPECT_TRUE(Pump([&] { return form->Log()->pos() == form->pos() + QPoint(10, 10); }));
    doubleClick();
    EXPECT_FALSE(form->Log()->isVisible());

    form->close();
    EXPECT_EQ(Setting(settings, "FORM", "POS.X"), std::to_string(corner.x()));
    EXPECT_EQ(Setting(settings, "FORM", "POS.Y"), std::to_string(corner.y()));
    EXPECT_EQ(Setting(settings, "FORM", "POS.XSize"), std::to_string(form->frameGeometry().width()));
    EXPECT_EQ(Setting(settings, "TARGET", "INDEX"), "-1");
}

TEST_F(MainForm, ClosingWhileRunningSavesPortAndBaud) {
    StartKondo();
    form->PortOpenButton->click();
    form->Button1->click();
    ASSERT_TRUE(Pump([&] { return Logged(">TMyThreadPoll ......executed"); }));
    form->close();
    EXPECT_FALSE(IsDriverBound());
    EXPECT_EQ(Setting(settings, "SYS", "COM"), "krs0");
    EXPECT_EQ(Setting(settings, "SYS", "BAUD"), "115200");
    EXPECT_EQ(Setting(settings, "TARGET", "INDEX"), "2");
}

}  // namespace

int main(int argc, char** argv) {
    // Without a display, also when the test list is asked for.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
