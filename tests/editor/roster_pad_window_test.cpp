#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/temp_dir.h"
#include "roster_pad_window.h"

namespace {

constexpr int kDynamixel = 0;
constexpr int kGoSim = 2;
constexpr int kKondo = 3;
constexpr int kB3M = 4;

const std::filesystem::path kFixtures = EDITOR_FIXTURES;

std::string DeviceXml(const std::string& id, const std::string& name, const std::string& min, const std::string& mid,
                      const std::string& max, const std::string& gain) {
    return "<device><ID>" + id + "</ID><Name>" + name + "</Name><OperatingRange><min>" + min + "</min><mid>" + mid +
           "</mid><max>" + max + "</max></OperatingRange><ConversionGainOfAngle>" + gain +
           "</ConversionGainOfAngle></device>";
}

std::string Ax12(const std::string& id) { return DeviceXml(id, "AX-12", "0", "512", "1023", "3.413333"); }

std::string TargetXml(const std::string& devices,
                      const std::string& interface = "<ifname>ttyUSB1</ifname><baudrate>1000000</baudrate>") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><interface>" + interface + "</interface><components>" +
           devices + "</components></root>";
}

std::string FileName(int series) { return std::string(SeriesTable[static_cast<std::size_t>(series)].XmlName); }

class RosterPad : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(
            dir.Path(), TEditorFeedback{[this] { ++beeps; }, [this](const QString& message) { errors << message; },
                                        [this](const QString& question) {
                                            questions << question;
                                            return discard;
                                        }});
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void Put(int series, const std::string& text) { WriteFile(dir / FileName(series), text); }
    std::string Saved(int series) const { return ReadFile(dir / FileName(series)); }
    bool Exists(int series) const { return std::filesystem::exists(dir / FileName(series)); }

    // A choice in a pick-only list, as the user makes it.
    static void Pick(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    static void Pick(QComboBox* box, const char* text) {
        const int index = box->findText(QString::fromLatin1(text));
        ASSERT_GE(index, 0) << text;
        Pick(box, index);
    }
    void Choose(int series) { Pick(form->TargetComboBox, series); }

    QPoint RowCentre(int row) const {
        return form->StringGrid2->visualRect(form->StringGrid2->model()->index(row, 1)).center();
    }
    void ClickRow(int row) { QTest::mouseClick(form->StringGrid2->viewport(), Qt::LeftButton, {}, RowCentre(row)); }
    // As for the row menu.
    void RightClickRow(int row) {
        QTest::mouseClick(form->StringGrid2->viewport(), Qt::RightButton, {}, RowCentre(row));
    }
    void DragRow(int from, int to) {
        QWidget* viewport = form->StringGrid2->viewport();
        const QPoint start = RowCentre(from);
        const QPoint end = RowCentre(to);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(viewport->mapToGlobal(end)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    }

    int RowCount() const { return form->StringGrid2->model()->rowCount(); }
    std::string Cell(int row, int column) const {
        return form->StringGrid2->model()->index(row, column).data().toString().toStdString();
    }
    // The ID column as the grid shows it, "_" for an empty cell.
    std::string Ids() const {
        std::string ids;
        for (int row = 0; row < RowCount(); ++row) {
            const std::string id = Cell(row, kIdColumn);
            ids += (id.empty() ? "_" : id) + " ";
        }
        return ids;
    }
    bool SavingOpen() const {
        EXPECT_EQ(form->Save1->isEnabled(), form->SaveButton->isEnabled());
        EXPECT_EQ(form->Save2->isEnabled(), form->SaveButton->isEnabled());
        return form->SaveButton->isEnabled();
    }
    // Every way of saving, one after the other.
    void SaveEveryWay() {
        form->SaveButton->click();
        form->Save1->trigger();
        form->Save2->trigger();
        form->SaveButtonClick();
    }

    // A right-click outside the table, on the "Target" label, and a click on
    // an entry of the window's menu that it opens.
    void ChooseInWindowMenu(QAction* action) {
        QLabel* label = nullptr;
        for (QLabel* candidate : form->findChildren<QLabel*>())
            if (candidate->text() == "Target") label = candidate;
        ASSERT_NE(label, nullptr);
        const QPoint at = label->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, label->mapToGlobal(at));
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(label, &event);
        ASSERT_TRUE(form->PopupMenu2->isVisible());
        QTest::mouseClick(form->PopupMenu2, Qt::LeftButton, {}, form->PopupMenu2->actionGeometry(action).center());
        EXPECT_FALSE(form->PopupMenu2->isVisible());
    }

    // Types into a field key by key and leaves it with Tab, as the user does.
    void TypeAndLeave(QLineEdit* field, const char* text) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), field);
    }

    // One notch of the wheel over the widget, as the window system delivers
    // it: to the widget under the pointer, which may get the focus from it.
    static void Wheel(QWidget* widget) {
        const QPoint centre = widget->rect().center();
        QWidget* under = widget->childAt(centre) ? widget->childAt(centre) : widget;
        const QPointF at(under->mapFrom(widget, centre));
        QWheelEvent wheel(at, QPointF(under->mapToGlobal(at)), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::instance()->notify(under, &wheel);
    }

    TTempDir dir;
    int beeps = 0;
    QStringList errors;
    // The questions asked, and the answer to them.
    QStringList questions;
    bool discard = true;
    std::unique_ptr<TForm1> form;
};

