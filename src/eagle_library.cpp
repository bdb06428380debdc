// The Eagle reader's geometry helpers and its first two stages: the library table (symbols,
// devicesets with their gates and pad maps) and the part table.
#include "eagle_internal.h"
#include "string_util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vq {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Curves are flattened at ten segments per radian, so one full turn needs this many.
const int kMaxArcSegments = static_cast<int>(2 * kPi * 10);

double pinLength(const std::string& length) {
    if (length == "point") return 0;
    if (length == "short") return 2.54;
    if (length == "long") return 7.62;
    return 5.08;
}

std::string pinType(const std::string& direction) {
    if (direction == "in") return "input";
    if (direction == "out") return "output";
    if (direction == "io") return "bidirectional";
    if (direction == "oc") return "open_collector";
    if (direction == "pwr") return "power_in";
    if (direction == "sup") return "power_out";
    if (direction == "hiz") return "tri_state";
    if (direction == "nc") return "no_connect";
    return "passive";
}

// The graphic shape of a pin's function, followed by the suffix that records its visibility
// until the pin is placed.
std::string pinShape(const std::string& function, const std::string& visible) {
    std::string shape = "line";
    if (function == "dot") shape = "inverted";
    else if (function == "clk") shape = "clock";
    else if (function == "dotclk") shape = "inverted_clock";
    if (visible == "off") shape += "|hidename|hidenum";
    else if (visible == "pad") shape += "|hidename";
    else if (visible == "pin") shape += "|hidenum";
    return shape;
}

LibPin readPin(const XmlNode& e) {
    LibPin pin;
    pin.name = e.attr("name");
    pin.number = pin.name;
    pin.x = e.attrNumber("x");
    pin.y = e.attrNumber("y");
    pin.angle = parseEagleRot(e.attr("rot", "R0")).angle;
    pin.length = pinLength(e.attr("length", "middle"));
    pin.type = pinType(e.attr("direction", "io"));
    pin.shape = pinShape(e.attr("function", "none"), e.attr("visible", "both"));
    return pin;
}

// The four corners of an x1/y1/x2/y2 element, in the order every box is drawn.
std::vector<Point> boxCorners(const XmlNode& e) {
    const double x1 = e.attrNumber("x1"), y1 = e.attrNumber("y1");
    const double x2 = e.attrNumber("x2"), y2 = e.attrNumber("y2");
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// The outline of a "polygon": its vertices in order, each edge bent by the "curve" of the
// vertex it starts from, the last edge running back to the first vertex.
void polygonOutline(const XmlNode& polygon, std::vector<Point>& out) {
    const std::vector<const XmlNode*> vertices = polygon.children("vertex");
    const auto at = [&vertices](size_t i) { return Point{vertices[i]->attrNumber("x"), vertices[i]->attrNumber("y")}; };
    std::vector<Point> edge;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const double curve = vertices[i]->attrNumber("curve");
        if (curve == 0 || vertices.size() < 2) {
            out.push_back(at(i));
            continue;
        }
        eagleArcToPolyline(at(i), at((i + 1) % vertices.size()), curve, edge);
        out.insert(out.end(), edge.begin(), edge.end() - 1);  // the next vertex starts the next edge
    }
}

EagleDeviceSet readDeviceSet(const XmlNode& e) {
    EagleDeviceSet set;
    if (const XmlNode* gates = e.child("gates"))
        for (const XmlNode* g : gates->children("gate")) {
            set.gates[g->attr("name")] = g->attr("symbol");
            if (g->attr("addlevel") != "request") ++set.namedGates;
        }
    set.userValue = e.attr("uservalue") == "yes";
    if (const XmlNode* devices = e.child("devices")) {
        for (const XmlNode* d : devices->children("device")) {
            EagleDevice& device = set.devices[d->attr("name")];
            if (d->attrs.count("package")) device.package = d->attr("package");
            const XmlNode* connects = d->child("connects");
            if (!connects) continue;
            for (const XmlNode* c : connects->children("connect"))
                device.connects[c->attr("gate")][c->attr("pin")] = c->attr("pad");
        }
    }
    return set;
}

}  // namespace

