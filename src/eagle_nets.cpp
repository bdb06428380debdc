// The nets and busses of one Eagle sheet. An Eagle file states its connectivity itself: each
// net lists segments, and each segment the wires, junctions and labels drawn for the net and
// the pins it joins. A net is known by its name and its bus flag, so a name met again (on this
// sheet or a later one) continues the same net, while a bus and a net may share a name.
#include "eagle_internal.h"

#include <algorithm>
#include <map>

namespace vq {

namespace {

// Index of the net of this name and bus flag, appended when new.
int findOrAddNet(Schematic& sch, const std::string& name, bool bus) {
    for (size_t i = 0; i < sch.nets.size(); ++i)
        if (sch.nets[i].bus == bus && sch.nets[i].name == name) return static_cast<int>(i);
    Net net;
    net.name = name;
    net.nameSource = name.compare(0, 2, "N$") == 0 ? "auto" : "eagle";
    net.bus = bus;
    sch.nets.push_back(std::move(net));
    return static_cast<int>(sch.nets.size()) - 1;
}

// Joins the pin a "pinref" names to net n; references to gates not placed so far, or to pins
// the gate lacks, are ignored.
void joinPin(EagleLoadContext& ctx, const XmlNode& ref, int n) {
    Schematic& sch = ctx.schematic;
    auto inst = ctx.instances.find(ref.attr("part") + kEagleKeySeparator + ref.attr("gate"));
    if (inst == ctx.instances.end()) return;
    Component& comp = sch.components[static_cast<size_t>(inst->second)];
    const std::string pinName = ref.attr("pin");
    for (size_t p = 0; p < comp.pins.size(); ++p) {
        Pin& pin = comp.pins[p];
        if (pin.name != pinName) continue;
        pin.net = n;  // a pin named by two nets ends on the one read last
        Net& net = sch.nets[static_cast<size_t>(n)];
        const PinRef pr{inst->second, static_cast<int>(p)};
        if (std::find(net.pins.begin(), net.pins.end(), pr) == net.pins.end()) net.pins.push_back(pr);
        if (pin.type == "power_out" || comp.powerSymbol) net.power = true;
        return;
    }
}

void readSegment(EagleLoadContext& ctx, const XmlNode& segment, int n, bool bus) {
    Schematic& sch = ctx.schematic;
    const int s = ctx.sheet;
    // A label or a module port joins the segment's wires to its net wherever they end.
    bool named = false;
    for (const XmlNode& e : segment.children) named = named || e.name == "label" || e.name == "portref";
    for (const XmlNode& e : segment.children) {
        Net& net = sch.nets[static_cast<size_t>(n)];
        if (e.name == "wire") {
            Wire w;
            w.x1 = e.attrNumber("x1");
            w.y1 = e.attrNumber("y1");
            w.x2 = e.attrNumber("x2");
            w.y2 = e.attrNumber("y2");
            w.net = n;
            w.sheet = s;
            w.bus = bus;
            w.width = e.attrNumber("width");
            w.namedSegment = named;
            net.wires.push_back(static_cast<int>(sch.wires.size()));
            sch.wires.push_back(w);
        } else if (e.name == "junction") {
            Junction j;
            j.x = e.attrNumber("x");
            j.y = e.attrNumber("y");
            j.sheet = s;
            j.net = n;
            net.junctions.push_back(static_cast<int>(sch.junctions.size()));
            sch.junctions.push_back(j);
        } else if (e.name == "label") {
            Label l;
            l.kind = e.attr("xref") == "yes" ? LabelKind::Global : LabelKind::Local;
            l.text = net.name;
            l.x = e.attrNumber("x");
            l.y = e.attrNumber("y");
            const EagleRot rot = parseEagleRot(e.attr("rot", "R0"));
            l.angle = rot.angle;
            l.textSize = e.attrNumber("size", 1.778);
            // Its text starts at its anchor standing on the wire (bottom-left), a cross-reference
            // label's centred on it as its flag is; readable as every text.
            l.drawn.at = {l.x, l.y};
            l.drawn.hjust = -1;
            l.drawn.vjust = l.kind == LabelKind::Global ? 0 : 1;
            if (e.attrs.count("align")) parseEagleAlign(e.attr("align"), l.drawn.hjust, l.drawn.vjust);
            eagleDrawnText(rot, l.drawn.angle, l.drawn.hjust, l.drawn.vjust);
            l.drawn.set = true;
            l.sheet = s;
            l.net = n;
            net.labels.push_back(static_cast<int>(sch.labels.size()));
            sch.labels.push_back(std::move(l));
        } else if (e.name == "pinref") {
            joinPin(ctx, e, n);
        }
    }
}

// The shape of a pin without its visibility flags, which a hidden pin does not need.
std::string bareShape(const std::string& shape) { return shape.substr(0, shape.find('|')); }

// Gives the first placed gate of every part the power pins ("pwr") of the part's gates that
// are not placed, as hidden pins at the gate's origin, numbered by the pad map of their gate.
void addPowerPinsOfUnplacedGates(EagleLoadContext& ctx) {
    Schematic& sch = ctx.schematic;
    std::map<std::string, int> firstGate;  // part name → its first component
    for (size_t ci = 0; ci < sch.components.size(); ++ci)
        firstGate.emplace(sch.components[ci].reference, static_cast<int>(ci));
    for (const auto& entry : firstGate) {
        auto partIt = ctx.parts.find(entry.first);
        if (partIt == ctx.parts.end()) continue;
        const EagleSource source = findEagleSource(ctx, partIt->second);
        if (!source.set) continue;
        Component& comp = sch.components[static_cast<size_t>(entry.second)];
        for (const auto& gate : source.set->gates) {
            if (ctx.instances.count(entry.first + kEagleKeySeparator + gate.first)) continue;
            auto sym = source.library->symbols.find(gate.second);
            if (sym == source.library->symbols.end()) continue;
            const std::map<std::string, std::string>* padMap = eagleGatePads(source.device, gate.first);
            for (const LibPin& lp : sym->second.pins) {
                if (lp.type != "power_in") continue;
                Pin pin;
                pin.name = lp.name;
                pin.number = eaglePinNumber(padMap, lp.name);
                pin.type = lp.type;
                pin.shape = bareShape(lp.shape);
                pin.x = pin.x2 = comp.x;
                pin.y = pin.y2 = comp.y;
                pin.hidden = true;
                pin.hiddenPower = true;
                comp.pins.push_back(std::move(pin));
            }
        }
    }
}

}  // namespace

void joinEagleSupplyPins(EagleLoadContext& ctx) {
    addPowerPinsOfUnplacedGates(ctx);
    Schematic& sch = ctx.schematic;
    std::map<std::string, int> byName;  // name → the first net (not a bus) of that name
    for (size_t i = 0; i < sch.nets.size(); ++i)
        if (!sch.nets[i].bus) byName.emplace(sch.nets[i].name, static_cast<int>(i));
    for (size_t ci = 0; ci < sch.components.size(); ++ci) {
        Component& comp = sch.components[ci];
        for (size_t pi = 0; pi < comp.pins.size(); ++pi) {
            Pin& pin = comp.pins[pi];
            if (pin.type != "power_in" || pin.net != -1) continue;
            const std::string supply = pin.name.substr(0, pin.name.find('@'));
            if (supply.empty()) continue;
            auto found = byName.find(supply);
            if (found == byName.end()) {
                Net net;
                net.name = supply;
                net.nameSource = "power";
                found = byName.emplace(supply, static_cast<int>(sch.nets.size())).first;
                sch.nets.push_back(std::move(net));
            }
            Net& net = sch.nets[static_cast<size_t>(found->second)];
            net.power = true;
            net.pins.push_back({static_cast<int>(ci), static_cast<int>(pi)});
            if (std::find(net.sheets.begin(), net.sheets.end(), comp.sheet) == net.sheets.end())
                net.sheets.push_back(comp.sheet);
            pin.net = found->second;
        }
    }
}

void parseEagleNet(EagleLoadContext& ctx, const XmlNode* parent, const char* tag, bool bus) {
    if (!parent) return;
    Schematic& sch = ctx.schematic;
    for (const XmlNode& e : parent->children) {
        if (e.name != tag) continue;
        const int n = findOrAddNet(sch, e.attr("name"), bus);
        for (const XmlNode* segment : e.children("segment")) readSegment(ctx, *segment, n, bus);
        std::vector<int>& sheets = sch.nets[static_cast<size_t>(n)].sheets;
        if (std::find(sheets.begin(), sheets.end(), ctx.sheet) == sheets.end()) sheets.push_back(ctx.sheet);
    }
}

}  // namespace vq
