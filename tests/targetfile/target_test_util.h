#pragma once
// Shared by the target file tests: parse a text into an outline, and write
// what the editor's read yields as one line that a table can compare.

#include <string>

#include <pugixml.hpp>

#include "document_outline.h"
#include "target_read.h"

inline TDocumentOutline OutlineOf(const std::string& xml) {
    pugi::xml_document document;
    ParseTargetText(xml, document);
    TDocumentOutline outline;
    outline.Build(document);
    return outline;
}

// "if=<ifname> baud=<baudrate> | <ID>,<Name>,<min>,<mid>,<max>,<gain> | ...
// ! <error>", with "-" for a field that the scan did not find.
inline std::string Describe(const TEditorTargetTexts& texts) {
    const auto field = [](const std::optional<std::string>& text) { return text ? *text : "-"; };
    std::string line = "if=" + field(texts.ifname) + " baud=" + field(texts.baudrate);
    for (const auto& device : texts.devices) {
        line += " | " + device.ID + "," + field(device.Name);
        for (const auto& position : device.Range) line += "," + field(position);
        line += "," + field(device.GainOfAngle);
    }
    if (!texts.error.empty()) line += " ! " + texts.error;
    return line;
}
