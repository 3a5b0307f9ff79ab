#include "roster_pad_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>

#include <pugixml.hpp>

#include "editor_target.h"
#include "target_read.h"
#include "window_common.h"

namespace {

constexpr std::array<int, kDeviceColumns> kColumnWidths{30, 100, 64, 64, 64, 120};

// The mark by which the shared key filter tells the gain field from the
// position fields.
constexpr const char* kRealFieldMark = "realField";

constexpr const char* kRangeHint = "minpos <= home pos <= max pos";
constexpr const char* kGainHint = "Negative value means the reverse rotation.";

// The character a key types, if it types one. Keys that move the caret,
// delete forward or pass the focus are no typed characters, whatever text
// the platform gives them.
std::optional<char32_t> TypedCharacter(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Backspace:
        return kBackspaceKey;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnterKey;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        return std::nullopt;
    default:
        break;
    }
    const auto text = event.text().toUcs4();
    if (text.isEmpty()) return std::nullopt;
    return static_cast<char32_t>(text.front());
}

QLabel* MakeLabel(const char* text, QWidget* parent, QWidget* buddy = nullptr) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    if (buddy) label->setBuddy(buddy);
    return label;
}

}  // namespace

TForm1::TForm1(std::filesystem::path folder, TEditorFeedback feedback, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      folder_(std::move(folder)),
      shownFolder_(folder_.empty() ? std::filesystem::current_path() : folder_),
      feedback_(std::move(feedback)),
      session_([this](const std::string& question) { return feedback_.Confirm(Text(question)); }) {
    if (!feedback_.Beep) feedback_.Beep = [] { QApplication::beep(); };
    if (!feedback_.ShowError)
        feedback_.ShowError = [this](const QString& message) {
            QMessageBox::critical(this, QStringLiteral("RosterPad"), message);
        };
    if (!feedback_.Confirm)
        feedback_.Confirm = [this](const QString& question) {
            return QMessageBox::question(this, QStringLiteral("RosterPad"), question,
                                         QMessageBox::Discard | QMessageBox::Cancel,
                                         QMessageBox::Cancel) == QMessageBox::Discard;
        };
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("RosterPad"));
    setFixedSize(497, 418);
    BuildWindow();
    BuildMenus();
    SetSavingOpen(false);
    SetNewOpen(false);
    ShowFolder();
    FormCreate();
}

TForm1::~TForm1() {
    // The controls are destroyed after this class's members, and on the way
    // out they still send signals (the baud list does as it loses the
    // focus): none may reach this window then.
    for (const QObject* control : findChildren<QObject*>()) control->disconnect(this);
}