TEST_F(RosterPad, StartsWithNothingChosenAndSavingClosed) {
    EXPECT_EQ(form->windowTitle(), "RosterPad");
    EXPECT_EQ(form->size(), QSize(497, 418));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());

    ASSERT_EQ(form->TargetComboBox->count(), 5);
    EXPECT_EQ(form->TargetComboBox->itemText(0), "ROBOTIS Dynamixel Series");
    EXPECT_EQ(form->TargetComboBox->itemText(4), "KONDO B3M Series");
    EXPECT_EQ(form->TargetComboBox->currentIndex(), -1);
    EXPECT_FALSE(form->TargetComboBox->isEditable());
    EXPECT_EQ(form->SaveButton->text(), "Save");
    EXPECT_FALSE(SavingOpen());

    const QStringList rates{"3000000", "2000000", "1250000", "1000000", "921600", "666666", "500000",
                            "460800",  "400000",  "250000",  "230400",  "200000", "125000", "117647",
                            "115200",  "100000",  "80000",   "62500",   "57600",  "57143",  "50000",
                            "40000",   "38462",   "38600",   "19200",   "9600"};
    QStringList items;
    for (int i = 0; i < form->BaudrateComboBox->count(); ++i) items << form->BaudrateComboBox->itemText(i);
    EXPECT_EQ(items, rates);
    EXPECT_TRUE(form->BaudrateComboBox->isEditable());
    EXPECT_EQ(form->BaudrateComboBox->currentText(), "");

    TDeviceGrid* grid = form->StringGrid2;
    ASSERT_EQ(grid->model()->columnCount(), 6);
    const int widths[] = {30, 100, 64, 64, 64, 120};
    for (int column = 0; column < 6; ++column) EXPECT_EQ(grid->columnWidth(column), widths[column]);
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(Ids(), "_ ");
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    EXPECT_EQ(form->GroupBox1->title(), "Selected Device");
    EXPECT_FALSE(form->GroupBox1->isEnabled());
    for (QWidget* control :
         std::initializer_list<QWidget*>{form->IDComboBox, form->NameComboBox, form->RangeMinEdit, form->RangeMidEdit,
                                         form->RangeMaxEdit, form->GainOfAngleEdit, form->EditButton}) {
        EXPECT_EQ(control->parentWidget(), form->GroupBox1) << control->objectName().toStdString();
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_EQ(form->EditButton->text(), "Update");
    for (QLineEdit* field : {form->RangeMinEdit, form->RangeMidEdit, form->RangeMaxEdit})
        EXPECT_EQ(field->toolTip(), "minpos <= home pos <= max pos");
    EXPECT_EQ(form->GainOfAngleEdit->toolTip(), "Negative value means the reverse rotation.");

    QStringList labels;
    for (const QLabel* label : form->findChildren<QLabel*>()) labels << label->text();
    for (const char* text : {"Target", "I/F", "Baudrate", "ID", "Device name", "min pos", "home pos", "max pos",
                             "Angle conversion coefficient", "position / ", "= angle [deg]"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;

    const auto texts = [](const QMenu* menu) {
        QStringList list;
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    EXPECT_EQ(texts(form->PopupMenu1), QStringList({"Add Tail", "Insert", "Delete", "-", "New", "Save", "-", "Exit"}));
    EXPECT_EQ(texts(form->PopupMenu2), QStringList({"New", "Save", "-", "Exit"}));
    // No series has been picked to start a file for.
    EXPECT_FALSE(form->New1->isEnabled());
    EXPECT_FALSE(form->New2->isEnabled());
}

// A hand-edited file: other letter case, other layout, old driver names, an
// element of its own, other tasks. The save writes what the window shows in
// the fixed layout, values as they were read.
TEST_F(RosterPad, LoadThenSaveGivesTheExpectedFile) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(Ids(), "3 0 12 ");
    EXPECT_EQ(Cell(2, kNameColumn), "KRS2552RHV");
    EXPECT_EQ(Cell(2, kGainColumn), "2.962963e1");
    EXPECT_EQ(form->IFEdit->text(), "ttyUSB0");
    EXPECT_EQ(form->BaudrateComboBox->currentText(), "115200");

    // The series' lists, and the first row in the panel.
    ASSERT_EQ(form->IDComboBox->count(), 32);
    EXPECT_EQ(form->IDComboBox->itemText(0), "0");
    EXPECT_EQ(form->IDComboBox->itemText(31), "31");
    ASSERT_EQ(form->NameComboBox->count(), 6);
    EXPECT_EQ(form->NameComboBox->itemText(5), "KRS6003HV");
    EXPECT_TRUE(form->GroupBox1->isEnabled());
    EXPECT_TRUE(form->RangeMinEdit->isEnabled());
    EXPECT_EQ(form->IDComboBox->currentText(), "3");
    EXPECT_EQ(form->NameComboBox->currentText(), "KRS6003HV");
    EXPECT_EQ(form->RangeMinEdit->text(), "4700");
    EXPECT_EQ(form->RangeMidEdit->text(), "7500");
    EXPECT_EQ(form->RangeMaxEdit->text(), "10300");
    EXPECT_EQ(form->GainOfAngleEdit->text(), "29.62963");
    EXPECT_FALSE(form->EditButton->isEnabled());
    EXPECT_EQ(form->selActuator.LimitMin, 3500);
    EXPECT_EQ(form->selActuator.LimitMax, 11500);

    ASSERT_TRUE(SavingOpen());
    QTest::mouseClick(form->SaveButton, Qt::LeftButton);
    const std::string expected = ReadFile(kFixtures / "arm_kondo_saved.xml");
    EXPECT_EQ(Saved(kKondo), expected);
    // Both menus save the same way while saving is open.
    for (QAction* save : {form->Save1, form->Save2}) {
        std::filesystem::remove(dir / "arm_kondo.xml");
        save->trigger();
        EXPECT_EQ(Saved(kKondo), expected);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RosterPad, SeriesWithoutFileEmptiesTheTableAndClosesEverything) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    ASSERT_TRUE(SavingOpen());

    Choose(kGoSim);
    EXPECT_EQ(form->TargetComboBox->currentIndex(), -1);
    EXPECT_FALSE(SavingOpen());
    EXPECT_EQ(Ids(), "_ ");
    EXPECT_EQ(Cell(0, kNameColumn), "");
    EXPECT_FALSE(form->GroupBox1->isEnabled());
    EXPECT_FALSE(form->IDComboBox->isEnabled());
    SaveEveryWay();
    EXPECT_FALSE(Exists(kGoSim));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(beeps, 0);
}

// The folder of the target files is on show, however long; the caption
// stays. Without a folder given, it is the current one.
TEST_F(RosterPad, ShowsTheFolderOfTheTargetFiles) {
    EXPECT_EQ(form->windowTitle(), "RosterPad");
    const QString folder = QString::fromStdString(dir.Path().string());
    // A temporary folder's path is short on Linux; on Windows it may be
    // elided already, with the whole path in the tool tip.
    const auto showsFolder = [&] {
        const QString text = form->FolderLabel->text();
        return text == "Folder: " + folder || (text.startsWith("Folder: ") && text.contains(QChar(0x2026)));
    };
    EXPECT_TRUE(showsFolder()) << form->FolderLabel->text().toStdString();
    EXPECT_EQ(form->FolderLabel->toolTip(), folder);
    EXPECT_TRUE(form->FolderLabel->isVisible());
    const QRect line = form->FolderLabel->geometry();
    EXPECT_TRUE(form->rect().contains(line)) << line.x() << "," << line.y();
    EXPECT_FALSE(line.intersects(form->GroupBox1->geometry()));

    // A series without a file says so, and how to start one; the folder
    // gives up room for that.
    Choose(kKondo);
    EXPECT_TRUE(form->FolderLabel->text().startsWith("Folder: ")) << form->FolderLabel->text().toStdString();
    EXPECT_TRUE(form->FolderLabel->text().endsWith(" \u2014 no arm_kondo.xml (right-click, New)"))
        << form->FolderLabel->text().toStdString();
    EXPECT_EQ(form->FolderLabel->toolTip(), folder);
    form->New1->trigger();
    EXPECT_TRUE(showsFolder()) << form->FolderLabel->text().toStdString();

    std::filesystem::path deep = dir.Path();
    for (int level = 0; level < 5; ++level) deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    TForm1 far(deep);
    far.show();
    const QString text = far.FolderLabel->text();
    EXPECT_TRUE(text.startsWith("Folder: " + folder.left(5))) << text.toStdString();
    EXPECT_TRUE(text.endsWith("ddd")) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
    EXPECT_LE(far.FolderLabel->fontMetrics().horizontalAdvance(text), far.FolderLabel->contentsRect().width());
    EXPECT_EQ(far.FolderLabel->toolTip().toStdString(), deep.string());

    TForm1 here;
    EXPECT_EQ(here.FolderLabel->toolTip().toStdString(), std::filesystem::current_path().string());
}

// The way a new user starts a file: the series, which has none, then "New"
// in the window's menu; the file comes into being with the first save.
TEST_F(RosterPad, NewStartsAFileForASeriesWithoutOne) {
    Choose(kKondo);
    ASSERT_EQ(form->TargetComboBox->currentIndex(), -1);
    ASSERT_FALSE(SavingOpen());
    form->IFEdit->setFocus();
    QTest::keyClicks(form->IFEdit, "ttyUSB3");
    form->BaudrateComboBox->lineEdit()->setFocus();
    QTest::keyClicks(form->BaudrateComboBox->lineEdit(), "115200");

    ChooseInWindowMenu(form->New2);
    EXPECT_EQ(form->TargetComboBox->currentIndex(), kKondo);
    EXPECT_EQ(Ids(), "_ ");
    EXPECT_TRUE(SavingOpen());
    EXPECT_TRUE(form->GroupBox1->isEnabled());
    EXPECT_TRUE(form->IDComboBox->isEnabled());
    EXPECT_EQ(form->IDComboBox->count(), 32);
    EXPECT_EQ(form->NameComboBox->count(), 6);
    EXPECT_EQ(form->IFEdit->text(), "ttyUSB3");
    EXPECT_EQ(form->BaudrateComboBox->currentText(), "115200");
    EXPECT_FALSE(Exists(kKondo));

    ClickRow(0);
    Pick(form->IDComboBox, "1");
    Pick(form->NameComboBox, "KRS6003HV");
    QTest::mouseClick(form->EditButton, Qt::LeftButton);
    QTest::mouseClick(form->SaveButton, Qt::LeftButton);
    ASSERT_TRUE(Exists(kKondo));
    const std::string saved = Saved(kKondo);
    for (const char* part :
         {"<ifname>ttyUSB3</ifname>", "<baudrate>115200</baudrate>", "<ID>1</ID>", "<Name>KRS6003HV</Name>",
          "<min>4700</min>", "<ConversionGainOfAngle>29.629630</ConversionGainOfAngle>"})
        EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;

    Choose(kKondo);
    EXPECT_EQ(Ids(), "1 ");
    EXPECT_EQ(form->NameComboBox->currentText(), "KRS6003HV");
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(questions.isEmpty());
}

// Over a loaded file, "New" starts the table afresh for that series; the
// file stays as it is until a save, and edits not saved are asked for.
TEST_F(RosterPad, NewOverALoadedFileAsksForUnsavedEditsAndWritesNothing) {
    const std::string original = ReadFile(kFixtures / "arm_kondo.xml");
    Put(kKondo, original);
    Choose(kKondo);
    form->New2->trigger();
    EXPECT_EQ(Ids(), "_ ");
    EXPECT_EQ(form->TargetComboBox->currentIndex(), kKondo);
    EXPECT_TRUE(SavingOpen());
    // Nothing to save in an empty table.
    form->SaveButton->click();
    EXPECT_EQ(Saved(kKondo), original);
    EXPECT_TRUE(questions.isEmpty());

    // The table's menu has "New" too.
    Choose(kKondo);
    form->AddTail1->trigger();
    discard = false;
    form->New1->trigger();
    EXPECT_EQ(questions, QStringList{"Discard the changes to arm_kondo.xml?"});
    EXPECT_EQ(Ids(), "3 0 12 _ ");
    discard = true;
    form->New1->trigger();
    EXPECT_EQ(Ids(), "_ ");
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(RosterPad, FailedLoadLeavesSavingClosed) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    ASSERT_TRUE(SavingOpen());

    // Not well-formed: nothing changes but the target list.
    const std::string broken = "<root><components><device><ID>1</ID>";
    Put(kGoSim, broken);
    Choose(kGoSim);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(form->TargetComboBox->currentIndex(), kGoSim);
    EXPECT_FALSE(SavingOpen());
    EXPECT_EQ(Ids(), "3 0 12 ");
    SaveEveryWay();
    EXPECT_EQ(Saved(kGoSim), broken);

    // Stopped halfway: the rows read so far stay, saving stays closed.
    const std::string half = TargetXml(DeviceXml("1", "none", "-12000", "0", "12000", "100") +
                                       "<device><ID>2</ID><Name>none</Name><OperatingRange><min>1</min><mid>2</mid>"
                                       "</OperatingRange></device>" +
                                       DeviceXml("3", "none", "-12000", "0", "12000", "100"));
    Put(kGoSim, half);
    Choose(kGoSim);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(Ids(), "1 2 ");
    EXPECT_EQ(Cell(1, kNameColumn), "none");
    EXPECT_EQ(Cell(1, kMidColumn), "2");
    EXPECT_EQ(Cell(1, kMaxColumn), "");
    EXPECT_FALSE(SavingOpen());
    SaveEveryWay();
    EXPECT_EQ(Saved(kGoSim), half);

    // A load that comes to its end opens saving again.
    Choose(kKondo);
    EXPECT_TRUE(SavingOpen());
    EXPECT_EQ(errors.size(), 2);
}

// The message names the file and the place; nothing changes but the target
// list, and saving stays closed, so the file is not written back. Nothing
// that has the file's name holds the window.
TEST_F(RosterPad, LoadErrorNamesTheFileAndThePlace) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    ASSERT_TRUE(SavingOpen());
    const std::filesystem::path path = dir / FileName(kGoSim);
    const auto file = [&](const std::string& text) { return [&, text] { WriteFile(path, text); }; };
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string message;
    } cases[] = {
        {"tags that do not match",
         file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <interface>\n"
              "    <ifname>ttyUSB0</ifname>\n  </interface>\n  <components>\n"
              "    <device></devices>\n  </components>\n</root>\n"),
         path.string() + ", line 7: start-end tags mismatch"},
        {"Latin-1 text under a UTF-8 declaration",
         file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<components>\n"
              "<device><ID>1</ID><Name>Kr\xE4"
              "fte</Name></device>\n</components>\n</root>\n"),
         path.string() + ", line 4: text is not valid UTF-8"},
        {"a character reference beyond Unicode",
         file("<root>\n<components>\n<device><ID>1</ID>\n<Name>K&#1114112;</Name></device>\n"
              "</components>\n</root>\n"),
         path.string() + ", line 4: character reference &#1114112; is not a legal XML character"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, path.string() + ": not a regular file"},
