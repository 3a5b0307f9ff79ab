#include "target_write.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#include "value_text.h"

namespace {

// Adds template rows by level: each element goes under the most recently
// added element of the level above, "root" being level 0.
class TLevelAttacher {
public:
    explicit TLevelAttacher(pugi::xml_node root) : last_{root} {}

    void Add(const TBaseElementInfo& row, std::string_view text) {
        const auto level = static_cast<std::size_t>(row.Level);
        pugi::xml_node node = last_.at(level - 1).append_child(std::string(row.ChildName).c_str());
        if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
        last_.resize(level + 1);
        last_[level] = node;
    }

private:
    std::vector<pugi::xml_node> last_;
};

std::string Joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

std::string InterfaceValue(const TBaseElementInfo& row, const TBaseDllInfo& series, std::string_view ifname,
                           std::string_view baudrate) {
    if (row.ChildName == "ifname") return std::string(ifname);
    if (row.ChildName == "baudrate") return std::string(baudrate);
    if (row.ChildName == "file32bit") return Joined(series.LibName, "_x32.dll");
    if (row.ChildName == "file64bit") return Joined(series.LibName, "_x64.dll");
    if (row.Level == 3) return Joined(Joined(series.Abbreviation, "_"), row.Value);
    return {};
}

const std::string& DeviceValue(const TBaseElementInfo& row, const TTargetDeviceRow& device) {
    static const std::string none;
    if (row.ChildName == "ID") return device.ID;
    if (row.ChildName == "Name") return device.Name;
    if (row.ChildName == "min") return device.RangeMin;
    if (row.ChildName == "mid") return device.RangeMid;
    if (row.ChildName == "max") return device.RangeMax;
    if (row.ChildName == "ConversionGainOfAngle") return device.GainOfAngle;
    return none;
}

}  // namespace

void BuildTargetDocument(pugi::xml_document& document, const TBaseDllInfo& series, std::string_view ifname,
                         std::string_view baudrate, std::span<const TTargetDeviceRow> devices) {
    document.reset();
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    TLevelAttacher attach(document.append_child("root"));

    for (const TBaseElementInfo& row : InterfaceTemplate)
        attach.Add(row, InterfaceValue(row, series, ifname, baudrate));

    attach.Add(ComponentsTemplate[0], {});
    for (const TTargetDeviceRow& device : devices)
        for (std::size_t i = 1; i < ComponentsTemplate.size(); ++i)
            attach.Add(ComponentsTemplate[i], DeviceValue(ComponentsTemplate[i], device));

    for (const TBaseElementInfo& row : TasksTemplate) attach.Add(row, row.Value);
}

std::string TargetDocumentText(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

void SaveTargetDocument(const pugi::xml_document& document, const std::filesystem::path& path) {
    const std::string text = TargetDocumentText(document);
    std::random_device random;
    auto temporary = path;
    temporary += ".saving-" + std::to_string(random());

    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        written = out && out.write(text.data(), static_cast<std::streamsize>(text.size())) && out.flush();
    }
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        throw TTargetFileError("Cannot write the file " + path.string());
    }
}