void TForm1::BuildWindow() {
    TargetComboBox = new QComboBox(this);
    TargetComboBox->setObjectName(QStringLiteral("TargetComboBox"));
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    IFEdit = new QLineEdit(this);
    IFEdit->setObjectName(QStringLiteral("IFEdit"));
    BaudrateComboBox = NewBaudField(this);

    StringGrid2 = new TDeviceGrid(this);
    StringGrid2->setObjectName(QStringLiteral("StringGrid2"));
    StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid2->SetCurrentRow(0);
    BuildPanel();
    FolderLabel = new QLabel(this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    // Its text is fitted to the room the window has, not the other way.
    FolderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* top = new QGridLayout;
    top->addWidget(MakeLabel("Target", this, TargetComboBox), 0, 0);
    top->addWidget(TargetComboBox, 0, 1, 1, 3);
    top->addWidget(SaveButton, 0, 5);
    top->addWidget(MakeLabel("I/F", this, IFEdit), 1, 0);
    top->addWidget(IFEdit, 1, 1);
    top->addWidget(MakeLabel("Baudrate", this, BaudrateComboBox), 1, 2);
    top->addWidget(BaudrateComboBox, 1, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    top->setColumnStretch(4, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(StringGrid2, 1);
    layout->addWidget(GroupBox1);
    layout->addWidget(FolderLabel);

    connect(TargetComboBox, &QComboBox::activated, this, &TForm1::TargetComboBoxChange);
    connect(SaveButton, &QPushButton::clicked, this, &TForm1::SaveButtonClick);
    connect(IFEdit, &QLineEdit::textEdited, this, &TForm1::MarkModified);
    // Typed, picked or wheeled; a load sets it too, and then clears the mark.
    // Not "activated": the list sends that on leaving the field whenever its
    // text names an item, changed or not.
    connect(BaudrateComboBox, &QComboBox::currentTextChanged, this, &TForm1::MarkModified);
    connect(StringGrid2, &TDeviceGrid::RowClicked, this, &TForm1::StringGrid2Click);
    connect(StringGrid2, &TDeviceGrid::RowMoved, this, [this](int from, int to) {
        StringGrid2->Model().Move(from, to);
        StringGrid2->SetCurrentRow(to);
        MarkModified();
    });
    // Whatever moved the current row (a right-click, a drag, a row command,
    // a save), the panel may now show another row than the current one.
    connect(StringGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!PanelOnCurrentRow()) EditButton->setEnabled(false);
    });
}

QLineEdit* TForm1::MakeValueField(const char* name, TValueField kind, const char* hint) {
    auto* field = new QLineEdit(GroupBox1);
    field->setObjectName(QString::fromLatin1(name));
    field->setToolTip(QString::fromLatin1(hint));
    field->setProperty(kRealFieldMark, kind == TValueField::Real);
    field->installEventFilter(this);
    return field;
}

void TForm1::BuildPanel() {
    GroupBox1 = new QGroupBox(QStringLiteral("Selected Device"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    IDComboBox = new QComboBox(GroupBox1);
    IDComboBox->setObjectName(QStringLiteral("IDComboBox"));
    NameComboBox = new QComboBox(GroupBox1);
    NameComboBox->setObjectName(QStringLiteral("NameComboBox"));
    RangeMinEdit = MakeValueField("RangeMinEdit", TValueField::Integer, kRangeHint);
    RangeMidEdit = MakeValueField("RangeMidEdit", TValueField::Integer, kRangeHint);
    RangeMaxEdit = MakeValueField("RangeMaxEdit", TValueField::Integer, kRangeHint);
    GainOfAngleEdit = MakeValueField("GainOfAngleEdit", TValueField::Real, kGainHint);
    EditButton = new QPushButton(QStringLiteral("Update"), GroupBox1);
    EditButton->setObjectName(QStringLiteral("EditButton"));

    auto* grid = new QGridLayout(GroupBox1);
    grid->setHorizontalSpacing(6);
    grid->addWidget(MakeLabel("ID", GroupBox1, IDComboBox), 0, 0);
    grid->addWidget(IDComboBox, 0, 1);
    grid->addWidget(MakeLabel("Device name", GroupBox1, NameComboBox), 0, 2);
    grid->addWidget(NameComboBox, 0, 3, 1, 3);
    grid->addWidget(MakeLabel("min pos", GroupBox1, RangeMinEdit), 1, 0);
    grid->addWidget(RangeMinEdit, 1, 1);
    grid->addWidget(MakeLabel("home pos", GroupBox1, RangeMidEdit), 1, 2);
    grid->addWidget(RangeMidEdit, 1, 3);
    grid->addWidget(MakeLabel("max pos", GroupBox1, RangeMaxEdit), 1, 4);
    grid->addWidget(RangeMaxEdit, 1, 5);
    grid->addWidget(MakeLabel("Angle conversion coefficient", GroupBox1), 2, 0, 1, 4);
    auto* gain = new QHBoxLayout;
    gain->addWidget(MakeLabel("position / ", GroupBox1, GainOfAngleEdit));
    gain->addWidget(GainOfAngleEdit, 1);
    gain->addWidget(MakeLabel("= angle [deg]", GroupBox1));
    grid->addLayout(gain, 3, 0, 1, 4);
    grid->addWidget(EditButton, 3, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    // One stray wheel notch must not load another series or put a model's
    // defaults over the panel: a list takes the wheel only once the user
    // has given it the focus, and the wheel gives it none.
    for (QComboBox* list : {TargetComboBox, BaudrateComboBox, IDComboBox, NameComboBox}) {
        list->setFocusPolicy(Qt::StrongFocus);
        list->installEventFilter(this);
    }

    connect(IDComboBox, &QComboBox::activated, this, &TForm1::IDComboBoxChange);
    connect(NameComboBox, &QComboBox::activated, this, &TForm1::NameComboBoxChange);
    connect(EditButton, &QPushButton::clicked, this, &TForm1::EditButtonClick);
}

void TForm1::BuildMenus() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddTail1 = PopupMenu1->addAction(QStringLiteral("Add Tail"));
    Insert1 = PopupMenu1->addAction(QStringLiteral("Insert"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    PopupMenu1->addSeparator();
    New1 = PopupMenu1->addAction(QStringLiteral("New"));
    Save1 = PopupMenu1->addAction(QStringLiteral("Save"));
    PopupMenu1->addSeparator();
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    New2 = PopupMenu2->addAction(QStringLiteral("New"));
    Save2 = PopupMenu2->addAction(QStringLiteral("Save"));
    PopupMenu2->addSeparator();
    Exit2 = PopupMenu2->addAction(QStringLiteral("Exit"));

    connect(AddTail1, &QAction::triggered, this, &TForm1::AddTail1Click);
    connect(Insert1, &QAction::triggered, this, &TForm1::Insert1Click);
    connect(Delete1, &QAction::triggered, this, &TForm1::Delete1Click);
    connect(Save1, &QAction::triggered, this, &TForm1::Save1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(New1, &QAction::triggered, this, &TForm1::New1Click);
    connect(New2, &QAction::triggered, this, &TForm1::New1Click);
    connect(Save2, &QAction::triggered, this, &TForm1::SaveButtonClick);
    connect(Exit2, &QAction::triggered, this, &TForm1::Exit1Click);

    connect(StringGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(StringGrid2->viewport()->mapToGlobal(pos)); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu2->popup(mapToGlobal(pos)); });
}

void TForm1::showEvent(QShowEvent* event) {
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closed by its button or the window manager: asked as a series change is.
    if (session_.MayDiscardEdits()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowFolder();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* list = qobject_cast<QComboBox*>(watched);
        if (list && !list->hasFocus()) return true;
    }
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && field->property(kRealFieldMark).isValid()) {
        if (event->type() == QEvent::KeyPress) return FloatKeyPress(field, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusOut) {
            // Another window or a menu taking the focus does not leave the field.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (!leavingByEnter_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                RunFieldExit(field);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate() {
    TargetComboBox->setCurrentIndex(-1);
    EditButton->setEnabled(false);
}

void TForm1::FormShow() {
    for (const TBaseDllInfo& series : SeriesTable) TargetComboBox->addItem(Text(series.Title));
    // The first item added would be selected; no series is chosen yet.
    TargetComboBox->setCurrentIndex(-1);
    for (int column = 0; column < kDeviceColumns; ++column)
        StringGrid2->setColumnWidth(column, kColumnWidths[static_cast<std::size_t>(column)]);
    EnablePanel(false);
}

void TForm1::TargetComboBoxChange() {
    const int series = ChosenSeries();
    if (series < 0) return;
    // "No" to throwing the edits away keeps the list as it was.
    if (!session_.Pick(series)) {
        TargetComboBox->setCurrentIndex(session_.ListSeries());
        return;
    }
    SetNewOpen(true);
    LoadSeries(series);
    session_.ListShows(ChosenSeries());
}

void TForm1::LoadSeries(int series) {
    const TBaseDllInfo& info = SeriesTable[static_cast<std::size_t>(series)];
    const std::filesystem::path path = TargetFilePath(folder_, info);

    // Saving stays closed until this load has come to its end, so neither
    // rows of another series nor half of this file go into its file.
    SetSavingOpen(false);
    std::optional<std::string> text;
    pugi::xml_document document;
    try {
        text = ReadEditorTargetText(path);
        if (text) ParseTargetText(*text, document, path.string());
    } catch (const TTargetFileError& failure) {
        ShowError(QString::fromStdString(failure.what()));
        return;
    }
    if (!text) {
        TargetComboBox->setCurrentIndex(-1);
        StringGrid2->Model().Clear();
        StringGrid2->SetCurrentRow(0);
        EnablePanel(false);
        session_.FileMissing(series);
        ShowFolder();
        return;
    }
    text.reset();  // the document holds its own copy
    // The table is this file's now, even when the read stopped early.
    const bool loaded = LoadTargetDocument(document, path.string());
    ShowTableOf(series);
    if (!loaded) return;

    FillSeriesLists(series);
    StringGrid2Click();
    SetSavingOpen(true);
}

void TForm1::FillSeriesLists(int series) {
    const TBaseDllInfo& info = SeriesTable[static_cast<std::size_t>(series)];
    NameComboBox->clear();
    for (const TBaseActuatorInfo& model : ModelsOf(static_cast<std::size_t>(series)))
        NameComboBox->addItem(QString::fromStdString(model.Name));
    NameComboBox->setCurrentIndex(-1);
    IDComboBox->clear();
    for (std::int32_t id = info.IDStart; id <= info.IDEnd; ++id) IDComboBox->addItem(QString::number(id));
    IDComboBox->setCurrentIndex(-1);
}

void TForm1::New1Click() {
    const std::optional<int> started = session_.StartNew();
    if (!started) return;
    const int series = *started;
    TargetComboBox->setCurrentIndex(series);
    session_.ListShows(series);
    // No file stands behind the new rows, so a row click takes no clamp
    // limits from the file last loaded.
    TreeView1.Clear();
    StringGrid2->Model().Clear();
    StringGrid2->SetCurrentRow(0);
    FillSeriesLists(series);
    StringGrid2Click();
    ShowTableOf(series);
    SetSavingOpen(true);
    StringGrid2->setFocus(Qt::OtherFocusReason);
}

bool TForm1::LoadTargetDocument(const pugi::xml_document& document, const std::string& fileName) {
    TreeView1.Build(document);
    const TEditorTargetTexts texts = ReadEditorTarget(TreeView1);
    if (texts.ifname) IFEdit->setText(QString::fromStdString(*texts.ifname));
    if (texts.baudrate) BaudrateComboBox->setEditText(QString::fromStdString(*texts.baudrate));
    // The table is emptied first: no row of an earlier load stays behind.
    StringGrid2->Model().Assign(RowsOfTarget(texts));
    StringGrid2->SetCurrentRow(0);
    if (texts.error.empty()) return true;
    ShowError(QString::fromStdString(fileName.empty() ? texts.error : fileName + ": " + texts.error));
    return false;
}

void TForm1::SaveButtonClick() {
    const int series = ChosenSeries();
    if (series < 0 || !SaveButton->isEnabled()) return;
    TDeviceRowsModel& model = StringGrid2->Model();
    // The current row stays with its device; it ends only with the last row.
    const bool anyId = model.DropRowsWithoutId();
    if (StringGrid2->CurrentRow() < 0) StringGrid2->SetCurrentRow(0);
    if (!anyId) return;

    const TBaseDllInfo& info = SeriesTable[static_cast<std::size_t>(series)];
    try {
        SaveTargetRows(TargetFilePath(folder_, info), info, Text(IFEdit->text()), Text(BaudrateComboBox->currentText()),
                       model.Rows().Rows());
        ShowTableOf(series);
    } catch (const TTargetFileError& failure) {
        ShowError(QString::fromStdString(failure.what()));
    }
}

void TForm1::Save1Click() { SaveButton->click(); }

void TForm1::Exit1Click() { close(); }

void TForm1::StringGrid2Click() {
    const int row = StringGrid2->CurrentRow();
    try {
        if (!SelectActuator(TSelectMode::Document, row)) return;
    } catch (const TTargetFileError& failure) {
        ShowError(QString::fromStdString(failure.what()));
        return;
    }
    const TDeviceRow& cells = StringGrid2->Rows().Row(row);
    IDComboBox->setCurrentIndex(IDComboBox->findText(Text(cells[kIdColumn])));
    NameComboBox->setCurrentIndex(NameComboBox->findText(Text(cells[kNameColumn])));
    RangeMinEdit->setText(Text(cells[kMinColumn]));
    RangeMidEdit->setText(Text(cells[kMidColumn]));
    RangeMaxEdit->setText(Text(cells[kMaxColumn]));
    GainOfAngleEdit->setText(Text(cells[kGainColumn]));
    panelRow_ = StringGrid2->Model().index(row, 0);
    EnablePanel(true);
    EditButton->setEnabled(false);
}

void TForm1::IDComboBoxChange() {
    const TDeviceRows& rows = StringGrid2->Rows();
    if (rows.FindId(Text(IDComboBox->currentText())) < 0) {
        UpdateEditButton();
        return;
    }
    // A repeat: the list goes back to the ID of the row the panel holds.
    IDComboBox->setCurrentIndex(panelRow_.isValid() ? IDComboBox->findText(Text(rows.Cell(panelRow_.row(), kIdColumn)))
                                                    : -1);
    Beep();
}

void TForm1::NameComboBoxChange() {
    if (!SelectActuator(TSelectMode::Model, NameComboBox->currentIndex())) return;
    RangeMinEdit->setText(QString::number(selActuator.RangeMin));
    RangeMidEdit->setText(QString::number(selActuator.RangeMid));
    RangeMaxEdit->setText(QString::number(selActuator.RangeMax));
    GainOfAngleEdit->setText(Text(GainFieldText(selActuator.Conversion.GainOfAngle)));
    UpdateEditButton();
}

void TForm1::RangeEditExit(QLineEdit* field) {
    if (ChosenSeries() < 0) return;
    const auto text = ClampedPositionText(Text(field->text()), selActuator.LimitMin, selActuator.LimitMax);
    if (!text) {
        Beep();
        return;
    }
    field->setText(Text(*text));
    UpdateEditButton();
    if (!CheckDeviceFields()) Beep();
}

void TForm1::GainOfAngleEditExit() {
    if (ChosenSeries() < 0) return;
    const auto text = GainExitText(Text(GainOfAngleEdit->text()));
    if (!text) return;
    GainOfAngleEdit->setText(Text(*text));
    UpdateEditButton();
    if (!CheckDeviceFields()) Beep();
}

bool TForm1::FloatKeyPress(QLineEdit* field, QKeyEvent* event) {
    const std::optional<char32_t> key = TypedCharacter(*event);
    if (!key) return false;
    const TValueField kind = field->property(kRealFieldMark).toBool() ? TValueField::Real : TValueField::Integer;
    const int caret = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    const TKeyVerdict verdict = ::FloatKeyPress(Text(field->text()), caret, *key, kind);
    if (verdict.leaveField) {
        RunFieldExit(field);
        leavingByEnter_ = true;
        NextAfterEnter(field)->setFocus(Qt::TabFocusReason);
        leavingByEnter_ = false;
        return true;
    }
    if (verdict.updateButton) UpdateEditButton();
    return !verdict.taken;
}

void TForm1::EditButtonClick() {
    if (!PanelOnCurrentRow()) return;
    const int row = StringGrid2->CurrentRow();
    StringGrid2->Model().SetRow(
        row, {Text(IDComboBox->currentText()), Text(NameComboBox->currentText()), Text(RangeMinEdit->text()),
              Text(RangeMidEdit->text()), Text(RangeMaxEdit->text()), Text(GainOfAngleEdit->text())});
    MarkModified();
    // Before the button closes: a closed button with the focus would pass
    // it on round the window to the Target list.
    StringGrid2->setFocus(Qt::OtherFocusReason);
    EditButton->setEnabled(false);
}

void TForm1::AddTail1Click() {
    StringGrid2->Model().AddTail();
    MarkModified();
}

void TForm1::Insert1Click() {
    const int row = StringGrid2->CurrentRow();
    if (row < 0) return;
    StringGrid2->Model().Insert(row);
    // The new row takes the current row's place.
    StringGrid2->SetCurrentRow(row);
    MarkModified();
}

void TForm1::Delete1Click() {
    const int row = StringGrid2->CurrentRow();
    if (row < 0) return;
    TDeviceRowsModel& model = StringGrid2->Model();
    model.Delete(row);
    StringGrid2->SetCurrentRow(std::min(row, model.rowCount() - 1));
    MarkModified();
}

bool TForm1::SelectActuator(TSelectMode mode, int index) {
    const int series = ChosenSeries();
    if (series < 0 || index == -1) return false;
    if (mode == TSelectMode::Model) return SelectModel(static_cast<std::size_t>(series), index, selActuator);
    SelectFileDevice(TreeView1, static_cast<std::size_t>(series), index, selActuator);
    return true;
}

bool TForm1::CheckDeviceFields() const { return DeviceFieldsSound(Fields()); }

bool TForm1::UpdateEditButton() {
    const bool enabled = PanelOnCurrentRow() && EditButtonAllowed(IDComboBox->currentIndex() >= 0, Fields());
    EditButton->setEnabled(enabled);
    return enabled;
}

void TForm1::EnableChildren(QWidget* container) {
    const bool enabled = container->isEnabled();
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) continue;
        child->setEnabled(enabled);
        // Group boxes and plain containers hold controls; a compound control's
        // own parts are its own business.
        const QMetaObject* kind = child->metaObject();
        if (qobject_cast<QGroupBox*>(child) || kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject)
            EnableChildren(child);
    }
}

int TForm1::ChosenSeries() const { return TargetComboBox->currentIndex(); }

TDeviceFields TForm1::Fields() const {
    return {Text(RangeMinEdit->text()), Text(RangeMidEdit->text()), Text(RangeMaxEdit->text()),
            Text(GainOfAngleEdit->text())};
}

void TForm1::SetSavingOpen(bool open) {
    SaveButton->setEnabled(open);
    Save1->setEnabled(open);
    Save2->setEnabled(open);
}

void TForm1::ShowFolder() {
    const QString folder = QString::fromStdString(shownFolder_.string());
    const QString prefix = QStringLiteral("Folder: ");
    QString note;
    if (const int missing = session_.MissingSeries(); missing >= 0)
        note = QString::fromUtf8(" \u2014 no %1 (right-click, New)")
                   .arg(Text(SeriesTable[static_cast<std::size_t>(missing)].XmlName));
    const QFontMetrics metrics = FolderLabel->fontMetrics();
    const int room = FolderLabel->contentsRect().width() - metrics.horizontalAdvance(prefix + note);
    FolderLabel->setText(prefix + metrics.elidedText(folder, Qt::ElideMiddle, std::max(room, 0)) + note);
    FolderLabel->setToolTip(folder);
}

void TForm1::SetNewOpen(bool open) {
    New1->setEnabled(open);
    New2->setEnabled(open);
}

void TForm1::EnablePanel(bool enabled) {
    GroupBox1->setEnabled(enabled);
    EnableChildren(GroupBox1);
}

void TForm1::RunFieldExit(QLineEdit* field) {
    if (field == GainOfAngleEdit)
        GainOfAngleEditExit();
    else
        RangeEditExit(field);
}

bool TForm1::PanelOnCurrentRow() const { return panelRow_.isValid() && panelRow_.row() == StringGrid2->CurrentRow(); }

QWidget* TForm1::NextAfterEnter(QWidget* field) const {
    // The next control of the panel in tab order; past the panel's last,
    // the table, never round the window to the Target list.
    for (QWidget* next = field->nextInFocusChain(); next != field && GroupBox1->isAncestorOf(next);
         next = next->nextInFocusChain())
        if (next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus)) return next;
    return StringGrid2;
}

void TForm1::MarkModified() { session_.MarkModified(); }

void TForm1::ShowTableOf(int series) {
    session_.TableIs(series);
    ShowFolder();
}

void TForm1::Beep() const { feedback_.Beep(); }

void TForm1::ShowError(const QString& message) const { feedback_.ShowError(message); }
