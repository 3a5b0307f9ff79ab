#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "device_apis.h"
#include "first_start.h"
#include "port_combo_box.h"
#include "program_path.h"
#include "sys_log.h"
#include "target_series.h"
#include "window_common.h"
#include "window_platform.h"

namespace {

// Geometry of the baud/endpoint field for a baud rate and for host:port.
constexpr int kFieldTop = 6;
constexpr int kFieldHeight = 22;
const QRect kBaudField(210, kFieldTop, 106, kFieldHeight);
const QRect kEndpointField(190, kFieldTop, 150, kFieldHeight);

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QFrame* MakeLamp(QWidget* parent, const char* name, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    panel->setGeometry(geometry);
    return panel;
}

void SetLamp(QFrame* panel, TLamp lamp) {
    const TRgb rgb = LampColour(lamp);
    const QColor colour(rgb.r, rgb.g, rgb.b);
    QPalette palette = panel->palette();
    if (palette.color(QPalette::Window) == colour) return;
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
}

QAction* MakeAction(QWidget* parent, const char* name) {
    auto* action = new QAction(parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

window_rules::TRect RectOf(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

void AddOutlineItems(const TDocumentOutline& outline, TDocumentOutline::TEntry entry, QTreeWidgetItem* item) {
    for (int k = 0; k < outline.ChildCount(entry); ++k) {
        const TDocumentOutline::TEntry child = outline.Child(entry, k);
        auto* childItem = new QTreeWidgetItem(item, {Text(outline.Text(child))});  // owned by its parent item
        AddOutlineItems(outline, child, childItem);
    }
}

}  // namespace

window_rules::TRect VirtualScreen() {
    QRect all;
    for (const QScreen* screen : QGuiApplication::screens()) all = all.united(screen->geometry());
    return RectOf(all);
}

TForm1::TForm1(TForm1Options options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      options_(std::move(options)),
      dataFolder_(options_.dataFolder.empty() ? platform::ProgramFolder() : options_.dataFolder) {
    if (options_.portSource != nullptr) {
        portSource_ = options_.portSource;
    } else {
        systemPorts_ = std::make_unique<TSystemPortSource>();
        portSource_ = systemPorts_.get();
    }
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() { FormClose(); }

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kFormCaption));
    setFixedSize(kClientWidth, kClientHeight);

    Label2 = MakeLabel(this, "Label2", QStringLiteral("I/F"), 6, 10);
    ComboPortNum = new TPortComboBox(this);
    ComboPortNum->setGeometry(24, kFieldTop, 110, kFieldHeight);
    Label19 = MakeLabel(this, "Label19", QStringLiteral("BAUD RATE"), 140, 10);
    BaudrateComboBox = NewBaudField(this);
    BaudrateComboBox->setGeometry(kBaudField);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("[bps]"), 320, 10);
    Label1->setFixedWidth(30);
    PortOpenButton = MakeButton(this, "PortOpenButton", QStringLiteral("Port Open"), QRect(350, 5, 86, 24));
    PortOpenButton->setCheckable(true);
    // Room for "[Device] <port> Close", which the top bar has not.
    Label12 = MakeLabel(this, "Label12", QStringLiteral("[]"), 8, 72);
    Label12->setFixedWidth(260);

    Label3 = MakeLabel(this, "Label3", QStringLiteral("Target"), 6, 44);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const TTargetSeries& series : kTargetSeries) ComboBox1->addItem(Text(series.text));
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setGeometry(50, 40, 210, kFieldHeight);

