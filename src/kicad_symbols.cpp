#include "kicad_symbols.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vq {

namespace {

// True when an unquoted atom `word` stands among node's children from index 1 on.
bool hasBareWord(const SExpr& node, const char* word) {
    for (std::size_t i = 1; i < node.children.size(); ++i) {
        const SExpr& c = node.children[i];
        if (!c.isList && !c.quoted && c.text == word) return true;
    }
    return false;
}

// Reads a number like the standard string-to-int conversion: leading white space and a sign
// allowed, trailing non-digits ignored. Throws when no digit starts the text or the value does
// not fit an int, naming the sub-symbol the text came from.
int subSymbolNumber(std::string_view text, std::string_view symbolName) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        throw std::runtime_error("library symbol '" + std::string(symbolName) +
                                 "': unit or body style is not a number");
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            throw std::runtime_error("library symbol '" + std::string(symbolName) +
                                     "': unit or body style is out of range");
    }
    if (negative) value = -value;
    if (value > INT_MAX)
        throw std::runtime_error("library symbol '" + std::string(symbolName) +
                                 "': unit or body style is out of range");
    return static_cast<int>(value);
}

// Unit and body style from a unit sub-symbol's name such as R_1_1 (the two numbers after the
// last two underscores); both 0 when the name has fewer than two underscores.
void subSymbolUnit(std::string_view name, int& unit, int& bodyStyle) {
    unit = 0;
    bodyStyle = 0;
    const std::size_t last = name.rfind('_');
    if (last == std::string_view::npos || last == 0) return;
    const std::size_t prev = name.rfind('_', last - 1);
    if (prev == std::string_view::npos) return;
    unit = subSymbolNumber(name.substr(prev + 1, last - prev - 1), name);
    bodyStyle = subSymbolNumber(name.substr(last + 1), name);
}

// The points of every (xy x y) in the item's `pts` child, in order.
std::vector<Point> readPts(const SExpr& item) {
    std::vector<Point> points;
    const SExpr* pts = item.findChild("pts");
    if (pts == nullptr) return points;
    points.reserve(pts->children.size());
    for (std::size_t i = 1; i < pts->children.size(); ++i) {
        const SExpr& xy = pts->children[i];
        if (xy.isList && xy.head() == "xy") points.push_back({xy.numberAt(1, 0), xy.numberAt(2, 0)});
    }
    return points;
}

// The cubic curve through four control points, sampled at t = i/16 for i = 0..16.
std::vector<Point> flattenBezier(const std::vector<Point>& c) {
    std::vector<Point> out;
    out.reserve(17);
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0;
        const double u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
        out.push_back({w0 * c[0].x + w1 * c[1].x + w2 * c[2].x + w3 * c[3].x,
                       w0 * c[0].y + w1 * c[1].y + w2 * c[2].y + w3 * c[3].y});
    }
    return out;
}

// The arc from s through m to e as a polyline of at least 7 points (12 per radian of sweep).
// Collinear points, or values too large to give a finite circle, come back as s, m, e.
std::vector<Point> flattenArc(const Point& s, const Point& m, const Point& e) {
    const double d = 2 * (s.x * (m.y - e.y) + m.x * (e.y - s.y) + e.x * (s.y - m.y));
    if (std::fabs(d) < 1e-9) return {s, m, e};
    const double s2 = s.x * s.x + s.y * s.y;
    const double m2 = m.x * m.x + m.y * m.y;
    const double e2 = e.x * e.x + e.y * e.y;
    const double ux = ((m.y - e.y) * s2 + (e.y - s.y) * m2 + (s.y - m.y) * e2) / d;
    const double uy = ((e.x - m.x) * s2 + (s.x - e.x) * m2 + (m.x - s.x) * e2) / d;
    const double r = std::hypot(s.x - ux, s.y - uy);
    if (!std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(r)) return {s, m, e};

    const double twoPi = 2 * std::acos(-1.0);
    const double a0 = std::atan2(s.y - uy, s.x - ux);
    const double am = std::atan2(m.y - uy, m.x - ux);
    const double a1 = std::atan2(e.y - uy, e.x - ux);
    auto wrap = [twoPi](double a) {
        while (a < 0) a += twoPi;
        while (a >= twoPi) a -= twoPi;
        return a;
    };
    double sweep = wrap(a1 - a0);
    const double mid = wrap(am - a0);
    if (sweep < mid) sweep = -(twoPi - sweep);

    int n = static_cast<int>(std::fabs(sweep) * 12);
    if (n < 6) n = 6;
    std::vector<Point> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double theta = a0 + sweep * i / n;
        out.push_back({ux + r * std::cos(theta), uy + r * std::sin(theta)});
    }
    return out;
}

