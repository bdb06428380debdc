// Entry of the Eagle reader and its final pass. The stages run strictly in order: library and
// part tables, then sheet after sheet (sheet record, free items, placed gates, nets, busses),
// then the final pass. Gates must be placed before the nets of their sheet are read, since pin
// references are resolved through the instance index at that moment.
#include "eagle_reader.h"

#include "bounds.h"
#include "eagle_internal.h"
#include "loader.h"
#include "power_names.h"
#include "xml.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace vq {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A problem that ends the load with its own message (not prefixed as an XML error).
struct EagleFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string baseName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// y ↦ -y; 0 stays +0 so that flipped coordinates never print as "-0".
void flip(double& y) { y = 0.0 - y; }

void flipGraphics(std::vector<Graphic>& graphics) {
    for (Graphic& g : graphics) flipGraphicY(g);
}

void flipYAxis(Schematic& sch) {
    for (Component& c : sch.components) {
        flip(c.y);
        c.graphics.flipY();
        flipGraphics(c.fields);
        for (Pin& p : c.pins) {
            flip(p.y);
            flip(p.y2);
            const double dx = p.x2 - p.x, dy = p.y2 - p.y;
            p.angle = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx) * 180.0 / kPi;
        }
    }
    for (Wire& w : sch.wires) {
        flip(w.y1);
        flip(w.y2);
    }
    for (Junction& j : sch.junctions) flip(j.y);
    for (Label& l : sch.labels) {
        flip(l.y);
        flip(l.drawn.at.y);
    }
    for (Text& t : sch.texts) flip(t.y);
    flipGraphics(sch.drawings);
}

// How many module instances the warning names before it counts the rest.
constexpr size_t kModulesNamed = 10;

}  // namespace

std::string eagleModuleWarning(const std::vector<std::string>& instances) {
    if (instances.empty()) return std::string();
    std::string text = "Module instances are not read: ";
    const size_t named = std::min(instances.size(), kModulesNamed);
    for (size_t i = 0; i < named; ++i) text += (i ? ", " : "") + instances[i];
    if (instances.size() > named) text += " and " + std::to_string(instances.size() - named) + " more";
    return text + "; their parts and nets are missing";
}

void finishEagleLoad(Schematic& sch) {
    flipYAxis(sch);
    for (size_t ci = 0; ci < sch.components.size(); ++ci) {
        Component& comp = sch.components[ci];
        for (size_t pi = 0; pi < comp.pins.size(); ++pi) {
            Pin& pin = comp.pins[pi];
            if (pin.type == "no_connect") {
                pin.noConnect = true;
                pin.type = "unspecified";
            }
            if (pin.net != -1) continue;
            Net net;
            net.name = "Net-(" + comp.reference + "-Pad" + pin.number + ")";
            net.nameSource = "auto";
            net.pins.push_back({static_cast<int>(ci), static_cast<int>(pi)});
            net.sheets.push_back(comp.sheet);
            pin.net = static_cast<int>(sch.nets.size());
            sch.nets.push_back(std::move(net));
        }
    }
    for (Net& net : sch.nets)
        if (!net.power) net.power = looksLikePowerNet(net.name);
    computeComponentBounds(sch);
    for (size_t s = 0; s < sch.sheets.size(); ++s) sch.sheets[s].bounds = sch.sheetBounds(static_cast<int>(s));
}

std::shared_ptr<Schematic> loadEagleFromText(const std::string& text, const std::string& path,
                                             std::string* err) {
    const auto fail = [err](const std::string& message) -> std::shared_ptr<Schematic> {
        if (err) *err = message;
        return nullptr;
    };
    try {
        const XmlDocument root = parseXmlBorrowed(text);  // text outlives the document
        if (root.name != "eagle") throw EagleFatal("Not an Eagle file (root element is <" + root.name.str() + ">)");
        const XmlNode* drawing = root.child("drawing");
        const XmlNode* schematic = drawing ? drawing->child("schematic") : nullptr;
        if (!schematic) throw EagleFatal("This Eagle file has no <schematic> (is it a board or library?)");

        auto sch = std::make_shared<Schematic>();
        sch->format = "eagle";
        sch->path = path;
        sch->title = baseName(path);
        sch->rev = "Eagle " + root.attr("version");

        EagleLoadContext ctx(*sch);
        readEagleLibraries(*schematic, ctx);
        readEagleParts(*schematic, ctx);

        const XmlNode* sheets = schematic->child("sheets");
        if (!sheets || !sheets->child("sheet")) throw EagleFatal("Eagle schematic has no sheets");
        for (const XmlNode& sheet : sheets->children) {
            if (sheet.name != "sheet") continue;
            readEagleSheet(sheet, ctx);
            ++ctx.sheet;
        }
        if (!ctx.moduleInstances.empty()) sch->warnings.push_back(eagleModuleWarning(ctx.moduleInstances));
        joinEagleSupplyPins(ctx);
        finishEagleLoad(*sch);
        return sch;
    } catch (const EagleFatal& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail(kOutOfMemory);
    } catch (const std::exception& e) {
        return fail(std::string("XML parse error: ") + e.what());
    }
}

}  // namespace vq
