// The main window's Windows ways under the offscreen platform: the
// system's device-change message arms the 300 ms rebuild, and a drag is
// kept inside the virtual screen (WM_MOVING).

#include <gtest/gtest.h>

#include <windows.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "main_form.h"
#include "window_platform.h"

namespace {

namespace fs = std::filesystem;

bool Pump(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 20000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class TDataFolder {
public:
    TDataFolder() : path_(fs::temp_directory_path() / ("dbserver-form-" + std::to_string(GetCurrentProcessId()))) {
        fs::create_directories(path_);
    }
    ~TDataFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

TEST(MainFormWin32, TheDeviceChangeMessageRebuildsThePortList300msLater) {
    TDataFolder folder;
    // No target series: no driver and no error box at start-up.
    std::ofstream(folder.Path() / "Dbserver.ini") << "[TARGET]\nINDEX=-1\n";
    TForm1Options options;
    options.server.blockName = "Local\\dbserver-form-test-" + std::to_string(GetCurrentProcessId());
    options.server.settingsFile = folder.Path() / "Dbserver.ini";
    options.dataFolder = folder.Path();
    TForm1 form(options);
    form.show();
    ASSERT_FALSE(form.Timer1->isActive());

    // As the windows platform hands on the system's message (it is sent,
    // and cannot be posted).
    const auto deviceChange = [](WPARAM code) {
        MSG msg{nullptr, WM_DEVICECHANGE, code, 0, 0, {}};
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
    };
    deviceChange(0x8001);  // query remove
    EXPECT_FALSE(form.Timer1->isActive());
    deviceChange(0x8000);  // arrival
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 300);
    // One rebuild, and the timer stops.
    EXPECT_TRUE(Pump([&] { return !form.Timer1->isActive(); }));
    form.close();
}

// A window of the system's own, as the main window is under the windows
// platform (the offscreen one has none).
class TPlainWindow {
public:
    TPlainWindow(int width, int height)
        : hwnd_(CreateWindowExW(0, L"STATIC", L"moving", WS_POPUP, 100, 100, width, height, nullptr, nullptr, nullptr,
                                nullptr)) {}
    ~TPlainWindow() { DestroyWindow(hwnd_); }
    HWND Handle() const { return hwnd_; }

private:
    HWND hwnd_;
};

TEST(MainFormWin32, ADraggedWindowStaysTenPixelsInsideTheVirtualScreen) {
    const TPlainWindow window(200, 100);
    ASSERT_NE(window.Handle(), nullptr);
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const struct {
        RECT proposed;
        RECT kept;
    } cases[] = {
        {{left - 50, top - 40, left + 150, top + 60}, {left + 10, top + 10, left + 210, top + 110}},
        {{right - 100, bottom - 20, right + 100, bottom + 80}, {right - 210, bottom - 110, right - 10, bottom - 10}},
        {{left + 300, top + 200, left + 500, top + 300}, {left + 300, top + 200, left + 500, top + 300}},
    };
    for (const auto& c : cases) {
        RECT rect = c.proposed;
        MSG msg{window.Handle(), WM_MOVING, 9, reinterpret_cast<LPARAM>(&rect), 0, {}};
        qintptr result = 0;
        EXPECT_TRUE(MainWindowMessage("windows_generic_MSG", &msg, &result));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(rect.left, c.kept.left);
        EXPECT_EQ(rect.top, c.kept.top);
        EXPECT_EQ(rect.right, c.kept.right);
        EXPECT_EQ(rect.bottom, c.kept.bottom);
    }
    // Other first parameters and other messages take the default way.
    RECT rect = cases[0].proposed;
    MSG other{window.Handle(), WM_MOVING, 0, reinterpret_cast<LPARAM>(&rect), 0, {}};
    qintptr result = 0;
    EXPECT_FALSE(MainWindowMessage("windows_generic_MSG", &other, &result));
    other.message = WM_MOVE;
    other.wParam = 9;
    EXPECT_FALSE(MainWindowMessage("windows_generic_MSG", &other, &result));
    EXPECT_EQ(rect.left, cases[0].proposed.left);
}

}  // namespace

int main(int argc, char** argv) {
    // wine passes no QT_* variable on: the platform on the command line.
    std::vector<char*> args(argv, argv + argc);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    args.push_back(platform);
    args.push_back(offscreen);
    int count = static_cast<int>(args.size());
    QApplication application(count, args.data());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