// False when a pin's name or number is written at font size 0, which KiCad does not draw.
bool drawnAtSize(const SExpr& text) {
    Graphic g;
    parseEffects(text.findChild("effects"), g);
    return g.textSize != 0;
}

LibPin readLibPin(const SExpr& item, int unit, int bodyStyle) {
    LibPin pin;
    if (item.children.size() > 1 && !item.children[1].isList) pin.type = item.children[1].text;
    if (item.children.size() > 2 && !item.children[2].isList) pin.shape = item.children[2].text;
    if (const SExpr* at = item.findChild("at")) {
        pin.x = at->numberAt(1, 0);
        pin.y = at->numberAt(2, 0);
        pin.angle = at->numberAt(3, 0);
    }
    if (const SExpr* length = item.findChild("length")) pin.length = length->numberAt(1, 2.54);
    if (const SExpr* name = item.findChild("name")) {
        pin.name = unescapeKicadText(std::string(name->atomAt(1)));
        pin.nameShown = drawnAtSize(*name);
    }
    if (const SExpr* number = item.findChild("number")) {
        pin.number = number->atomAt(1);
        pin.numberShown = drawnAtSize(*number);
    }
    pin.unit = unit;
    pin.bodyStyle = bodyStyle;
    pin.hidden = isHidden(&item);
    return pin;
}

// A text box of a symbol: its outline as the file strokes and fills it (none when the file draws
// neither border nor fill), then its text as a Text with two points, the corners of the area
// inside the box's margins. `g` holds the unit and body style. A box without a size is skipped,
// as KiCad refuses it.
void readTextBox(const SExpr& item, Graphic g, LibSymbol& sym) {
    Point start, end;
    bool sized = false;
    if (const SExpr* at = item.findChild("at")) {
        start = {at->numberAt(1, 0), at->numberAt(2, 0)};
        g.angle = at->numberAt(3, 0);
        if (const SExpr* size = item.findChild("size")) {
            end = {start.x + size->numberAt(1, 0), start.y + size->numberAt(2, 0)};
            sized = true;
        }
    } else if (const SExpr* first = item.findChild("start")) {  // KiCad 7's development files
        start = {first->numberAt(1, 0), first->numberAt(2, 0)};
    }
    if (const SExpr* last = item.findChild("end")) {
        end = {last->numberAt(1, 0), last->numberAt(2, 0)};
        sized = true;
    }
    if (!sized) return;
    parseStrokeFill(item, g);
    parseEffects(item.findChild("effects"), g);
    const double left = std::min(start.x, end.x), right = std::max(start.x, end.x);
    const double bottom = std::min(start.y, end.y), top = std::max(start.y, end.y);

    // Without margins of its own a box keeps the text off its border by half the border and
    // three quarters of the text height.
    const double fallback = std::max(g.strokeWidth, 0.0) / 2 + 0.75 * g.textSize;
    double marginLeft = fallback, marginTop = fallback, marginRight = fallback, marginBottom = fallback;
    if (const SExpr* margins = item.findChild("margins")) {
        marginLeft = margins->numberAt(1, fallback);
        marginTop = margins->numberAt(2, fallback);
        marginRight = margins->numberAt(3, fallback);
        marginBottom = margins->numberAt(4, fallback);
    }

    // A negative border width is KiCad's box without a border.
    if (g.strokeWidth >= 0 || g.fillBackground || g.fillOutline) {
        Graphic box = g;
        box.kind = GraphicKind::Polygon;
        box.points = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        sym.graphics.push_back(std::move(box));
    }
    g.text = item.atomAt(1);
    if (g.text.empty()) return;
    g.kind = GraphicKind::Text;
    g.fillBackground = g.fillOutline = false;
    g.points = {{left + marginLeft, bottom + marginBottom}, {right - marginRight, top - marginTop}};
    sym.graphics.push_back(std::move(g));
}

