#pragma once
// RosterPad's main window: the choice of target series, the interface
// fields, the device table and the "Selected Device" panel in which the
// clicked row is edited and written back. Files are loaded from and saved to
// one folder, the current directory unless another is given.

#include <QPersistentModelIndex>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "catalogue.h"
#include "device_grid.h"
#include "device_rules.h"
#include "document_outline.h"
#include "editor_session.h"

namespace pugi {
class xml_document;
}

class QAction;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// How SelectActuator fills the selected device record.
enum class TSelectMode {
    Model,     // from the chosen series' catalogue
    Document,  // clamp limits for a table row, from the file as last loaded
};

// What the window tells the user: the default beep for wrong input, an
// error message for a file that cannot be read or written, and a question
// before edits that were not saved are thrown away (true: go on).
struct TEditorFeedback {
    std::function<void()> Beep;
    std::function<void(const QString&)> ShowError;
    std::function<bool(const QString&)> Confirm;
};

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Missing parts of `feedback` are the system's beep and a message box.
    explicit TForm1(std::filesystem::path folder = {}, TEditorFeedback feedback = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers; the controls call them, tests may too.
    void FormCreate();
    void FormShow();
    void TargetComboBoxChange();
    // False, with the error shown, when the read stopped early; the message
    // names `fileName` when given.
    bool LoadTargetDocument(const pugi::xml_document& document, const std::string& fileName = {});
    // An empty table for the series last picked, whether or not it has a
    // file; the file is written only by a save.
    void New1Click();
    void SaveButtonClick();
    void Save1Click();
    void Exit1Click();
    void StringGrid2Click();
    void IDComboBoxChange();
    void NameComboBoxChange();
    void RangeEditExit(QLineEdit* field);
    void GainOfAngleEditExit();
    // True when the key is used up here and does not reach the field.
    bool FloatKeyPress(QLineEdit* field, QKeyEvent* event);
    void EditButtonClick();
    void AddTail1Click();
    void Insert1Click();
    void Delete1Click();

    bool SelectActuator(TSelectMode mode, int index);
    bool CheckDeviceFields() const;
    bool UpdateEditButton();
    static void EnableChildren(QWidget* container);

    QComboBox* TargetComboBox;
    QPushButton* SaveButton;
    QLineEdit* IFEdit;
    QComboBox* BaudrateComboBox;
    TDeviceGrid* StringGrid2;
    QGroupBox* GroupBox1;
    QComboBox* IDComboBox;
    QComboBox* NameComboBox;
    QLineEdit* RangeMinEdit;
    QLineEdit* RangeMidEdit;
    QLineEdit* RangeMaxEdit;
    QLineEdit* GainOfAngleEdit;
    QPushButton* EditButton;
    // The status line: the folder of the target files.
    QLabel* FolderLabel;
    // The table's context menu.
    QMenu* PopupMenu1;
    QAction* AddTail1;
    QAction* Insert1;
    QAction* Delete1;
    QAction* New1;
    QAction* Save1;
    QAction* Exit1;
    // The window's context menu.
    QMenu* PopupMenu2;
    QAction* New2;
    QAction* Save2;
    QAction* Exit2;

    // The outline of the file last loaded; row clicks take their clamp
    // limits from it. It holds the cursor nodepoint. Nothing shows it.
    TDocumentOutline TreeView1;
    TBaseActuatorInfo selActuator{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int ChosenSeries() const;
    TDeviceFields Fields() const;
    QLineEdit* MakeValueField(const char* name, TValueField kind, const char* hint);
    void BuildWindow();
    void BuildPanel();
    void BuildMenus();
    // Every way of saving opens and closes together.
    void SetSavingOpen(bool open);
    // Both menus' "New".
    void SetNewOpen(bool open);
    // The folder, shortened in the middle to fit, and what "New" is for when
    // the series picked has no file.
    void ShowFolder();
    void EnablePanel(bool enabled);
    void RunFieldExit(QLineEdit* field);
    // The panel holds the current row: "Update" writes into no other.
    bool PanelOnCurrentRow() const;
    // Where Enter in a value field sends the focus.
    QWidget* NextAfterEnter(QWidget* field) const;
    // The table changed since it was loaded or saved.
    void MarkModified();
    // The table is now series `series`'s, with no edits (a load, New, a save).
    void ShowTableOf(int series);
    void LoadSeries(int series);
    // The ID and model lists of the series, nothing chosen in them.
    void FillSeriesLists(int series);
    void Beep() const;
    void ShowError(const QString& message) const;

    std::filesystem::path folder_;
    // folder_, or the current directory when it is empty.
    std::filesystem::path shownFolder_;
    TEditorFeedback feedback_;
    bool shown_ = false;
    // Enter has run the exit step already; the focus it moves on must not
    // run it again.
    bool leavingByEnter_ = false;
    // The row the panel was last filled from; it follows the row when rows
    // move, and ends when the row is removed or the table replaced.
    QPersistentModelIndex panelRow_;
    // Which series the table holds, which was picked, and unsaved edits.
    TEditorSession session_;
};