EagleRot parseEagleRot(const std::string& rot) {
    EagleRot r;
    const size_t n = rot.size();
    size_t i = 0;
    if (n == 0) return r;
    if (rot[i] == 'S') {
        r.spin = true;
        if (++i >= n) return r;
    }
    if (rot[i] == 'M') {
        r.mirror = true;
        if (++i >= n) return r;
    }
    if (rot[i] == 'R' && ++i >= n) return r;
    const char* start = rot.c_str() + i;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(start, &end);
    if (end != start && errno != ERANGE && std::isfinite(v)) r.angle = v;
    return r;
}

Point eagleRotatePoint(Point p, const EagleRot& rot) {
    const double a = rot.angle * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double x = p.x * c - p.y * s;
    return {rot.mirror ? -x : x, p.x * s + p.y * c};
}

void parseEagleAlign(const std::string& align, int& hjust, int& vjust) {
    hjust = -1;
    vjust = 1;
    const auto has = [&align](const char* word) { return align.find(word) != std::string::npos; };
    if (has("center") && !has("-")) {
        hjust = 0;
        vjust = 0;
        return;
    }
    if (has("top")) vjust = -1;
    if (has("bottom")) vjust = 1;
    if (has("center-")) vjust = 0;
    if (has("-center")) hjust = 0;
    if (has("right")) hjust = 1;
    if (has("left")) hjust = -1;
}

void eagleArcToPolyline(Point p1, Point p2, double curve, std::vector<Point>& out) {
    out.clear();
    const auto straight = [&] {
        out.clear();
        out.push_back(p1);
        out.push_back(p2);
    };
    // A whole turn or more has no arc through two points, and neither has a chord of length
    // zero; such wires are drawn straight rather than as points at infinity.
    const double d = std::hypot(p1.x - p2.x, p1.y - p2.y);
    if (!(std::fabs(curve) >= 0.01) || !(std::fabs(curve) < 360.0) || !(d > 0) || !std::isfinite(d)) {
        straight();
        return;
    }
    const double a = curve * kPi / 180.0;
    const double r = d / (2 * std::sin(a / 2));
    const double h = r * std::cos(a / 2);
    const double cx = (p1.x + p2.x) / 2 - (p2.y - p1.y) / d * h;
    const double cy = (p1.y + p2.y) / 2 + (p2.x - p1.x) / d * h;
    if (!std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy)) {
        straight();
        return;
    }
    const double s = std::atan2(p1.y - cy, p1.x - cx);
    const double segments = std::floor(std::fabs(a) * 10);
    const int n = std::max(4, std::min(kMaxArcSegments, static_cast<int>(segments)));
    const double radius = std::fabs(r);
    out.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = s + i * a / n;
        out.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
    }
}

void parseEagleSymbol(const XmlNode& symbol, EagleSymbol& into) {
    for (const XmlNode& e : symbol.children) {
        Graphic g;
        EagleRot rot;
        if (e.name == "wire") {
            g.kind = GraphicKind::Polyline;
            g.strokeWidth = e.attrNumber("width");
            eagleArcToPolyline({e.attrNumber("x1"), e.attrNumber("y1")},
                               {e.attrNumber("x2"), e.attrNumber("y2")}, e.attrNumber("curve"), g.points);
        } else if (e.name == "rectangle") {
            g.kind = GraphicKind::Polygon;
            g.fillOutline = true;
            g.points = boxCorners(e);
            if (e.attrs.count("rot")) {
                const EagleRot r = parseEagleRot(e.attr("rot"));
                const Point c{(g.points[0].x + g.points[2].x) / 2, (g.points[0].y + g.points[2].y) / 2};
                for (Point& p : g.points) {
                    const Point q = eagleRotatePoint({p.x - c.x, p.y - c.y}, r);
                    p = {c.x + q.x, c.y + q.y};
                }
            }
        } else if (e.name == "circle") {
            g.kind = GraphicKind::Circle;
            g.points = {{e.attrNumber("x"), e.attrNumber("y")}};
            g.radius = e.attrNumber("radius");
            g.strokeWidth = e.attrNumber("width");
            g.fillOutline = g.strokeWidth <= 0;  // a circle of width 0 is a solid disc
        } else if (e.name == "polygon") {
            g.kind = GraphicKind::Polygon;
            g.fillOutline = true;
            g.strokeWidth = e.attrNumber("width");
            polygonOutline(e, g.points);
            if (g.points.size() < 3) continue;
        } else if (e.name == "text") {
            g.kind = GraphicKind::Text;
            g.text = trim(e.text.str());
            g.points = {{e.attrNumber("x"), e.attrNumber("y")}};
            g.textSize = e.attrNumber("size", 1.778);
            rot = parseEagleRot(e.attr("rot", "R0"));
            g.angle = rot.angle;
            parseEagleAlign(e.attr("align", "bottom-left"), g.hjust, g.vjust);
            g.lineSpacing = eagleLineSpacing(e);
        } else if (e.name == "pin") {
            into.pins.push_back(readPin(e));
            continue;
        } else {
            continue;
        }
        into.graphics.push_back(std::move(g));
        into.rots.push_back(rot);
    }
}

