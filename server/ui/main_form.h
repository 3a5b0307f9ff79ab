#pragma once
// TForm1, the main window "DB SERVER": the controls of the server and their
// handlers. The handlers read the controls, call the controller and set
// the controls from its state; the rules live in the controller.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "qt_device_change.h"
#include "server_config.h"
#include "server_core.h"
#include "window_rules.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class TPortComboBox;
class TSysLog;
class TSystemPortSource;

inline constexpr const char* kFormCaption = "DB SERVER";
inline constexpr int kClientWidth = 482;
inline constexpr int kClientHeight = 99;

struct TForm1Options {
    TServerOptions server;
    // Target files and log files (the settings file is server.settingsFile);
    // empty: the program's folder.
    std::filesystem::path dataFolder;
    // Where the port list comes from; null: the machine's ports.
    TPortSource* portSource = nullptr;
};

// The rectangle that spans every screen.
window_rules::TRect VirtualScreen();

class TForm1 : public QWidget, private TServerView {
    Q_OBJECT

public:
    // Creates the controls and runs FormCreate.
    explicit TForm1(TForm1Options options = {});
    ~TForm1() override;

    TServerCore& Core() { return *core_; }
    TSysLog* Log() const { return SysLog.get(); }

    // Shows a modal box captioned "ERROR", placed over the main window.
    void ShowErrorBox(const std::string& message) override;

    QLabel* Label2;  // "I/F"
    TPortComboBox* ComboPortNum;
    QLabel* Label19;
    QComboBox* BaudrateComboBox;
    QLabel* Label1;
    QPushButton* PortOpenButton;
    QLabel* Label12;
    QLabel* Label3;  // "Target"
    QComboBox* ComboBox1;
    QLabel* Label4;
    QFrame* Panel1;
    QLabel* Label5;
    QFrame* Panel2;
    QPushButton* Button1;
    QPushButton* Button2;
    // Below the client area, never visible.
    QPushButton* Button3;
    QTreeWidget* TreeView1;

    QTimer* Timer1;
    QTimer* Timer2;
    QAction* ActionPortOpen;
    QAction* ActionPortClose;
    QAction* ActionPortOpenButton;
    QAction* ActionPortCloseButton;
    QAction* ActionMotionStart;
    QAction* ActionMotionStop;

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void FormDblClick();
    void KeepInsideScreen();
    // Puts the frame's top-left corner there, whatever the native window's state.
    void MoveFrameTo(int left, int top);

    void ComboBox1Change();
    void ComboPortNumChange() override;
    void OnActionPortOpen();
    void OnActionPortClose();
    void OnActionPortOpenButton();
    void OnActionPortCloseButton();
    void OnActionMotionStart();
    void OnActionMotionStop();
    void PortButtonClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Timer1Timer();
    void Timer2Timer();
    // Control states of the connection and motion (Closed, Open, Running).
    void ShowState();
    void ShowOutline(const TDocumentOutline& outline);

    // The view of the controller.
    void RefreshPortList() override;
    std::vector<TPortEntry> PortEntries() const override;
    int SelectedPortIndex() const override;
    void SelectPortEntry(int index) override;
    std::string BaudText() const override;
    void SetBaudText(const std::string& text) override;
    int TargetIndex() const override;
    void SetTargetIndex(int index) override;

    TForm1Options options_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<TSystemPortSource> systemPorts_;
    TPortSource* portSource_;
    // Owned here, with the main window as its Qt parent: released before
    // the window's children are.
    std::unique_ptr<TSysLog> SysLog;
    std::unique_ptr<TServerConfigLoader> loader_;
    std::unique_ptr<TServerCore> core_;
    std::unique_ptr<TQtOneShotTimer> rebuildTimer_;
    std::unique_ptr<TDeviceChangeNotifier> notifier_;
    bool shown_ = false;
    bool closed_ = false;
};