    QFont lampFont(QStringLiteral("Tahoma"));
    lampFont.setBold(true);
    lampFont.setPixelSize(11);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Running"), 276, 40);
    Label4->setFont(lampFont);
    Label4->adjustSize();
    Panel1 = MakeLamp(this, "Panel1", QRect(328, 37, 41, 20));
    SetLamp(Panel1, TLamp::Green);
    Label5 = MakeLabel(this, "Label5", QStringLiteral("Alarm"), 288, 66);
    Label5->setFont(lampFont);
    Label5->adjustSize();
    Panel2 = MakeLamp(this, "Panel2", QRect(328, 63, 41, 20));
    SetLamp(Panel2, TLamp::Maroon);
    Button1 = MakeButton(this, "Button1", QStringLiteral("Start"), QRect(392, 35, 75, 25));
    Button1->setEnabled(false);
    Button2 = MakeButton(this, "Button2", QStringLiteral("Stop"), QRect(392, 66, 75, 25));
    Button2->setEnabled(false);

    Button3 = MakeButton(this, "Button3", QStringLiteral("Load Config"), QRect(8, kClientHeight + 20, 90, 25));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setGeometry(104, kClientHeight + 20, 200, 150);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kPortRebuildDelay);
    Timer1->setSingleShot(true);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(static_cast<int>(kStatusTickInterval.count()));
    rebuildTimer_ = std::make_unique<TQtOneShotTimer>(*Timer1);

    ActionPortOpen = MakeAction(this, "ActionPortOpen");
    ActionPortClose = MakeAction(this, "ActionPortClose");
    ActionPortOpenButton = MakeAction(this, "ActionPortOpenButton");
    ActionPortCloseButton = MakeAction(this, "ActionPortCloseButton");
    ActionMotionStart = MakeAction(this, "ActionMotionStart");
    ActionMotionStop = MakeAction(this, "ActionMotionStop");

    // Picks by the user only: selections made by code run no handler.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
    connect(ComboPortNum, &QComboBox::activated, this, &TForm1::ComboPortNumChange);
    connect(ActionPortOpen, &QAction::triggered, this, &TForm1::OnActionPortOpen);
    connect(ActionPortClose, &QAction::triggered, this, &TForm1::OnActionPortClose);
    connect(ActionPortOpenButton, &QAction::triggered, this, &TForm1::OnActionPortOpenButton);
    connect(ActionPortCloseButton, &QAction::triggered, this, &TForm1::OnActionPortCloseButton);
    connect(ActionMotionStart, &QAction::triggered, this, &TForm1::OnActionMotionStart);
    connect(ActionMotionStop, &QAction::triggered, this, &TForm1::OnActionMotionStop);
    connect(PortOpenButton, &QPushButton::clicked, this, &TForm1::PortButtonClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
}

void TForm1::FormCreate() {
    SysLog = std::make_unique<TSysLog>(TInitalLogData{"sharemem.ini", "LOG", 1000, false}, this, dataFolder_);
    loader_ = std::make_unique<TServerConfigLoader>(dataFolder_);
    loader_->OnOutline = [this](const TDocumentOutline& outline) { ShowOutline(outline); };
    TServerView& view = *this;
    core_ = std::make_unique<TServerCore>(*SysLog, view, loader_.get(), options_.server);
    // A new user's first start: after the boxes, the log shows the way to
    // a series that can run.
    if (const TTargetChange target = core_->FormCreate(); WantsFirstStartHint(target))
        SysLog->DoPrintf("FormCreate> %s\r\n",
                         FirstStartHint(TargetIndex(), dataFolder_, TChooser::TargetList, DriverInstalled).c_str());
    // After the device database was bound, which it watches.
    notifier_ = std::make_unique<TDeviceChangeNotifier>(
        DeviceApis(), [this](platform::TDeviceEvent event) { WmDevChange(*rebuildTimer_, event); }, this);
    ShowState();
    Timer2->start();
}

void TForm1::setVisible(bool visible) {
    // The place is restored before the window goes to the window system:
    // a position given then is the frame's, and the window manager puts the
    // frame there. Given later, Qt takes it as the client area's until it
    // knows the frame.
    if (visible && !shown_) {
        shown_ = true;
        FormShow();
    }
    QWidget::setVisible(visible);
}