#ifndef _WIN32  // Windows has no named pipes in its file system
        {"a FIFO without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         path.string() + ": not a regular file"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.prepare();
        errors.clear();
        Choose(kGoSim);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].toStdString(), c.message);
        EXPECT_EQ(form->TargetComboBox->currentIndex(), kGoSim);
        EXPECT_EQ(Ids(), "3 0 12 ");
        EXPECT_FALSE(SavingOpen());
        const bool regular = std::filesystem::is_regular_file(path);
        const std::string before = regular ? ReadFile(path) : "";
        SaveEveryWay();
        if (regular) {
            EXPECT_EQ(ReadFile(path), before);
        }
    }
    std::filesystem::remove_all(path);
}

// A value far longer than any field needs would hold the window for many
// seconds; it is refused, naming the device and the element.
TEST_F(RosterPad, ValueTooLongIsRefusedNamingTheDeviceAndTheElement) {
    Put(kDynamixel, TargetXml(Ax12("1") + DeviceXml("2", std::string(4096, 'K'), "0", "1", "2", "3") +
                              DeviceXml("3", std::string(5000, 'K'), "0", "1", "2", "3")));
    Choose(kDynamixel);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].toStdString(),
              (dir / FileName(kDynamixel)).string() + ": device 3, element Name: value longer than 4096 characters");
    EXPECT_EQ(Ids(), "1 2 3 ");
    EXPECT_EQ(Cell(1, kNameColumn), std::string(4096, 'K'));
    EXPECT_EQ(Cell(2, kNameColumn), "");
    EXPECT_FALSE(SavingOpen());
}

