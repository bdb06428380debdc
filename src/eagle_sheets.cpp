// One Eagle sheet: its record, its free texts and drawings, and its placed gates. Every gate
// instance becomes one Component whose graphics, field texts and pins are already placed in
// the sheet (still in the file's y-up frame).
#include "eagle_internal.h"
#include "string_util.h"

#include <cmath>

namespace vq {

namespace {

constexpr size_t kSheetNameBytes = 40;
constexpr double kPi = 3.14159265358979323846;

// (x, y) + the rotated point: the transform from symbol to sheet coordinates.
struct Placement {
    Point origin;
    EagleRot rot;
    Point apply(Point p) const {
        const Point q = eagleRotatePoint(p, rot);
        return {origin.x + q.x, origin.y + q.y};
    }
};

void readFreeItems(const XmlNode& plain, Schematic& sch, int s) {
    for (const XmlNode& e : plain.children) {
        if (e.name == "text") {
            Text t;
            t.text = trim(e.text.str());
            t.x = e.attrNumber("x");
            t.y = e.attrNumber("y");
            t.textSize = e.attrNumber("size", 1.778);
            parseEagleAlign(e.attr("align", "bottom-left"), t.hjust, t.vjust);
            eagleDrawnText(parseEagleRot(e.attr("rot", "R0")), t.angle, t.hjust, t.vjust);
            t.lineSpacing = eagleLineSpacing(e);
            t.sheet = s;
            sch.texts.push_back(std::move(t));
            continue;
        }
        Graphic g;
        g.unit = s;
        if (e.name == "wire") {
            g.kind = GraphicKind::Polyline;
            g.strokeWidth = e.attrNumber("width");
            eagleArcToPolyline({e.attrNumber("x1"), e.attrNumber("y1")},
                               {e.attrNumber("x2"), e.attrNumber("y2")}, e.attrNumber("curve"), g.points);
        } else if (e.name == "frame" || e.name == "rectangle") {
            const double x1 = e.attrNumber("x1"), y1 = e.attrNumber("y1");
            const double x2 = e.attrNumber("x2"), y2 = e.attrNumber("y2");
            g.kind = GraphicKind::Polygon;
            g.fillOutline = e.name == "rectangle";
            g.points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        } else if (e.name == "circle") {
            g.kind = GraphicKind::Circle;
            g.points = {{e.attrNumber("x"), e.attrNumber("y")}};
            g.radius = e.attrNumber("radius");
        } else {
            continue;
        }
        sch.drawings.push_back(std::move(g));
    }
}

// What a placed gate's placeholders read: its reference, its drawn name (the reference with
// the gate's name after it when the part has several gates), its gate and the part.
struct GateNames {
    const Component& comp;
    std::string drawnName;
    std::string gate;
    const EaglePart& part;
};

// The text of a placeholder ">KEY" of a placed gate. Keys match in any case, as in Eagle; a key
// that names no field of the gate is one of the part's attributes (empty when it has none).
std::string fieldText(const std::string& key, const GateNames& names) {
    const std::string k = toLower(key);
    if (k == "name") return names.drawnName;
    if (k == "part") return names.comp.reference;
    if (k == "gate") return names.gate;
    if (k == "value") return names.comp.value;
    const std::map<std::string, std::string>& attrs = names.part.attributes;
    auto it = attrs.find(key);
    if (it != attrs.end()) return it->second;
    for (const auto& a : attrs)
        if (iequals(a.first, key)) return a.second;
    return std::string();
}

bool isText(const Graphic& g) { return g.kind == GraphicKind::Text; }
bool isField(const Graphic& g) { return isText(g) && g.text.size() > 1 && g.text[0] == '>'; }

// Places a gate's body items other than texts: the symbol's position, rotation and mirroring.
struct GatePlacer final : GraphicPlacer {
    explicit GatePlacer(const Placement& placement) : at(placement) {}
    void place(const Graphic& item, Graphic& out) const override {
        out = item;
        for (Point& p : out.points) p = at.apply(p);
    }
    Placement at;
};

// The body items of `symbol` but its texts, made once per symbol and shared by every gate
// placed from it.
std::shared_ptr<const std::vector<Graphic>> symbolBody(const EagleSymbol& symbol, EagleLoadContext& ctx) {
    std::shared_ptr<const std::vector<Graphic>>& body = ctx.symbolBodies[&symbol];
    if (!body) {
        auto items = std::make_shared<std::vector<Graphic>>();
        std::size_t count = 0;
        for (const Graphic& g : symbol.graphics) count += isText(g) ? 0 : 1;
        items->reserve(count);
        for (const Graphic& g : symbol.graphics)
            if (!isText(g)) items->push_back(g);
        body = std::move(items);
    }
    return body;
}

// A text of the symbol moved with its gate and turned as Eagle draws it.
void placeText(Graphic& g, const EagleRot& rot, const Placement& at) {
    for (Point& p : g.points) p = at.apply(p);
    eagleDrawnText(composeEagleRot(at.rot, rot), g.angle, g.hjust, g.vjust);
}

// Gives the component the symbol's body items (shared) and texts; texts ">KEY" become its
// field texts, placed where the instance's attribute element of that name says (its rotation
// is the sheet's own), or moved with the symbol unless the instance is smashed: a smashed
// instance shows only the attributes it carries.
void placeGraphics(const EagleSymbol& symbol, const Placement& at, const GateNames& names,
                   const std::map<std::string, const XmlNode*>& instanceAttrs, bool smashed,
                   EagleLoadContext& ctx, Component& comp) {
    comp.graphics.share(symbolBody(symbol, ctx), std::make_shared<GatePlacer>(at));
    std::size_t fields = 0;
    for (const Graphic& src : symbol.graphics) fields += isField(src) ? 1 : 0;
    comp.fields.reserve(comp.fields.size() + fields);
    for (size_t i = 0; i < symbol.graphics.size(); ++i) {
        const Graphic& src = symbol.graphics[i];
        if (!isText(src)) continue;
        const EagleRot rot = i < symbol.rots.size() ? symbol.rots[i] : EagleRot{};
        Graphic g = src;
        if (!isField(src)) {
            placeText(g, rot, at);
            comp.graphics.push_back(std::move(g));
            continue;
        }
        const std::string key = g.text.substr(1);
        g.text = fieldText(key, names);
        auto a = instanceAttrs.find(toLower(key));
        if (a != instanceAttrs.end()) {
            const XmlNode& attr = *a->second;
            g.points = {{attr.attrNumber("x"), attr.attrNumber("y")}};
            g.textSize = attr.attrNumber("size", src.textSize);
            parseEagleAlign(attr.attr("align", "bottom-left"), g.hjust, g.vjust);
            eagleDrawnText(parseEagleRot(attr.attr("rot", "R0")), g.angle, g.hjust, g.vjust);
            g.hidden = attr.attr("display") == "off";
            comp.fields.push_back(std::move(g));
            continue;
        }
        if (smashed) continue;
        placeText(g, rot, at);
        if (!g.text.empty()) comp.fields.push_back(std::move(g));
    }
}

// A supply pin ("sup") makes the gate a power symbol unless the part has a package: a part
// that goes on the board stays a part, its supply pins power outputs of its own.
void placePins(const EagleSymbol& symbol, const Placement& at,
               const std::map<std::string, std::string>* padMap, bool packaged, Component& comp) {
    for (const LibPin& lp : symbol.pins) {
        Pin pin;
        pin.name = lp.name;
        pin.type = lp.type;
        pin.length = lp.length;
        const size_t bar = lp.shape.find('|');
        pin.shape = lp.shape.substr(0, bar);
        const std::string flags = bar == std::string::npos ? std::string() : lp.shape.substr(bar);
        pin.number = eaglePinNumber(padMap, lp.name);
        const Point p = at.apply({lp.x, lp.y});
        pin.x = p.x;
        pin.y = p.y;
        const double theta = lp.angle * kPi / 180.0;
        const Point dir = eagleRotatePoint({std::cos(theta), std::sin(theta)}, at.rot);
        pin.x2 = pin.x + lp.length * dir.x;
        pin.y2 = pin.y + lp.length * dir.y;
        const bool hideName = flags.find("hidename") != std::string::npos;
        const bool hideNum = flags.find("hidenum") != std::string::npos;
        pin.nameShown = !hideName;
        pin.numberShown = !hideNum;
        const size_t suffix = lp.name.find('@');  // "GND@1" is drawn GND
        if (suffix != std::string::npos) pin.drawnName = lp.name.substr(0, suffix);
        if (hideName && hideNum) pin.shape += "|quiet";
        else if (hideName) pin.shape += "|noname";
        else if (hideNum) pin.shape += "|nonum";
        if (lp.type == "power_out" && !packaged) {
            comp.powerSymbol = true;
            if (comp.value.empty()) comp.value = lp.name;
        }
        comp.pins.push_back(std::move(pin));
    }
}

void placeGate(const XmlNode& inst, EagleLoadContext& ctx) {
    Schematic& sch = ctx.schematic;
    const std::string partName = inst.attr("part");
    const std::string gate = inst.attr("gate");
    auto partIt = ctx.parts.find(partName);
    if (partIt == ctx.parts.end()) {
        sch.warnings.push_back("Instance of unknown part " + partName);
        return;
    }
    const EaglePart& part = partIt->second;

    const Placement at{{inst.attrNumber("x"), inst.attrNumber("y")}, parseEagleRot(inst.attr("rot", "R0"))};
    Component comp;
    comp.reference = partName;
    comp.value = part.value;
    comp.footprint = part.device;
    comp.libId = part.library + ":" + part.deviceset;
    comp.properties = part.attributes;
    comp.properties["Gate"] = gate;
    comp.properties["Device"] = part.device;
    comp.x = at.origin.x;
    comp.y = at.origin.y;
    comp.angle = at.rot.angle;
    comp.mirrorY = at.rot.mirror;
    comp.sheet = ctx.sheet;

    const EagleSymbol* symbol = nullptr;
    const std::map<std::string, std::string>* padMap = nullptr;
    bool packaged = false;
    const EagleSource source = findEagleSource(ctx, part);
    if (source.set) {
        int unit = 1;
        for (const auto& g : source.set->gates) {
            if (g.first == gate) {
                comp.unit = unit;
                auto sym = source.library->symbols.find(g.second);
                if (sym != source.library->symbols.end()) symbol = &sym->second;
                break;
            }
            ++unit;
        }
    }
    if (comp.value.empty() && source.set && !source.set->userValue)
        comp.value = eagleDeviceName(part.deviceset, part.device, part.technology);
    if (source.device) {
        packaged = !source.device->package.empty();
        if (packaged) comp.footprint = source.device->package;  // else the device name
        padMap = eagleGatePads(source.device, gate);
    }

    std::map<std::string, const XmlNode*> instanceAttrs;  // by name in lower case
    for (const XmlNode* a : inst.children("attribute")) instanceAttrs[toLower(a->attr("name"))] = a;

    if (!symbol) {
        sch.warnings.push_back("Symbol for " + partName + " (" + part.library + ":" + part.deviceset +
                               ") not found; drawn as a box");
        Graphic box;
        box.kind = GraphicKind::Polygon;
        const double x = comp.x, y = comp.y;
        box.points = {{x - 2.54, y - 2.54}, {x + 2.54, y - 2.54}, {x + 2.54, y + 2.54}, {x - 2.54, y + 2.54}};
        comp.graphics.push_back(std::move(box));
    } else {
        const bool gateNamed = source.set && source.set->namedGates > 1;
        const GateNames names{comp, gateNamed ? partName + gate : partName, gate, part};
        placeGraphics(*symbol, at, names, instanceAttrs, inst.attr("smashed") == "yes", ctx, comp);
        placePins(*symbol, at, padMap, packaged, comp);
        if (comp.powerSymbol && comp.value.empty()) comp.value = part.deviceset;
    }
    ctx.instances[partName + kEagleKeySeparator + gate] = static_cast<int>(sch.components.size());
    sch.components.push_back(std::move(comp));
}

}  // namespace

std::string eagleSheetName(const std::string& description) {
    std::string name = trim(description);
    if (name.size() <= kSheetNameBytes) return name;
    // Never end inside a multi-byte character: step back over its continuation bytes.
    size_t cut = kSheetNameBytes;
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++i) --cut;
    name.resize(cut);
    return name;
}

void readEagleSheet(const XmlNode& sheet, EagleLoadContext& ctx) {
    Schematic& sch = ctx.schematic;
    const int s = ctx.sheet;
    Sheet rec;
    rec.name = "Sheet " + std::to_string(s + 1);
    if (const XmlNode* desc = sheet.child("description")) {
        std::string name = eagleSheetName(desc->text.str());
        if (!name.empty()) rec.name = std::move(name);
    }
    rec.file = sch.title;
    sch.sheets.push_back(std::move(rec));

    if (const XmlNode* plain = sheet.child("plain")) readFreeItems(*plain, sch, s);
    if (const XmlNode* modules = sheet.child("moduleinsts"))
        for (const XmlNode* m : modules->children("moduleinst"))
            ctx.moduleInstances.push_back(m->attr("name") + " (" + m->attr("module") + ")");
    if (const XmlNode* instances = sheet.child("instances"))
        for (const XmlNode* inst : instances->children("instance")) placeGate(*inst, ctx);
    parseEagleNet(ctx, sheet.child("nets"), "net", false);
    parseEagleNet(ctx, sheet.child("busses"), "bus", true);
}

}  // namespace vq