void TForm1::FormShow() {
    const TWinPos saved = core_->RestoreWindowPos({x(), y()});
    // The frame's size is not known before the window manager has framed
    // the window; the client area's stands in, and the first move once it
    // is framed keeps the rest of the frame inside.
    const window_rules::TPoint at =
        window_rules::OpeningPosition({saved.X, saved.Y}, width(), height(), VirtualScreen());
    MoveFrameTo(at.x, at.y);
}

void TForm1::MoveFrameTo(int left, int top) {
    move(left, top);
    // Once the native window is made (shown, or made early by a start-up
    // error box), a move places it by its client area and tells the window
    // manager so (static gravity on X): made early, its frame is not known
    // yet and the title bar would open above the place; shown, a window
    // manager's later move would place the client area too. The place is
    // given once more as the frame's.
    if (QWindow* window = windowHandle(); window != nullptr && testAttribute(Qt::WA_WState_Created))
        window->setFramePosition(QPoint(left, top));
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        FormClose();
        event->accept();
    } else {
        event->ignore();
    }
}

bool TForm1::FormCloseQuery() {
    if (closed_) return true;
    // A window closed before it was shown (a signal during start-up) has no
    // place of its own: the saved one stays.
    std::optional<std::pair<TWinPos, TWinSize>> place;
    if (shown_) {
        const QRect frame = frameGeometry();
        place = std::pair{TWinPos{frame.x(), frame.y()}, TWinSize{frame.width(), frame.height()}};
    }
    core_->SaveOnCloseQuery(place);
    return true;
}

void TForm1::FormClose() {
    if (closed_) return;
    closed_ = true;
    Timer1->stop();
    Timer2->stop();
    // Its watch of the device database goes before the database does.
    notifier_.reset();
    core_->FormClose();
    SysLog.reset();
}

void TForm1::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    FormDblClick();
}

void TForm1::FormDblClick() {
    if (!SysLog) return;
    SysLog->move(x() + 10, y() + 10);
    SysLog->setVisible(!SysLog->isVisible());
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    return MainWindowMessage(eventType, message, result) || QWidget::nativeEvent(eventType, message, result);
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The moves before the window is shown come before its frame is known:
    // a correction then would place the client area, not the frame.
    if (isVisible()) KeepInsideScreen();
}

void TForm1::KeepInsideScreen() {
    const QRect frame = frameGeometry();
    window_rules::TRect rect = RectOf(frame);
    const window_rules::TRect screen = VirtualScreen();
    if (screen.right <= screen.left || screen.bottom <= screen.top) return;
    window_rules::KeepInsideScreen(rect, screen, frame.width(), frame.height());
    // A corrected position moves the window once more; there it stays.
    if (rect.left != frame.left() || rect.top != frame.top()) MoveFrameTo(rect.left, rect.top);
}

void TForm1::ShowErrorBox(const std::string& message) {
    try {
        // The fixed text first; what follows a blank line (where a file was
        // looked for) below it, as the box's informative text.
        const std::size_t blank = message.find("\n\n");
        QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"), Text(message.substr(0, blank)), QMessageBox::Ok,
                        this);
        if (blank != std::string::npos) box.setInformativeText(Text(message.substr(blank + 2)));
        box.setObjectName(QStringLiteral("ErrorBox"));
        const QSize size = box.sizeHint();
        const window_rules::TPoint at =
            window_rules::ErrorBoxPosition(RectOf(frameGeometry()), size.width(), size.height(), VirtualScreen());
        box.move(at.x, at.y);
        ErrorBeep();
        box.exec();
    } catch (...) {
        // A box that could not be shown counts as closed.
    }
}

void TForm1::ComboBox1Change() {
    core_->ComboBox1Change();
    ShowState();
}

void TForm1::ComboPortNumChange() {
    if (SelectedPortName(*this) != kNetworkEntry) {
        Label1->setText(QStringLiteral("[bps]"));
        Label19->setText(QStringLiteral("BAUDRATE"));
        BaudrateComboBox->setGeometry(kBaudField);
    } else {
        Label1->setText(QString());
        Label19->setText(QStringLiteral("IP:PORT"));
        BaudrateComboBox->setGeometry(kEndpointField);
    }
    Label19->adjustSize();
}