// Text in UTF-16, or in ISO-8859-1 as declared, loads as ever; it is saved
// as UTF-8.
TEST_F(RosterPad, FileInUtf16OrLatin1LoadsAndIsSavedAsUtf8) {
    const std::u16string utf16 =
        u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root><interface><ifname>ttyUSB0"
        u"</ifname></interface><components><device><ID>1</ID><Name>Kr\u00E4fte \u6F22</Name>"
        u"</device></components></root>\n";
    std::string utf16Bytes;
    for (const char16_t unit : utf16) {
        utf16Bytes += static_cast<char>(unit & 0xFF);
        utf16Bytes += static_cast<char>(unit >> 8);
    }
    const std::pair<std::string, std::string> cases[] = {
        {utf16Bytes,
         "Kr\xC3\xA4"
         "fte \xE6\xBC\xA2"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root><components><device><ID>1</ID>"
         "<Name>Kr\xE4"
         "fte</Name></device></components></root>\n",
         "Kr\xC3\xA4"
         "fte"},
    };
    for (const auto& [text, name] : cases) {
        Put(kGoSim, text);
        Choose(kGoSim);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        EXPECT_EQ(Ids(), "1 ");
        EXPECT_EQ(Cell(0, kNameColumn), name);
        ASSERT_TRUE(SavingOpen());
        form->SaveButton->click();
        const std::string saved = Saved(kGoSim);
        EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << saved;
        EXPECT_NE(saved.find("<Name>" + name + "</Name>"), std::string::npos) << saved;
    }
}