// Gives every derived symbol that has no items of its own those of the symbol it extends,
// looked up first under its own library prefix. One pass in index order.
void resolveExtends(Schematic& sch) {
    for (const std::shared_ptr<LibSymbol>& sym : sch.libSymbols) {
        if (sym->extends.empty() || !sym->graphics.empty() || !sym->pins.empty()) continue;
        const std::size_t colon = sym->name.find(':');
        const std::string prefix =
            colon == std::string::npos ? std::string() : sym->name.substr(0, colon + 1);
        auto it = sch.libSymbolIndex.find(prefix + sym->extends);
        if (it == sch.libSymbolIndex.end()) it = sch.libSymbolIndex.find(sym->extends);
        if (it == sch.libSymbolIndex.end()) continue;
        const LibSymbol& parent = *sch.libSymbols[static_cast<std::size_t>(it->second)];
        if (&parent == sym.get()) continue;
        sym->graphics = parent.graphics;
        sym->pins = parent.pins;
        if (!sym->power) sym->localPower = parent.localPower;
        sym->power = sym->power || parent.power;
        sym->pinNamesHidden = parent.pinNamesHidden;
        sym->pinNumbersHidden = parent.pinNumbersHidden;
        sym->pinNameOffset = parent.pinNameOffset;
        sym->duplicatePinsAreJumpers = parent.duplicatePinsAreJumpers;
        sym->jumperPinGroups = parent.jumperPinGroups;
        sym->unitCount = parent.unitCount;
    }
}

// (jumper_pin_groups ("1" "3") ("2" "4")): each inner list is one group of pin numbers.
void readJumperPinGroups(const SExpr& node, LibSymbol& sym) {
    for (std::size_t i = 1; i < node.children.size(); ++i) {
        const SExpr& group = node.children[i];
        if (!group.isList) continue;
        std::vector<std::string> numbers;
        for (const SExpr& number : group.children)
            if (!number.isList) numbers.emplace_back(number.text.view());
        sym.jumperPinGroups.push_back(std::move(numbers));
    }
}

// Reads one library `symbol` list into sym.
void readLibSymbol(const SExpr& node, LibSymbol& sym) {
    bool directItemsRead = false;
    for (std::size_t i = 2; i < node.children.size(); ++i) {
        const SExpr& c = node.children[i];
        if (!c.isList) {
            if (!c.quoted && c.text == "power") sym.power = true;
            continue;
        }
        const std::string_view h = c.head();
        if (h == "power") {
            // (power), (power global) or (power local); only the last keeps its name on its sheet.
            sym.power = true;
            sym.localPower = c.atomAt(1) == "local";
        } else if (h == "extends") {
            sym.extends = c.atomAt(1);
        } else if (h == "property") {
            sym.properties[std::string(c.atomAt(1))] = c.atomAt(2);
        } else if (h == "pin_names") {
            sym.pinNamesHidden = isHidden(&c);
            const SExpr* offset = c.findChild("offset");
            sym.pinNameOffset = offset != nullptr ? offset->numberAt(1, 0.508) : 0.508;
        } else if (h == "pin_numbers") {
            sym.pinNumbersHidden = isHidden(&c);
        } else if (h == "duplicate_pin_numbers_are_jumpers") {
            sym.duplicatePinsAreJumpers = c.atomAt(1) == "yes";
        } else if (h == "jumper_pin_groups") {
            readJumperPinGroups(c, sym);
        } else if (h == "symbol") {
            int unit = 0, bodyStyle = 0;
            subSymbolUnit(c.atomAt(1), unit, bodyStyle);
            if (unit > sym.unitCount) sym.unitCount = unit;
            parseSymbolBody(c, unit, bodyStyle, sym);
        } else if (h == "pin" && !directItemsRead) {
            parseSymbolBody(node, 0, 0, sym);
            directItemsRead = true;
        }
    }
}

