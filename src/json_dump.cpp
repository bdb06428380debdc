#include "json_dump.h"

#include "classify.h"
#include "design_index.h"
#include "string_util.h"

#include <string>

namespace vq {

using nlohmann::json;

namespace {

json position(double x, double y) {
    return json::array({formatNumber(x, 2), formatNumber(y, 2)});
}

json sheetNames(const Schematic& s, const std::vector<int>& sheets) {
    json out = json::array();
    for (int sheet : sheets) out.push_back(sheetNameAt(s, sheet));
    return out;
}

const char* labelKindWord(LabelKind kind) {
    switch (kind) {
        case LabelKind::Hierarchical: return "hierarchical";
        case LabelKind::SheetPin: return "sheet_pin";
        case LabelKind::Global: return "global";
        default: return "local";
    }
}

json pinRefJson(const Schematic& s, const PinRef& ref, bool full) {
    const Component* c = componentAt(s, ref.component);
    const Pin* pin = c ? pinAt(*c, ref.pin) : nullptr;
    if (!pin) return json();
    json out = json::object();
    out["ref"] = c->reference;
    out["pin"] = pin->number;
    out["pin_name"] = pin->name;
    out["type"] = pin->type;
    out["value"] = c->value;
    if (c->powerSymbol) out["power_symbol"] = true;
    if (full) out["kind"] = classifyComponent(*c);
    return out;
}

json labelJson(const Schematic& s, const Label& label) {
    json out = json::object();
    out["text"] = label.text;
    out["kind"] = labelKindWord(label.kind);
    out["sheet"] = sheetNameAt(s, label.sheet);
    return out;
}

}  // namespace

json pinJson(const Schematic& s, int component, int pin) {
    const Pin* found = pinAt(s, component, pin);
    if (!found) return json();
    const Pin& p = *found;
    json out = json::object();
    out["number"] = p.number;
    out["name"] = p.name;
    out["type"] = p.type;
    const Net* net = netAt(s, p.net);
    out["net"] = net ? net->name : std::string();
    if (p.noConnect) out["no_connect"] = true;
    if (p.hidden) out["hidden"] = true;
    if (net) out["net_pins"] = net->pins.size();
    return out;
}

json componentJson(const Schematic& s, int component, bool full) {
    const Component* found = componentAt(s, component);
    if (!found) return json();
    const Component& c = *found;
    json out = json::object();
    out["ref"] = c.reference;
    out["value"] = c.value;
    out["kind"] = classifyComponent(c);
    out["footprint"] = c.footprint;
    out["sheet"] = sheetNameAt(s, c.sheet);
    out["pin_count"] = c.pins.size();
    if (!c.description.empty()) out["description"] = c.description;
    if (!c.datasheet.empty() && c.datasheet != "~") out["datasheet"] = c.datasheet;
    if (c.dnp) out["dnp"] = true;
    if (c.powerSymbol) out["power_symbol"] = true;
    if (c.unit > 1 || full) out["unit"] = c.unit;
    out["library"] = c.libId;
    out["position_mm"] = position(c.x, c.y);
    json pins = json::array();
    for (size_t i = 0; i < c.pins.size(); ++i) pins.push_back(pinJson(s, component, static_cast<int>(i)));
    out["pins"] = std::move(pins);
    if (full) {
        json properties = json::object();
        for (const auto& entry : c.properties) properties[entry.first] = entry.second;
        out["properties"] = std::move(properties);
    }
    return out;
}

json netJson(const Schematic& s, int net, bool full) {
    const Net* found = netAt(s, net);
    if (!found) return json();
    const Net& n = *found;
    json out = json::object();
    out["name"] = n.name;
    out["power"] = n.power;
    out["name_source"] = n.nameSource;
    out["pin_count"] = n.pins.size();
    out["wire_segments"] = n.wires.size();
    if (n.bus) out["bus"] = true;
    if (!n.aliases.empty()) out["aliases"] = n.aliases;
    out["sheets"] = sheetNames(s, n.sheets);
    json pins = json::array();
    for (const PinRef& ref : n.pins) {
        json pin = pinRefJson(s, ref, full);
        if (!pin.is_null()) pins.push_back(std::move(pin));
    }
    out["pins"] = std::move(pins);
    if (full) {
        json labels = json::array();
        for (int index : n.labels)
            if (const Label* label = labelAt(s, index)) labels.push_back(labelJson(s, *label));
        out["labels"] = std::move(labels);
    }
    return out;
}

json issuesJson(const Schematic& s, const std::vector<ErcIssue>& issues) {
    json out = json::array();
    for (const ErcIssue& issue : issues) {
        json item = json::object();
        item["severity"] = issue.severity;
        item["code"] = issue.code;
        item["message"] = issue.message;
        item["sheet"] = sheetNameAt(s, issue.sheet);
        item["at_mm"] = position(issue.at.x, issue.at.y);
        if (const Component* c = componentAt(s, issue.component)) item["ref"] = c->reference;
        if (const Net* n = netAt(s, issue.net)) item["net"] = n->name;
        out.push_back(std::move(item));
    }
    return out;
}

json schematicJson(const Schematic& s) {
    json out = json::object();
    out["title"] = s.title;
    out["format"] = s.format;
    out["path"] = s.path;
    out["company"] = s.company;
    out["date"] = s.date;
    out["rev"] = s.rev;
    json sheets = json::array();
    for (const Sheet& sheet : s.sheets) sheets.push_back({{"name", sheet.name}, {"file", sheet.file}});
    out["sheets"] = std::move(sheets);
    json components = json::array();
    for (size_t i = 0; i < s.components.size(); ++i)
        components.push_back(componentJson(s, static_cast<int>(i), true));
    out["components"] = std::move(components);
    json nets = json::array();
    for (size_t i = 0; i < s.nets.size(); ++i) nets.push_back(netJson(s, static_cast<int>(i), true));
    out["nets"] = std::move(nets);
    out["warnings"] = s.warnings;
    return out;
}

}  // namespace vq