TEST_F(RosterPad, TableIsEmptiedBeforeALoad) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2") + Ax12("3")));
    Choose(kDynamixel);
    EXPECT_EQ(Ids(), "1 2 3 ");

    // No "ifname" or "baudrate": the fields keep their texts. A missing
    // element leaves its cell empty, not holding the last series' value.
    Put(kGoSim, TargetXml("<device><ID>7</ID><Name>none</Name></device>", ""));
    Choose(kGoSim);
    EXPECT_EQ(Ids(), "7 ");
    EXPECT_EQ(Cell(0, kNameColumn), "none");
    EXPECT_EQ(Cell(0, kMinColumn), "");
    EXPECT_EQ(Cell(0, kGainColumn), "");
    EXPECT_EQ(form->IFEdit->text(), "ttyUSB1");
    EXPECT_EQ(form->BaudrateComboBox->currentText(), "1000000");

    // No devices at all: one empty row, so nothing of the last series can be
    // saved into this file.
    const std::string empty = TargetXml("");
    Put(kB3M, empty);
    Choose(kB3M);
    EXPECT_EQ(Ids(), "_ ");
    EXPECT_TRUE(SavingOpen());
    form->SaveButton->click();
    EXPECT_EQ(Saved(kB3M), empty);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RosterPad, SaveDropsRowsWithoutIdAndWritesNothingWhenNoneIsLeft) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    form->AddTail1->trigger();
    ClickRow(1);
    form->Insert1->trigger();
    ASSERT_EQ(Ids(), "3 _ 0 12 _ ");

    form->SaveButton->click();
    EXPECT_EQ(Ids(), "3 0 12 ");
    EXPECT_EQ(Saved(kKondo), ReadFile(kFixtures / "arm_kondo_saved.xml"));

    for (int i = 0; i < 3; ++i) form->Delete1->trigger();
    ASSERT_EQ(Ids(), "_ ");
    std::filesystem::remove(dir / "arm_kondo.xml");
    form->SaveButton->click();
    EXPECT_FALSE(Exists(kKondo));
    EXPECT_EQ(RowCount(), 1);
}

TEST_F(RosterPad, ThreeHundredDevicesLoad256RowsAndSave256) {
    std::string devices;
    for (int id = 0; id < 300; ++id) devices += Ax12(std::to_string(id));
    Put(kDynamixel, TargetXml(devices));
    Choose(kDynamixel);
    ASSERT_EQ(RowCount(), 256);
    EXPECT_EQ(Cell(255, kIdColumn), "255");

    form->SaveButton->click();
    const std::string saved = Saved(kDynamixel);
    std::size_t count = 0;
    for (std::size_t at = saved.find("<device>"); at != std::string::npos; at = saved.find("<device>", at + 1)) ++count;
    EXPECT_EQ(count, 256u);
    EXPECT_NE(saved.find("<ID>255</ID>"), std::string::npos);
    EXPECT_EQ(saved.find("<ID>256</ID>"), std::string::npos);
}

TEST_F(RosterPad, FailedSaveShowsTheErrorAndKeepsTheRows) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    // A folder in the file's place: the new file cannot take it.
    std::filesystem::remove(dir / "arm_kondo.xml");
    std::filesystem::create_directory(dir / "arm_kondo.xml");
    form->AddTail1->trigger();

    form->SaveButton->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("arm_kondo.xml")) << errors[0].toStdString();
    EXPECT_EQ(Ids(), "3 0 12 ");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "arm_kondo.xml"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(RosterPad, ChosenIdThatARowHasIsUndoneWithABeep) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2") + Ax12("05")));
    Choose(kDynamixel);
    ASSERT_EQ(form->IDComboBox->currentText(), "1");
    ASSERT_FALSE(form->EditButton->isEnabled());

    Pick(form->IDComboBox, "2");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form->IDComboBox->currentText(), "1");
    EXPECT_FALSE(form->EditButton->isEnabled());

    // A free ID is taken and "Update" follows the fields.
    Pick(form->IDComboBox, "7");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form->IDComboBox->currentText(), "7");
    EXPECT_TRUE(form->EditButton->isEnabled());

    // The row's own ID counts as a repeat; "Update" keeps its state.
    Pick(form->IDComboBox, "1");
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(form->IDComboBox->currentText(), "1");
    EXPECT_TRUE(form->EditButton->isEnabled());

    // Texts compare exactly: a cell holding 05 does not block 5.
    Pick(form->IDComboBox, "5");
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(form->IDComboBox->currentText(), "5");

    // On a row without an ID the list goes back to no selection.
    form->Insert1->trigger();
    ClickRow(0);
    Pick(form->IDComboBox, "2");
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(form->IDComboBox->currentIndex(), -1);
}

TEST_F(RosterPad, RowCommandsAndUpdate) {
    Put(kDynamixel, TargetXml(Ax12("1") + DeviceXml("2", "Custom", "0", "10", "20", "2.5")));
    Choose(kDynamixel);
    ClickRow(1);
    ASSERT_EQ(form->NameComboBox->currentIndex(), -1);  // a model the catalogue lacks
    ASSERT_EQ(form->RangeMaxEdit->text(), "20");

    // The commands change rows only; the panel stays as it was.
    form->AddTail1->trigger();
    form->Insert1->trigger();
    EXPECT_EQ(Ids(), "1 _ 2 _ ");
    EXPECT_EQ(form->StringGrid2->CurrentRow(), 1);
    form->Delete1->trigger();
    EXPECT_EQ(Ids(), "1 2 _ ");
    EXPECT_EQ(form->IDComboBox->currentText(), "2");
    EXPECT_EQ(form->RangeMaxEdit->text(), "20");

    // "Update" writes the panel into the current row; with no model chosen
    // the name cell becomes empty.
    ClickRow(1);
    Pick(form->IDComboBox, "9");
    ASSERT_TRUE(form->EditButton->isEnabled());
    QTest::mouseClick(form->EditButton, Qt::LeftButton);
    EXPECT_EQ(Ids(), "1 9 _ ");
    EXPECT_EQ(Cell(1, kNameColumn), "");
    EXPECT_EQ(Cell(1, kMidColumn), "10");
    EXPECT_EQ(Cell(1, kGainColumn), "2.5");
    EXPECT_FALSE(form->EditButton->isEnabled());

    // Deleting the only row leaves one empty row.
    for (int i = 0; i < 4; ++i) form->Delete1->trigger();
    EXPECT_EQ(Ids(), "_ ");
    EXPECT_EQ(Cell(0, kNameColumn), "");
    EXPECT_EQ(form->RangeMaxEdit->text(), "20");
}