void TForm1::OnActionPortOpen() {
    Label12->setText(QStringLiteral("[]"));
    core_->ActionPortOpen();
    ShowState();
}

void TForm1::OnActionPortClose() {
    Label12->setText(QStringLiteral("[]"));
    core_->ActionPortClose();
    ShowState();
}

void TForm1::OnActionPortOpenButton() { ActionPortOpen->trigger(); }

void TForm1::OnActionPortCloseButton() {
    ActionMotionStop->trigger();
    ActionPortClose->trigger();
}

void TForm1::OnActionMotionStart() {
    core_->ActionMotionStart();
    ShowState();
}

void TForm1::OnActionMotionStop() {
    core_->ActionMotionStop();
    ShowState();
}

void TForm1::PortButtonClick() {
    // The button runs the action it is linked to: open while closed.
    if (core_->State() == TServerCore::TState::Closed) {
        ActionPortOpenButton->trigger();
    } else {
        ActionPortCloseButton->trigger();
    }
    ShowState();
}

void TForm1::Button1Click() {
    if (ActionMotionStart->isEnabled()) ActionMotionStart->trigger();
}

void TForm1::Button2Click() {
    if (!ActionMotionStart->isEnabled()) ActionMotionStop->trigger();
}

void TForm1::Button3Click() {
    core_->LoadConfig(true);
    ShowState();
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    if (const auto text = core_->DeviceChangeTimer()) Label12->setText(Text(*text));
    ShowState();
}

void TForm1::Timer2Timer() {
    core_->DrainThreadLog();
    if (const auto text = core_->StatusTick()) {
        Label12->setText(Text(*text));
        ShowState();
    }
    SetLamp(Panel1, core_->RunningLamp());
    SetLamp(Panel2, core_->AlarmLamp());
}

void TForm1::ShowState() {
    const TServerCore::TState state = core_->State();
    const bool closed = state == TServerCore::TState::Closed;
    ComboBox1->setEnabled(closed);
    ComboPortNum->setEnabled(closed);
    BaudrateComboBox->setEnabled(closed);
    PortOpenButton->setChecked(!closed);
    PortOpenButton->setText(closed ? QStringLiteral("Port Open") : QStringLiteral("Port Close"));
    Button1->setEnabled(state == TServerCore::TState::Open);
    Button2->setEnabled(state == TServerCore::TState::Running);
    ActionMotionStart->setEnabled(core_->MotionStartEnabled());
}

void TForm1::ShowOutline(const TDocumentOutline& outline) {
    TreeView1->clear();
    for (const TDocumentOutline::TEntry entry : outline.TopLevel()) {
        auto* item = new QTreeWidgetItem(TreeView1, {Text(outline.Text(entry))});  // owned by the tree
        AddOutlineItems(outline, entry, item);
    }
    TreeView1->expandAll();
    if (TreeView1->topLevelItemCount() > 0) TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TForm1::RefreshPortList() {
    ComboPortNum->RefreshPortList(*portSource_);
    ComboPortNum->update();
}

std::vector<TPortEntry> TForm1::PortEntries() const { return ComboPortNum->Entries(); }

int TForm1::SelectedPortIndex() const { return ComboPortNum->currentIndex(); }

void TForm1::SelectPortEntry(int index) { ComboPortNum->setCurrentIndex(index); }

std::string TForm1::BaudText() const { return BaudrateComboBox->currentText().toStdString(); }

void TForm1::SetBaudText(const std::string& text) { BaudrateComboBox->setEditText(Text(text)); }

int TForm1::TargetIndex() const { return ComboBox1->currentIndex(); }

void TForm1::SetTargetIndex(int index) { ComboBox1->setCurrentIndex(index); }
