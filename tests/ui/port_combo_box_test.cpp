#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include "common/listed_ports.h"
#include "port_combo_box.h"

namespace {

TEST(PortComboBox, ShowsBothColumnsWithTheDescriptionOnPaleGreen) {
    TListedPorts source;
    source.SetNames({"ttyUSB0", "ttyS0"});
    source.devices = {{"ttyUSB0", "FT232R USB UART"}};
    TPortComboBox combo;
    combo.RefreshPortList(source);

    EXPECT_EQ(combo.objectName(), "ComboPortNum");
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "ttyS0");
    EXPECT_EQ(combo.itemText(1), "ttyUSB0");
    EXPECT_EQ(combo.itemText(2), "NETWORK");
    const QAbstractItemModel* model = combo.model();
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->index(1, 1).data().toString(), "FT232R USB UART");
    EXPECT_EQ(model->index(2, 1).data().toString(), "Socket");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(model->index(row, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(220, 252, 209));
        EXPECT_FALSE(model->index(row, 0).data(Qt::BackgroundRole).isValid());
    }
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.SelectedPort(), "");
    EXPECT_EQ(combo.Entries().back(), (TPortEntry{"NETWORK", "Socket", ""}));
}

TEST(PortComboBox, ColumnWidthsComeFromTheWidestTexts) {
    TListedPorts source;
    source.SetNames({"ttyUSB10", "ttyACM0"});
    source.devices = {{"ttyACM0", "Arduino Mega 2560 R3"}};
    TPortComboBox combo;
    combo.RefreshPortList(source);

    const QFontMetrics metrics(combo.ColumnView()->font());
    int widestName = 0;
    for (const char* text : {"ttyACM0", "ttyUSB10", "NETWORK"}) {
        widestName = std::max(widestName, metrics.horizontalAdvance(text));
    }
    const int widestDescription = metrics.horizontalAdvance("Arduino Mega 2560 R3");
    const int name = static_cast<int>(std::lround(1.2 * widestName));
    const int description = static_cast<int>(std::lround(1.2 * widestDescription)) + 10;
    EXPECT_EQ(combo.ColumnView()->columnWidth(0), name);
    EXPECT_EQ(combo.ColumnView()->columnWidth(1), description);
    EXPECT_EQ(combo.ColumnView()->parentWidget()->minimumWidth(), name + description);
}

TEST(PortComboBox, TheSelectionStaysWhileItsEntryIsListed) {
    TListedPorts source;
    source.SetNames({"ttyUSB0", "ttyUSB1"});
    TPortComboBox combo;
    combo.RefreshPortList(source);
    combo.setCurrentIndex(combo.FindPortEntry("ttyUSB1"));

    source.SetNames({"ttyUSB1", "ttyACM0", "ttyUSB0"});  // an adapter plugged in before it
    source.devices = {{"ttyACM0", "new adapter"}};
    combo.RefreshPortList(source);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.SelectedPort(), "ttyUSB1");
    EXPECT_EQ(combo.SelectedPath(), "/dev/ttyUSB1");
    EXPECT_TRUE(combo.IsOpenPortListed("ttyUSB1"));

    source.SetNames({"ttyACM0", "ttyUSB0"});  // the selected adapter unplugged
    combo.RefreshPortList(source);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.SelectedPath(), "");
    EXPECT_FALSE(combo.IsOpenPortListed("ttyUSB1"));

    combo.setCurrentIndex(combo.FindPortEntry("NETWORK"));
    source.SetNames({});
    combo.RefreshPortList(source);
    EXPECT_EQ(combo.SelectedPort(), "NETWORK");
}

TEST(PortComboBox, TheDropDownScrollsBeyond200Pixels) {
    TListedPorts source;
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i) many.push_back("ttyUSB" + std::to_string(i));
    source.SetNames(many);
    TPortComboBox combo;
    combo.RefreshPortList(source);
    combo.show();
    combo.showPopup();
    QWidget* dropDown = combo.ColumnView()->parentWidget();
    EXPECT_TRUE(dropDown->isVisible());
    EXPECT_LE(dropDown->height(), 200);
    EXPECT_GT(combo.ColumnView()->verticalScrollBar()->maximum(), 0);
    combo.hidePopup();

    source.SetNames({"ttyUSB0"});  // a short list stays short
    combo.RefreshPortList(source);
    combo.showPopup();
    EXPECT_LT(dropDown->height(), 200);
    combo.hidePopup();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