TEST_F(RosterPad, DraggedRowTakesItsCellsAlong) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    DragRow(0, 2);
    EXPECT_EQ(Ids(), "0 12 3 ");
    EXPECT_EQ(Cell(2, kNameColumn), "KRS6003HV");
    EXPECT_EQ(Cell(2, kMaxColumn), "10300");
    EXPECT_EQ(form->StringGrid2->CurrentRow(), 2);
}

// The panel is filled from row 1 (ID 2) and given the free ID 9, which opens
// "Update"; then the current row moves by other means than a click that
// fills the panel. "Update" must not copy the panel over another device.
TEST_F(RosterPad, UpdateWritesThePanelOnlyIntoTheRowItWasFilledFrom) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2") + Ax12("3")));
    const auto edit = [this](int row) {
        ClickRow(row);
        Pick(form->IDComboBox, "9");
        ASSERT_TRUE(form->EditButton->isEnabled());
    };
    struct {
        const char* what;
        std::function<void()> steps;
        const char* after;  // the IDs once "Update" is clicked
    } const cases[] = {
        {"a right-click on another row",
         [&] {
             edit(1);
             RightClickRow(0);
         },
         "1 2 3 "},
        {"another row dragged",
         [&] {
             edit(1);
             DragRow(0, 2);
         },
         "2 3 1 "},
        {"the panel's own row dragged",
         [&] {
             edit(1);
             DragRow(1, 2);
         },
         "1 3 9 "},
        {"a row inserted",
         [&] {
             edit(1);
             form->Insert1->trigger();
         },
         "1 _ 2 3 "},
        {"the row deleted",
         [&] {
             edit(1);
             form->Delete1->trigger();
         },
         "1 3 "},
        {"a save that drops a row above",
         [&] {
             ClickRow(0);
             form->Insert1->trigger();
             edit(2);
             form->SaveButton->click();
         },
         "1 9 3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(kDynamixel);
        c.steps();
        QTest::mouseClick(form->EditButton, Qt::LeftButton);
        EXPECT_EQ(Ids(), c.after);
    }

    // A repeated ID puts back the ID of the panel's row, not of the row the
    // right-click made current.
    Choose(kDynamixel);
    ClickRow(1);
    RightClickRow(0);
    Pick(form->IDComboBox, "3");
    EXPECT_EQ(form->IDComboBox->currentText(), "2");
}

// A stray key after "Update", or after Enter in the gain field, reaches the
// table, not the Target list, where it would load another series.
TEST_F(RosterPad, AfterUpdateOrEnterInTheLastFieldTheFocusIsOnTheTable) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2")));
    Choose(kDynamixel);
    const auto strayKey = [this] {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(form->TargetComboBox->currentIndex(), kDynamixel);
    };

    ClickRow(0);
    Pick(form->IDComboBox, "9");
    QTest::mouseClick(form->EditButton, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form->StringGrid2);
    strayKey();
    EXPECT_EQ(Ids(), "9 2 ");

    // Enter with "Update" closed: past the panel's last control.
    ClickRow(0);
    form->GainOfAngleEdit->setFocus();
    form->GainOfAngleEdit->setText("0");
    QTest::keyClick(form->GainOfAngleEdit, Qt::Key_Return);
    ASSERT_FALSE(form->EditButton->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->StringGrid2);
    strayKey();
    EXPECT_EQ(Ids(), "9 2 ");

    // With "Update" open, Enter goes on to it.
    ClickRow(0);
    Pick(form->IDComboBox, "7");
    form->GainOfAngleEdit->setFocus();
    QTest::keyClick(form->GainOfAngleEdit, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->EditButton);
}

// A wheel notch over a closed list that has not the focus changes nothing
// and takes no focus; with the focus, the wheel picks as before.
TEST_F(RosterPad, WheelChangesOnlyTheListThatHasTheFocus) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2")));
    Choose(kDynamixel);
    ClickRow(1);
    ASSERT_EQ(QApplication::focusWidget(), form->StringGrid2);
    for (QComboBox* list : {form->TargetComboBox, form->IDComboBox, form->NameComboBox, form->BaudrateComboBox}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const QString before = list->currentText();
        Wheel(list);
        EXPECT_EQ(list->currentText(), before);
        EXPECT_EQ(QApplication::focusWidget(), form->StringGrid2);
    }
    EXPECT_EQ(Ids(), "1 2 ");
    EXPECT_EQ(form->RangeMaxEdit->text(), "1023");
    EXPECT_FALSE(form->EditButton->isEnabled());

    form->NameComboBox->setFocus();
    Wheel(form->NameComboBox);
    EXPECT_EQ(form->NameComboBox->currentText(), "AX-18");
}

