#include "kicad_placed.h"

#include "kicad_symbol_text.h"
#include "kicad_symbols.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq {

namespace {

const double kDegToRad = std::acos(-1.0) / 180.0;
const double kRadToDeg = 180.0 / std::acos(-1.0);

// The text of child list `name`'s atom 1, empty without one.
std::string_view childAtom(const SExpr& n, const char* name) {
    const SExpr* c = n.findChild(name);
    return c != nullptr ? c->atomAt(1) : std::string_view();
}

// The integer part of v, held inside the int range.
int integerPart(double v) {
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// `degrees` taken to the nearest whole degree (halves away from zero) and brought into 0..359.
int wholeDegrees(double degrees) {
    double r = std::fmod(std::round(degrees), 360.0);
    if (r < 0) r += 360.0;
    return static_cast<int>(r);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The unit of an instance path, when it gives one.
void readInstanceUnit(const SExpr& path, Component& comp) {
    if (const SExpr* unit = path.findChild("unit")) comp.unit = integerPart(unit->numberAt(1, comp.unit));
}

// Newer instance data: `(instances (project "p" (path "/root/sheet…" (reference "R1") (unit 1))))`.
// The path equal to the sheet instance being read wins; otherwise the last path holding the root
// uuid (which also gives the unit), else the first path's reference.
void applyInstanceData(const KicadLoadContext& context, const SExpr& instances, Component& comp) {
    if (!context.instancePath.empty()) {
        for (std::size_t i = 1; i < instances.children.size(); ++i) {
            const SExpr& project = instances.children[i];
            if (!project.isList || project.head() != "project") continue;
            for (std::size_t j = 1; j < project.children.size(); ++j) {
                const SExpr& path = project.children[j];
                if (!path.isList || path.head() != "path" || path.atomAt(1) != context.instancePath)
                    continue;
                const std::string_view ref = childAtom(path, "reference");
                if (ref.empty()) continue;
                comp.reference = ref;
                readInstanceUnit(path, comp);
                return;
            }
        }
    }
    std::string_view first;
    std::string_view matched;
    for (std::size_t i = 1; i < instances.children.size(); ++i) {
        const SExpr& project = instances.children[i];
        if (!project.isList || project.head() != "project") continue;
        for (std::size_t j = 1; j < project.children.size(); ++j) {
            const SExpr& path = project.children[j];
            if (!path.isList || path.head() != "path") continue;
            const std::string_view ref = childAtom(path, "reference");
            if (first.empty()) first = ref;
            if (!context.rootUuid.empty() && path.atomAt(1).find(context.rootUuid) != std::string_view::npos) {
                matched = ref;
                readInstanceUnit(path, comp);
            }
        }
    }
    const std::string_view chosen = !matched.empty() ? matched : first;
    if (!chosen.empty()) comp.reference = chosen;
}

// True when the legacy table lists the symbol under some full path other than `fullKey`, that
// is, when its sheet file is used more than once.
bool hasOtherInstance(const std::map<std::string, LegacyInstance>& table, const std::string& uuid,
                      const std::string& fullKey, const std::string& reference) {
    auto bare = table.find(uuid);
    if (bare != table.end() && bare->second.reference != reference) return true;
    const std::string tail = "/" + uuid;
    for (const auto& kv : table)
        if (kv.first != fullKey && endsWith(kv.first, tail)) return true;
    return false;
}

// Indices in comp.fields of the last Reference, Value and Footprint field, -1 without one.
struct FieldIndices {
    int reference = -1;
    int value = -1;
    int footprint = -1;
};

// Sets `text` to `to`, and the field that shows it, when the symbol has one.
void setFieldText(Component& comp, int field, std::string& text, const std::string& to) {
    text = to;
    if (field >= 0) comp.fields[static_cast<std::size_t>(field)].text = to;
}

// Legacy table of root files that write `symbol_instances`, keyed by the instance path without the
// root uuid plus "/" + symbol uuid, and by the bare symbol uuid. The full key's entry is this use
// of the symbol, as KiCad restores such a file: its reference, its unit, and its value and
// footprint when it gives them replace the symbol's own, which files of 2022 write as placeholders
// ("R"). A symbol with instance data of its own (newer files) keeps that: the entry then only
// finishes a missing or unfinished reference or tells apart the uses of a sheet used more than
// once, and gives a unit only to a symbol without one. Without a full key, the bare uuid's entry
// finishes a missing or unfinished reference and gives a symbol without a unit its unit.
void applyLegacyTable(const KicadLoadContext& context, Component& comp, const FieldIndices& fields,
                      bool hasOwnUnit, bool hasInstanceData) {
    const auto& table = context.symbolInstances;
    if (comp.uuid.empty() || table.empty()) return;
    const bool unfinished = comp.reference.empty() || comp.reference.back() == '?';
    if (!context.instancePath.empty()) {
        const std::string rootPrefix = "/" + context.rootUuid;
        std::string fullKey = context.instancePath.compare(0, rootPrefix.size(), rootPrefix) == 0
                                  ? context.instancePath.substr(rootPrefix.size())
                                  : context.instancePath;
        fullKey += '/';
        fullKey += comp.uuid;
        auto full = table.find(fullKey);
        if (full != table.end()) {
            const LegacyInstance& entry = full->second;
            if (entry.unit > 0 && (!hasOwnUnit || !hasInstanceData)) comp.unit = entry.unit;
            if (!hasInstanceData) {
                if (!entry.reference.empty()) comp.reference = entry.reference;
                if (!entry.value.empty()) setFieldText(comp, fields.value, comp.value, entry.value);
                if (!entry.footprint.empty())
                    setFieldText(comp, fields.footprint, comp.footprint, entry.footprint);
            } else if (entry.reference != comp.reference &&
                       (unfinished || hasOtherInstance(table, comp.uuid, fullKey, entry.reference))) {
                comp.reference = entry.reference;
            }
            return;
        }
    }
    auto bare = table.find(comp.uuid);
    if (bare == table.end()) return;
    if (!hasOwnUnit && bare->second.unit > 0) comp.unit = bare->second.unit;
    if (unfinished) comp.reference = bare->second.reference;
}

// Reads the properties into the component's texts, properties and fields.
FieldIndices readProperties(const SExpr& node, Component& comp) {
    FieldIndices indices;
    for (std::size_t i = 1; i < node.children.size(); ++i) {
        const SExpr& prop = node.children[i];
        if (!prop.isList || prop.head() != "property") continue;
        const std::string_view name = prop.atomAt(1);
        if (name.compare(0, 3, "ki_") == 0) continue;
        std::string value = unescapeKicadText(std::string(prop.atomAt(2)));
        if (name == "Datasheet") {
            comp.datasheet = std::move(value);
            continue;
        }
        if (name == "Description") {
            comp.description = std::move(value);
            continue;
        }
        Graphic field;
        field.kind = GraphicKind::Text;
        if (const SExpr* at = prop.findChild("at")) {
            field.points = {{at->numberAt(1, 0), at->numberAt(2, 0)}};
            field.angle = at->numberAt(3, 0);
        }
        parseEffects(prop.findChild("effects"), field);
        if (isHidden(&prop)) field.hidden = true;
        if (name == "Reference") {
            comp.reference = value;
            indices.reference = static_cast<int>(comp.fields.size());
        } else if (name == "Value") {
            comp.value = value;
            indices.value = static_cast<int>(comp.fields.size());
        } else if (name == "Footprint") {
            comp.footprint = value;
            indices.footprint = static_cast<int>(comp.fields.size());
            field.hidden = true;
        } else {
            const bool shown = !field.hidden && !value.empty();
            comp.properties[std::string(name)] = value;
            if (!shown) continue;
        }
        field.text = std::move(value);
        comp.fields.push_back(std::move(field));
    }
    return indices;
}

// Files older than this name a global power symbol's net by the name of its hidden power-input
// pin (loading one, KiCad makes that name the symbol's value); the drawing shows the value.
constexpr int kPowerValueFromPinVersion = 20230221;

// Files older than this write an empty field as "~", which KiCad reads as empty.
constexpr int kLiteralTildeVersion = 20250318;

// The fields as drawn: turned and justified as KiCad draws them for the symbol's orientation;
// an empty one (or "~" in a file that writes empty fields so) is not drawn.
void showFieldsAsDrawn(const KicadLoadContext& context, const SymbolMatrix& m, Component& comp) {
    const bool tildeIsEmpty = context.rootVersion < kLiteralTildeVersion;
    for (Graphic& field : comp.fields) {
        if (field.text.empty() || (tildeIsEmpty && field.text == "~")) field.hidden = true;
        orientSymbolText(m, field);
    }
}

// The name of the first library pin of a global power symbol when that pin is a hidden power input
// with a name; null otherwise.
const std::string* legacyPowerPinName(const LibSymbol& sym, const Component& comp) {
    if (!comp.powerSymbol || comp.localPower || sym.pins.empty()) return nullptr;
    const LibPin& pin = sym.pins.front();
    if (!pin.hidden || pin.type != "power_in" || pin.name.empty() || pin.name == "~") return nullptr;
    return &pin.name;
}

// Copies the items of `sym` that belong to the component's unit and body style into sheet
// coordinates.
void placeLibraryItems(const LibSymbol& sym, const SymbolMatrix& m, Component& comp) {
    auto belongs = [&comp](int unit, int bodyStyle) {
        return (unit == 0 || unit == comp.unit) && (bodyStyle == 0 || bodyStyle == comp.bodyStyle);
    };
    std::size_t graphics = 0, pins = 0;
    for (const Graphic& g : sym.graphics) graphics += belongs(g.unit, g.bodyStyle) ? 1 : 0;
    for (const LibPin& p : sym.pins) pins += belongs(p.unit, p.bodyStyle) ? 1 : 0;
    comp.graphics.reserve(comp.graphics.size() + graphics);
    comp.pins.reserve(pins);

    for (const Graphic& g : sym.graphics) {
        if (!belongs(g.unit, g.bodyStyle)) continue;
        Graphic out = g;
        for (Point& p : out.points) {
            const Point t = transformPoint(m, p);
            p = {comp.x + t.x, comp.y + t.y};
        }
        if (out.kind == GraphicKind::Text) {
            if (out.points.size() == 2) anchorTextBoxText(m, out);
            else orientSymbolText(m, out);
        }
        comp.graphics.push_back(std::move(out));
    }
    for (const LibPin& lp : sym.pins) {
        if (!belongs(lp.unit, lp.bodyStyle)) continue;
        Pin pin;
        pin.name = lp.name;
        pin.number = lp.number;
        pin.type = lp.type;
        pin.shape = lp.shape;
        const Point at = transformPoint(m, {lp.x, lp.y});
        pin.x = comp.x + at.x;
        pin.y = comp.y + at.y;
        const double alpha = lp.angle * kDegToRad;
        const Point dir = transformPoint(m, {std::cos(alpha), std::sin(alpha)});
        pin.x2 = pin.x + lp.length * dir.x;
        pin.y2 = pin.y + lp.length * dir.y;
        pin.angle = std::atan2(dir.y, dir.x) * kRadToDeg;
        pin.length = lp.length;
        pin.hidden = lp.hidden;
        pin.nameShown = !sym.pinNamesHidden && lp.nameShown;
        pin.numberShown = !sym.pinNumbersHidden && lp.numberShown;
        // A hidden power input names the supply it takes; a hidden power output joins only what
        // is drawn to it.
        pin.hiddenPower = lp.hidden && lp.type == "power_in" && !comp.powerSymbol;
        comp.pins.push_back(std::move(pin));
    }
}

// The jumper pins of `sym` among the placed pins, as KiCad joins them: all pins of one number
// when duplicate numbers are jumpers, and for each jumper group the first pin of each of its
// numbers.
void placeJumpers(const LibSymbol& sym, Component& comp) {
    if (!sym.duplicatePinsAreJumpers && sym.jumperPinGroups.empty()) return;
    std::map<std::string_view, std::vector<int>> byNumber;  // in pin order
    for (std::size_t p = 0; p < comp.pins.size(); ++p)
        byNumber[comp.pins[p].number].push_back(static_cast<int>(p));
    if (sym.duplicatePinsAreJumpers)
        for (auto& entry : byNumber)
            if (entry.second.size() > 1) comp.jumpers.push_back(entry.second);
    for (const std::vector<std::string>& group : sym.jumperPinGroups) {
        std::vector<int> pins;
        for (const std::string& number : group) {
            auto found = byNumber.find(number);
            if (found != byNumber.end() &&
                std::find(pins.begin(), pins.end(), found->second.front()) == pins.end())
                pins.push_back(found->second.front());
        }
        if (pins.size() > 1) comp.jumpers.push_back(std::move(pins));
    }
}

}  // namespace

SymbolMatrix orientationMatrix(double angle, bool mirrorX, bool mirrorY) {
    SymbolMatrix m;
    switch (wholeDegrees(angle)) {
        case 90: m = {0, -1, -1, 0}; break;
        case 180: m = {-1, 0, 0, 1}; break;
        case 270: m = {0, 1, 1, 0}; break;
        default: break;
    }
    if (mirrorX) {
        m.c = -m.c;
        m.d = -m.d;
    }
    if (mirrorY) {
        m.a = -m.a;
        m.b = -m.b;
    }
    return m;
}

Point transformPoint(const SymbolMatrix& m, const Point& p) {
    return {m.a * p.x + m.b * p.y, m.c * p.x + m.d * p.y};
}

void parseSymbolInstance(KicadLoadContext& context, const SExpr& node, int sheet) {
    Schematic& sch = *context.schematic;
    Component comp;
    comp.sheet = sheet;

    comp.libId = childAtom(node, "lib_id");
    const std::string libName(childAtom(node, "lib_name"));
    if (comp.libId.empty()) comp.libId = libName;
    if (const SExpr* at = node.findChild("at")) {
        comp.x = at->numberAt(1, 0);
        comp.y = at->numberAt(2, 0);
        comp.angle = at->numberAt(3, 0);
    }
    if (const SExpr* mirror = node.findChild("mirror")) {
        const std::string_view axis = mirror->atomAt(1);
        if (axis == "x") comp.mirrorX = true;
        else if (axis == "y") comp.mirrorY = true;
    }
    if (const SExpr* unit = node.findChild("unit")) comp.unit = integerPart(unit->numberAt(1, 1));
    if (const SExpr* convert = node.findChild("convert"))
        comp.bodyStyle = integerPart(convert->numberAt(1, 1));
    if (const SExpr* style = node.findChild("body_style"))
        comp.bodyStyle = integerPart(style->numberAt(1, comp.bodyStyle));
    comp.uuid = childAtom(node, "uuid");
    comp.dnp = childAtom(node, "dnp") == "yes";
    comp.inBom = childAtom(node, "in_bom") != "no";

    const FieldIndices fields = readProperties(node, comp);
    const SExpr* instances = node.findChild("instances");
    if (instances != nullptr) applyInstanceData(context, *instances, comp);
    applyLegacyTable(context, comp, fields, node.findChild("unit") != nullptr, instances != nullptr);
    Graphic* shownReference =
        fields.reference >= 0 ? &comp.fields[static_cast<std::size_t>(fields.reference)] : nullptr;
    if (shownReference != nullptr && !comp.reference.empty()) shownReference->text = comp.reference;

    const SymbolMatrix m = orientationMatrix(comp.angle, comp.mirrorX, comp.mirrorY);
    // A symbol placed under a lib_name is stored in lib_symbols under that name: an edited copy of
    // the library part the lib_id names, which the file may hold as well, unedited, for other
    // placements. So the lib_name is looked up first, and the lib_id when it is not there.
    auto found = sch.libSymbolIndex.end();
    if (!libName.empty()) found = sch.libSymbolIndex.find(libName);
    if (found == sch.libSymbolIndex.end()) found = sch.libSymbolIndex.find(comp.libId);
    if (found == sch.libSymbolIndex.end()) {
        sch.warnings.push_back("Symbol '" + comp.libId + "' for " + comp.reference +
                               " not found in lib_symbols; drawn as a box");
        Graphic box;
        box.kind = GraphicKind::Polygon;
        box.points = {{comp.x - 2.54, comp.y - 2.54}, {comp.x + 2.54, comp.y - 2.54},
                      {comp.x + 2.54, comp.y + 2.54}, {comp.x - 2.54, comp.y + 2.54}};
        comp.graphics.push_back(std::move(box));
    } else {
        const LibSymbol& sym = *sch.libSymbols[static_cast<std::size_t>(found->second)];
        comp.powerSymbol = sym.power || comp.libId.compare(0, 6, "power:") == 0;
        comp.localPower = sym.localPower;
        if (context.rootVersion > 0 && context.rootVersion < kPowerValueFromPinVersion) {
            if (const std::string* name = legacyPowerPinName(sym, comp)) comp.supplyName = *name;
        }
        // Each unit of a symbol of several units shows its letter after the reference (U3A).
        if (shownReference != nullptr && sym.unitCount > 1 && !comp.reference.empty())
            shownReference->text += unitLetters(comp.unit);
        placeLibraryItems(sym, m, comp);
        placeJumpers(sym, comp);
    }
    showFieldsAsDrawn(context, m, comp);
    sch.components.push_back(std::move(comp));
}

}  // namespace vq