std::string eagleLibraryKey(const std::string& name, const std::string& urn) {
    return urn.empty() ? name : name + kEagleKeySeparator + urn;
}

const EagleLibrary* findEagleLibrary(const EagleLoadContext& ctx, const EaglePart& part) {
    auto it = ctx.libraries.find(eagleLibraryKey(part.library, part.libraryUrn));
    if (it != ctx.libraries.end()) return &it->second;
    auto last = ctx.lastLibraryKey.find(part.library);
    if (last == ctx.lastLibraryKey.end()) return nullptr;
    it = ctx.libraries.find(last->second);
    return it == ctx.libraries.end() ? nullptr : &it->second;
}

EagleSource findEagleSource(const EagleLoadContext& ctx, const EaglePart& part) {
    EagleSource source;
    source.library = findEagleLibrary(ctx, part);
    if (!source.library) return source;
    auto set = source.library->devicesets.find(part.deviceset);
    if (set == source.library->devicesets.end()) return source;
    source.set = &set->second;
    auto device = set->second.devices.find(part.device);
    if (device != set->second.devices.end()) source.device = &device->second;
    return source;
}

const std::map<std::string, std::string>* eagleGatePads(const EagleDevice* device, const std::string& gate) {
    if (!device) return nullptr;
    auto conn = device->connects.find(gate);
    return conn == device->connects.end() ? nullptr : &conn->second;
}

std::string eaglePinNumber(const std::map<std::string, std::string>* padMap, const std::string& pin) {
    if (padMap) {
        auto pad = padMap->find(pin);
        if (pad != padMap->end()) return pad->second;
    }
    return pin;
}

void readEagleLibraries(const XmlNode& schematic, EagleLoadContext& ctx) {
    const XmlNode* libraries = schematic.child("libraries");
    if (!libraries) return;
    for (const XmlNode* lib : libraries->children("library")) {
        EagleLibrary library;
        if (const XmlNode* symbols = lib->child("symbols"))
            for (const XmlNode* s : symbols->children("symbol")) parseEagleSymbol(*s, library.symbols[s->attr("name")]);
        if (const XmlNode* sets = lib->child("devicesets"))
            for (const XmlNode* ds : sets->children("deviceset")) library.devicesets[ds->attr("name")] = readDeviceSet(*ds);
        // A library listed again under the same name and urn replaces the earlier one whole.
        const std::string name = lib->attr("name");
        std::string key = eagleLibraryKey(name, lib->attr("urn"));
        ctx.libraries[key] = std::move(library);
        ctx.lastLibraryKey[name] = std::move(key);
    }
}

void readEagleParts(const XmlNode& schematic, EagleLoadContext& ctx) {
    const XmlNode* parts = schematic.child("parts");
    if (!parts) return;
    for (const XmlNode* p : parts->children("part")) {
        EaglePart part;
        part.library = p->attr("library");
        part.libraryUrn = p->attr("library_urn");
        part.deviceset = p->attr("deviceset");
        part.device = p->attr("device");
        part.technology = p->attr("technology");
        part.value = p->attr("value");
        for (const XmlNode* a : p->children("attribute")) part.attributes[a->attr("name")] = a->attr("value");
        ctx.parts[p->attr("name")] = std::move(part);
    }
}

}  // namespace vq