// Each kind of edit, made as the user makes it, makes a series change ask
// first. "No" keeps the series, the table and the fields as they were,
// whether the change was to another file, to a series without one or to
// the same file again; "Yes" goes on.
TEST_F(RosterPad, SeriesChangeAsksBeforeItDiscardsUnsavedEdits) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2")));
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    struct {
        const char* what;
        std::function<void()> edit;
    } const cases[] = {
        {"Update",
         [&] {
             ClickRow(0);
             Pick(form->IDComboBox, "9");
             QTest::mouseClick(form->EditButton, Qt::LeftButton);
         }},
        {"Add Tail", [&] { form->AddTail1->trigger(); }},
        {"Insert", [&] { form->Insert1->trigger(); }},
        {"Delete", [&] { form->Delete1->trigger(); }},
        {"a dragged row", [&] { DragRow(0, 1); }},
        {"the interface typed",
         [&] {
             form->IFEdit->setFocus();
             QTest::keyClicks(form->IFEdit, "2");
         }},
        {"the baud rate typed",
         [&] {
             form->BaudrateComboBox->lineEdit()->setFocus();
             QTest::keyClick(form->BaudrateComboBox->lineEdit(), Qt::Key_Backspace);
         }},
        {"a baud rate picked", [&] { Pick(form->BaudrateComboBox, "9600"); }},
    };
    const QString question = "Discard the changes to arm_robotis.xml?";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        discard = true;
        Choose(kDynamixel);
        questions.clear();
        c.edit();
        const std::string ids = Ids();
        const QString ifname = form->IFEdit->text();
        const QString baudrate = form->BaudrateComboBox->currentText();

        discard = false;
        for (int series : {kKondo, kGoSim, kDynamixel}) {
            Choose(series);
            EXPECT_EQ(form->TargetComboBox->currentIndex(), kDynamixel);
            EXPECT_EQ(Ids(), ids);
            EXPECT_EQ(form->IFEdit->text(), ifname);
            EXPECT_EQ(form->BaudrateComboBox->currentText(), baudrate);
            EXPECT_TRUE(SavingOpen());
        }
        EXPECT_EQ(questions, QStringList(3, question));

        discard = true;
        Choose(kKondo);
        EXPECT_EQ(Ids(), "3 0 12 ");
        EXPECT_EQ(questions.size(), 4);
    }

    // A save that failed saved nothing: the edits still count.
    Choose(kDynamixel);
    std::filesystem::remove(dir / "arm_robotis.xml");
    std::filesystem::create_directory(dir / "arm_robotis.xml");
    form->AddTail1->trigger();
    form->SaveButton->click();
    ASSERT_EQ(errors.size(), 1);
    questions.clear();
    discard = false;
    Choose(kKondo);
    EXPECT_EQ(questions, QStringList{question});
    EXPECT_EQ(form->TargetComboBox->currentIndex(), kDynamixel);
}

// Closing the window (its close button, the window manager) asks as a
// series change does, and only when something would be lost.
TEST_F(RosterPad, ClosingAsksBeforeItDiscardsUnsavedEdits) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2")));
    Choose(kDynamixel);
    discard = false;
    EXPECT_TRUE(form->close()) << "nothing changed";
    form->show();
    // Saved edits are not lost.
    form->AddTail1->trigger();
    ClickRow(2);
    Pick(form->IDComboBox, "9");
    QTest::mouseClick(form->EditButton, Qt::LeftButton);
    form->SaveButton->click();
    EXPECT_TRUE(form->close()) << "edits saved";
    EXPECT_TRUE(questions.isEmpty());
    form->show();

    const std::string saved = Saved(kDynamixel);
    form->Delete1->trigger();
    const std::string edited = Ids();
    EXPECT_FALSE(form->close());
    EXPECT_EQ(questions, QStringList{"Discard the changes to arm_robotis.xml?"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Ids(), edited);
    discard = true;
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(Saved(kDynamixel), saved);
}

