#pragma once
// What both window programs share: texts between the code (UTF-8) and Qt,
// and the baud field.

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

QString Text(std::string_view text);
std::string Text(const QString& text);

// The baud rates a baud field offers, fastest first.
const QStringList& BaudPresets();

// The baud field "BaudrateComboBox": the presets to pick from, none picked,
// and typed text that stays the field's value without becoming an item.
QComboBox* NewBaudField(QWidget* parent);