// A symbol whose name is already known is dropped unread, but its sub-symbol names are still
// checked so that a bad one fails the load whichever definition comes first.
void checkSubSymbolNames(const SExpr& node) {
    for (std::size_t i = 2; i < node.children.size(); ++i) {
        const SExpr& c = node.children[i];
        if (!c.isList || c.head() != "symbol") continue;
        int unit = 0, bodyStyle = 0;
        subSymbolUnit(c.atomAt(1), unit, bodyStyle);
    }
}

}  // namespace

Point childPoint(const SExpr* node, const char* name) {
    if (node == nullptr) return {};
    const SExpr* c = node->findChild(name);
    if (c == nullptr) return {};
    return {c->numberAt(1, 0), c->numberAt(2, 0)};
}

void parseEffects(const SExpr* effects, Graphic& g) {
    if (effects == nullptr) return;
    // One pass over the lists, keeping the first of each name as a child look-up would.
    const SExpr* font = nullptr;
    const SExpr* justify = nullptr;
    const SExpr* hide = nullptr;
    bool bareHide = false;
    const SExprChildren& items = effects->children;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const SExpr& c = items[i];
        if (!c.isList) {
            if (!c.quoted && c.text == "hide") bareHide = true;
            continue;
        }
        const std::string_view h = c.head();
        if (h == "font") {
            if (font == nullptr) font = &c;
        } else if (h == "justify") {
            if (justify == nullptr) justify = &c;
        } else if (h == "hide") {
            if (hide == nullptr) hide = &c;
        }
    }
    if (font != nullptr) {
        const SExpr* size = nullptr;
        const SExpr* bold = nullptr;
        bool bareBold = false;
        for (std::size_t i = 1; i < font->children.size(); ++i) {
            const SExpr& c = font->children[i];
            if (!c.isList) {
                if (!c.quoted && c.text == "bold") bareBold = true;
                continue;
            }
            const std::string_view h = c.head();
            if (h == "size") {
                if (size == nullptr) size = &c;
            } else if (h == "bold") {
                if (bold == nullptr) bold = &c;
            }
        }
        if (size != nullptr) {
            const double width = size->numberAt(1, 1.27);
            g.textSize = size->numberAt(2, width);
        }
        if (bareBold || (bold != nullptr && bold->atomAt(1) == "yes")) g.bold = true;
    }
    if (justify != nullptr) {
        for (std::size_t i = 1; i < justify->children.size(); ++i) {
            const SExpr& w = justify->children[i];
            if (w.isList) continue;
            if (w.text == "left") g.hjust = -1;
            else if (w.text == "right") g.hjust = 1;
            else if (w.text == "top") g.vjust = -1;
            else if (w.text == "bottom") g.vjust = 1;
        }
    }
    if (bareHide || (hide != nullptr && hide->atomAt(1) == "yes")) g.hidden = true;
}

void parseStrokeFill(const SExpr& node, Graphic& g) {
    if (const SExpr* stroke = node.findChild("stroke")) {
        const SExpr* width = stroke->findChild("width");
        g.strokeWidth = width != nullptr ? width->numberAt(1, 0) : 0;
    }
    if (const SExpr* fill = node.findChild("fill")) {
        const SExpr* type = fill->findChild("type");
        const std::string_view word = type != nullptr ? type->atomAt(1) : std::string_view();
        if (word == "outline") g.fillOutline = true;
        else if (word == "background" || word == "color") g.fillBackground = true;
    }
}

bool isHidden(const SExpr* node) {
    if (node == nullptr) return false;
    if (hasBareWord(*node, "hide")) return true;
    const SExpr* hide = node->findChild("hide");
    return hide != nullptr && hide->atomAt(1) != "no";
}