TEST_F(RosterPad, SeriesChangeWithoutUnsavedEditsAsksNothing) {
    Put(kDynamixel, TargetXml(Ax12("1") + Ax12("2")));
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    struct {
        const char* what;
        std::function<void()> steps;
    } const cases[] = {
        {"nothing done", [] {}},
        // The table holds no edit until "Update".
        {"the panel edited",
         [&] {
             ClickRow(1);
             Pick(form->IDComboBox, "9");
             TypeAndLeave(form->RangeMinEdit, "5");
         }},
        {"the baud field entered and left",
         [&] {
             form->BaudrateComboBox->lineEdit()->setFocus();
             QTest::keyClick(form->BaudrateComboBox->lineEdit(), Qt::Key_Tab);
             ASSERT_FALSE(form->BaudrateComboBox->hasFocus());
         }},
        {"edits saved",
         [&] {
             form->AddTail1->trigger();
             ClickRow(0);
             Pick(form->IDComboBox, "9");
             QTest::mouseClick(form->EditButton, Qt::LeftButton);
             form->SaveButton->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(kDynamixel);
        questions.clear();
        c.steps();
        discard = false;
        Choose(kKondo);
        EXPECT_TRUE(questions.isEmpty()) << questions.join(' ').toStdString();
        EXPECT_EQ(Ids(), "3 0 12 ");
        discard = true;
    }
    EXPECT_TRUE(errors.isEmpty());
}

// Each case starts from the sound fields of an AX-12 with "Update" off,
// types one key, and shows what reached the field and what "Update" then
// shows: it is judged on the text before the key.
TEST_F(RosterPad, KeysReachTheValueFieldsAsTheFilterSays) {
    Put(kDynamixel, TargetXml(Ax12("1")));
    Choose(kDynamixel);
    struct {
        QLineEdit* field;
        const char* text;
        int caret;  // -1: the whole text selected
        char key;   // '\b' for Backspace
        const char* after;
        bool update;
    } const cases[] = {
        {form->RangeMaxEdit, "102", 3, '3', "1023", false},  // the last digit is not seen yet
        {form->RangeMaxEdit, "1023", 4, '\b', "102", true},
        {form->RangeMaxEdit, "1023", 4, 'x', "1023", false},  // dropped, nothing judged
        {form->RangeMinEdit, "0", 0, '-', "-0", true},
        {form->RangeMinEdit, "0", 1, '-', "0", true},
        {form->RangeMinEdit, "-0", 0, '5', "-0", true},
        {form->RangeMinEdit, "12", -1, '-', "-", true},
        {form->RangeMidEdit, "512", 3, '.', "512", false},
        {form->GainOfAngleEdit, "3.413333", 0, '.', "3.413333", true},
        {form->GainOfAngleEdit, "3.413333", 8, '.', "3.413333", true},
        {form->GainOfAngleEdit, "", 0, '-', "-", false},
        {form->GainOfAngleEdit, "-", 1, '.', "-.", false},
        {form->GainOfAngleEdit, "-.", 2, '5', "-.5", false},
        {form->GainOfAngleEdit, "3", 1, ',', "3", false},
    };
    for (const auto& c : cases) {
        form->RangeMinEdit->setText("0");
        form->RangeMidEdit->setText("512");
        form->RangeMaxEdit->setText("1023");
        form->GainOfAngleEdit->setText("3.413333");
        c.field->setFocus();
        c.field->setText(QString::fromLatin1(c.text));
        if (c.caret < 0)
            c.field->selectAll();
        else
            c.field->setCursorPosition(c.caret);
        form->EditButton->setEnabled(false);

        if (c.key == '\b')
            QTest::keyClick(c.field, Qt::Key_Backspace);
        else
            QTest::keyClick(c.field, c.key);
        const std::string name = c.field->objectName().toStdString() + " '" + c.text + "' " + c.key;
        EXPECT_EQ(c.field->text().toStdString(), c.after) << name;
        EXPECT_EQ(form->EditButton->isEnabled(), c.update) << name;
    }
}

TEST_F(RosterPad, EnterRunsTheExitStepOnceAndMovesOn) {
    Put(kDynamixel, TargetXml(Ax12("1")));
    Choose(kDynamixel);

    form->RangeMaxEdit->setFocus();
    form->RangeMaxEdit->setText("99999");
    QTest::keyClick(form->RangeMaxEdit, Qt::Key_Return);
    EXPECT_EQ(form->RangeMaxEdit->text(), "1023");
    EXPECT_TRUE(form->EditButton->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->GainOfAngleEdit);
    EXPECT_EQ(beeps, 0);

    form->RangeMinEdit->setFocus();
    form->RangeMinEdit->setText("600");
    QTest::keyClick(form->RangeMinEdit, Qt::Key_Enter);
    EXPECT_EQ(form->RangeMinEdit->text(), "600");
    EXPECT_FALSE(form->EditButton->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->RangeMidEdit);
    EXPECT_EQ(beeps, 1);
}

TEST_F(RosterPad, PositionsAreClampedToTheLimitsOfTheRowsModel) {
    Put(kDynamixel, TargetXml(Ax12("1")));
    Choose(kDynamixel);
    TypeAndLeave(form->RangeMaxEdit, "99999");
    EXPECT_EQ(form->RangeMaxEdit->text(), "1023");
    TypeAndLeave(form->RangeMinEdit, "-5");
    EXPECT_EQ(form->RangeMinEdit->text(), "0");
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(form->EditButton->isEnabled());

    // Not an integer: a beep, and the text stays.
    TypeAndLeave(form->RangeMidEdit, "-");
    EXPECT_EQ(form->RangeMidEdit->text(), "-");
    EXPECT_EQ(beeps, 1);
    // Any value field left while the set is unsound beeps: here the maximum,
    // as the focus comes back to the home position.
    TypeAndLeave(form->RangeMidEdit, "1000");
    EXPECT_EQ(beeps, 2);
    // Out of order: clamped, then a beep, and "Update" goes off.
    TypeAndLeave(form->RangeMaxEdit, "900");
    EXPECT_EQ(form->RangeMaxEdit->text(), "900");
    EXPECT_EQ(beeps, 3);
    EXPECT_FALSE(form->EditButton->isEnabled());
}

TEST_F(RosterPad, KrsModelAcceptsItsWholeLimitsBeyondItsDefaults) {
    std::filesystem::copy_file(kFixtures / "arm_kondo.xml", dir / "arm_kondo.xml");
    Choose(kKondo);
    ClickRow(1);  // KRS4034HV
    Pick(form->NameComboBox, "KRS6003HV");
    EXPECT_EQ(form->RangeMinEdit->text(), "4700");
    EXPECT_EQ(form->RangeMidEdit->text(), "7500");
    EXPECT_EQ(form->RangeMaxEdit->text(), "10300");
    EXPECT_EQ(form->GainOfAngleEdit->text(), "29.629630");
    EXPECT_TRUE(form->EditButton->isEnabled());

    TypeAndLeave(form->RangeMinEdit, "3500");
    TypeAndLeave(form->RangeMaxEdit, "11500");
    EXPECT_EQ(form->RangeMinEdit->text(), "3500");
    EXPECT_EQ(form->RangeMaxEdit->text(), "11500");
    TypeAndLeave(form->RangeMinEdit, "3499");
    TypeAndLeave(form->RangeMaxEdit, "11501");
    EXPECT_EQ(form->RangeMinEdit->text(), "3500");
    EXPECT_EQ(form->RangeMaxEdit->text(), "11500");
    EXPECT_EQ(beeps, 0);
}

TEST_F(RosterPad, GainOfZeroIsRefusedAndMinusTenTaken) {
    Put(kDynamixel, TargetXml(Ax12("1")));
    Choose(kDynamixel);
    Pick(form->IDComboBox, "4");
    TypeAndLeave(form->GainOfAngleEdit, "0");
    EXPECT_EQ(form->GainOfAngleEdit->text(), "0.000000");
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(form->EditButton->isEnabled());

    TypeAndLeave(form->GainOfAngleEdit, "-10");
    EXPECT_EQ(form->GainOfAngleEdit->text(), "-10.000000");
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(form->EditButton->isEnabled());

    // Not a number: no beep, the text stays.
    TypeAndLeave(form->GainOfAngleEdit, "-.");
    EXPECT_EQ(form->GainOfAngleEdit->text(), "-.");
    EXPECT_EQ(beeps, 1);
}

TEST_F(RosterPad, RowWhoseFileValueIsNoNumberIsNotSelected) {
    Put(kDynamixel, TargetXml(Ax12("1") + DeviceXml("2", "AX-12", "0", "512", "1023", "fast")));
    Choose(kDynamixel);
    ASSERT_TRUE(errors.isEmpty());
    ClickRow(1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("fast")) << errors[0].toStdString();
    EXPECT_EQ(form->IDComboBox->currentText(), "1");
    EXPECT_EQ(form->GainOfAngleEdit->text(), "3.413333");
    EXPECT_TRUE(SavingOpen());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fusion paints through Qt's image thread pool, which ThreadSanitizer
    // cannot see into (Qt is not built for it); the plain style paints on
    // this thread alone.
    QApplication::setStyle(QStringLiteral("Windows"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
