#include "window_common.h"

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string Text(const QString& text) { return text.toStdString(); }

const QStringList& BaudPresets() {
    static const QStringList presets{"3000000", "2000000", "1250000", "1000000", "921600", "666666", "500000",
                                     "460800",  "400000",  "250000",  "230400",  "200000", "125000", "117647",
                                     "115200",  "100000",  "80000",   "62500",   "57600",  "57143",  "50000",
                                     "40000",   "38462",   "38600",   "19200",   "9600"};
    return presets;
}

QComboBox* NewBaudField(QWidget* parent) {
    auto* field = new QComboBox(parent);
    field->setObjectName(QStringLiteral("BaudrateComboBox"));
    field->setEditable(true);
    field->setInsertPolicy(QComboBox::NoInsert);
    field->addItems(BaudPresets());
    field->setCurrentIndex(-1);
    return field;
}