std::string unescapeKicadText(std::string s) {
    if (s.find('{') == std::string::npos) return s;
    static const struct {
        const char* word;
        char ch;
    } kPairs[] = {{"{slash}", '/'},  {"{colon}", ':'}, {"{dblquote}", '"'}, {"{bslash}", '\\'},
                  {"{space}", ' '},  {"{lbrace}", '{'}, {"{rbrace}", '}'}};
    // No escape word overlaps itself, so replacing occurrences as soon as they are complete while
    // copying left to right (and again when a replacement completes another one) gives the same
    // text as restarting the search from the start after each replacement, in linear time.
    std::string out;
    for (const auto& pair : kPairs) {
        if (s.find(pair.word) == std::string::npos) continue;
        const std::size_t len = std::strlen(pair.word);
        out.clear();
        out.reserve(s.size());
        for (char c : s) {
            out.push_back(c);
            while (out.size() >= len && c == '}' && out.compare(out.size() - len, len, pair.word) == 0) {
                out.resize(out.size() - len);
                out.push_back(pair.ch);
                c = pair.ch;
            }
        }
        s.swap(out);
    }
    return s;
}

void parseSymbolBody(const SExpr& node, int unit, int bodyStyle, LibSymbol& sym) {
    for (std::size_t i = 1; i < node.children.size(); ++i)
        parseSymbolBodyItem(node.children[i], unit, bodyStyle, sym);
}

void parseSymbolBodyItem(const SExpr& item, int unit, int bodyStyle, LibSymbol& sym) {
    if (!item.isList) return;
    const std::string_view h = item.head();
    if (h == "pin") {
        sym.pins.push_back(readLibPin(item, unit, bodyStyle));
        return;
    }
    // A private item belongs to the symbol editor alone: KiCad neither draws nor plots it.
    if (item.children.size() > 1 && !item.children[1].isList && !item.children[1].quoted &&
        item.children[1].text == "private")
        return;
    Graphic g;
    g.unit = unit;
    g.bodyStyle = bodyStyle;
    if (h == "polyline" || h == "bezier") {
        // A filled line stays open: KiCad fills the area it encloses but strokes only the line.
        g.points = readPts(item);
        if (h == "bezier" && g.points.size() == 4) g.points = flattenBezier(g.points);
        parseStrokeFill(item, g);
        if (g.points.size() < 2) return;
        g.kind = GraphicKind::Polyline;
    } else if (h == "rectangle") {
        const Point a = childPoint(&item, "start");
        const Point b = childPoint(&item, "end");
        g.kind = GraphicKind::Polygon;
        g.points = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
        parseStrokeFill(item, g);
    } else if (h == "circle") {
        g.kind = GraphicKind::Circle;
        g.points = {childPoint(&item, "center")};
        const SExpr* radius = item.findChild("radius");
        g.radius = radius != nullptr ? radius->numberAt(1, 0) : 0;
        parseStrokeFill(item, g);
    } else if (h == "arc") {
        g.kind = GraphicKind::Polyline;
        g.points = flattenArc(childPoint(&item, "start"), childPoint(&item, "mid"),
                              childPoint(&item, "end"));
        parseStrokeFill(item, g);
    } else if (h == "text") {
        g.kind = GraphicKind::Text;
        g.text = item.atomAt(1);
        if (const SExpr* at = item.findChild("at")) {
            g.points = {{at->numberAt(1, 0), at->numberAt(2, 0)}};
            // A symbol's text gives its angle in tenths of a degree, unlike every other item.
            g.angle = at->numberAt(3, 0) / 10;
        }
        parseEffects(item.findChild("effects"), g);
    } else if (h == "text_box" || h == "textbox") {
        readTextBox(item, std::move(g), sym);
        return;
    } else {
        return;
    }
    sym.graphics.push_back(std::move(g));
}

void parseLibSymbols(const SExpr& libSymbols, Schematic& sch) {
    for (std::size_t i = 1; i < libSymbols.children.size(); ++i) {
        const SExpr& node = libSymbols.children[i];
        if (!node.isList || node.head() != "symbol") continue;
        const std::string name(node.atomAt(1));
        if (sch.libSymbolIndex.count(name) != 0) {
            checkSubSymbolNames(node);
            continue;
        }
        auto sym = std::make_shared<LibSymbol>();
        sym->name = name;
        readLibSymbol(node, *sym);
        sch.libSymbolIndex.emplace(name, static_cast<int>(sch.libSymbols.size()));
        sch.libSymbols.push_back(std::move(sym));
    }
    resolveExtends(sch);
}

}  // namespace vq
