// The electrical rule check. Each pass below reads the model and appends its
// findings through Findings::add in the order of its own loops; runErc then
// sorts the whole list stably by severity.
//
// Every index taken from the model is looked up through design_index.h: a loaded
// design always holds valid indices, but a design built by hand might not,
// and a bad index then silences the rule instead of reading out of bounds.
#include "erc.h"

#include "design_index.h"
#include "geometry.h"
#include "string_util.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace vq {
namespace {

// U+2014 EM DASH in UTF-8.
const char* const kEmDash = "\xE2\x80\x94";

// The list the passes append to.
class Findings {
public:
    explicit Findings(const Schematic& sch) : sch_(sch) {}

    // Appends one finding; a sheet index outside the design is placed on sheet 0.
    void add(const char* severity, const char* code, std::string message, Point at, int sheet,
             int component, int net) {
        ErcIssue issue;
        issue.severity = severity;
        issue.code = code;
        issue.message = std::move(message);
        issue.at = at;
        issue.sheet = validSheet(sheet) ? sheet : 0;
        issue.component = component;
        issue.net = net;
        list.push_back(std::move(issue));
    }

    bool validSheet(int sheet) const { return sheetAt(sch_, sheet) != nullptr; }

    std::vector<ErcIssue> list;

private:
    const Schematic& sch_;
};

// What the pins of one net add up to.
struct NetTally {
    bool powerSymbol = false;  // at least one power-symbol pin
    int flagPins = 0;          // pins of flag symbols (a power symbol whose pin is a power output)
    int partPins = 0;
    int powerIn = 0;
    int powerOut = 0;          // stacks of power_out pins plus every power-symbol pin
    int drivers = 0;           // every driving pin, stacked or not
    int outputs = 0;           // stacks of output pins
    std::string outputList;    // "U1.3, U2.3"
    // The first pin of each kind that a rule names, or nullptr.
    const PinRef* firstPowerIn = nullptr;
    const PinRef* firstPartPowerOut = nullptr;
    const PinRef* firstOutput = nullptr;
};

// One pin of a part as the conflict rules see it: a symbol may draw one pin several times at
// one point under one name (a regulator's output and its tab pad), and such a stack drives the
// net once. Two units of a package are two components, so they never stack.
using StackKey = std::tuple<int, PointKey, std::string_view>;

NetTally tallyNet(const Schematic& sch, const Net& net) {
    NetTally t;
    // The stacks already counted, per kind: an output and a power output at one point are
    // two pins. Sets keep a net with many thousands of outputs cheap to tally.
    std::set<StackKey> outputStacks;
    std::set<StackKey> powerOutStacks;
    auto firstOfStack = [&](std::set<StackKey>& seen, const PinRef& ref, const Component& c, const Pin& pin) {
        return seen.emplace(ref.component, makePointKey(c.sheet, {pin.x, pin.y}), pin.name).second;
    };
    for (const PinRef& ref : net.pins) {
        const Component* owner = componentAt(sch, ref.component);
        const Pin* pin = owner ? pinAt(*owner, ref.pin) : nullptr;
        if (!pin) continue;
        const Component& c = *owner;
        if (c.powerSymbol) {
            t.powerSymbol = true;
            if (pin->type == "power_out") ++t.flagPins;
            ++t.powerOut;
            continue;
        }
        ++t.partPins;
        const std::string& type = pin->type;
        if (type == "power_in") {
            ++t.powerIn;
            if (!t.firstPowerIn) t.firstPowerIn = &ref;
        } else if (type == "power_out") {
            ++t.drivers;
            if (!firstOfStack(powerOutStacks, ref, c, *pin)) continue;
            ++t.powerOut;
            if (!t.firstPartPowerOut) t.firstPartPowerOut = &ref;
        } else if (type == "output") {
            ++t.drivers;
            if (!firstOfStack(outputStacks, ref, c, *pin)) continue;
            ++t.outputs;
            if (!t.firstOutput) t.firstOutput = &ref;
            if (!t.outputList.empty()) t.outputList += ", ";
            t.outputList += c.reference + "." + pin->number;
        } else if (type == "bidirectional" || type == "tri_state" || type == "open_collector" ||
                   type == "open_emitter") {
            ++t.drivers;
        }
    }
    return t;
}

// The points of the no-connect markers, sorted for binary search.
std::vector<PointKey> noConnectKeys(const Schematic& sch) {
    std::vector<PointKey> markers;
    markers.reserve(sch.noConnects.size());
    for (const NoConnect& n : sch.noConnects) markers.push_back(makePointKey(n.sheet, {n.x, n.y}));
    std::sort(markers.begin(), markers.end());
    return markers;
}

// Per net: whether it holds a no-connect marker: on one of its pins (the connectivity flags
// the pins a marker reaches through wires, junctions and pins), at a wire end or label of its
// own, or on the inside of one of its wires (a marker there may reach no pin of the net).
std::vector<char> netsWithNoConnect(const Schematic& sch) {
    std::vector<char> marked(sch.nets.size(), 0);
    auto mark = [&](int net) {
        if (validIndex(sch.nets, net)) marked[static_cast<size_t>(net)] = 1;
    };
    for (const Component& c : sch.components)
        for (const Pin& p : c.pins)
            if (p.noConnect) mark(p.net);
    if (sch.noConnects.empty()) return marked;
    const std::vector<PointKey> markers = noConnectKeys(sch);
    auto onMarker = [&](int sheet, Point p) {
        return std::binary_search(markers.begin(), markers.end(), makePointKey(sheet, p));
    };
    for (const Wire& w : sch.wires)
        if (!w.bus && (onMarker(w.sheet, {w.x1, w.y1}) || onMarker(w.sheet, {w.x2, w.y2}))) mark(w.net);
    for (const Label& l : sch.labels)
        if (onMarker(l.sheet, {l.x, l.y})) mark(l.net);
    WireGrid wires;  // the connectivity's rule: the marker joins these wires
    wires.build(sch, false);
    for (const PointKey& k : markers)
        wires.forEachWireThrough(k.sheet, keyPoint(k),
                                 [&](int wi) { mark(sch.wires[static_cast<size_t>(wi)].net); });
    return marked;
}

void labelRules(const Schematic& sch, const Net& net, int netIndex, bool noConnect, Findings& out) {
    const Label* only = net.labels.size() == 1 ? labelAt(sch, net.labels[0]) : nullptr;
    if (!only) return;
    const Label& label = *only;
    const Point at{label.x, label.y};
    if (net.pins.empty() && net.wires.empty()) {
        out.add("warning", "LABEL_FLOATING",
                "Label '" + label.text + "' is not attached to any wire or pin", at, label.sheet, -1,
                netIndex);
    }
    // A label on a net marked as not connected names a stub that is meant to end there.
    if (label.kind == LabelKind::Local && net.pins.size() <= 1 && !net.wires.empty() && !noConnect) {
        const std::string sheetName = sheetNameAt(sch, label.sheet);
        out.add("info", "LABEL_SINGLE",
                "Local label '" + label.text + "' appears only once on sheet " + sheetName +
                    "; it does not connect to another label",
                at, label.sheet, -1, netIndex);
    }
}

void netPass(const Schematic& sch, const ErcSettings& erc, Findings& out) {
    const std::vector<char> noConnect = netsWithNoConnect(sch);
    for (size_t ni = 0; ni < sch.nets.size(); ++ni) {
        const Net& net = sch.nets[ni];
        if (net.bus) continue;
        const int netIndex = static_cast<int>(ni);
        const NetTally t = tallyNet(sch, net);
        const bool marked = noConnect[ni] != 0;

        // The first five rules are placed at a pin of the net, on the sheet that pin is drawn
        // on (a net's lowest sheet may hold only its labels or wires): the rules about pins
        // at the first pin they name, the others at the net's first pin. Each needs a pin.
        const Pin* first = net.pins.empty() ? nullptr : pinAt(sch, net.pins[0]);
        if (first) {
            const int component = net.pins[0].component;
            const Component& owner = *componentAt(sch, component);  // valid: it holds `first`
            const std::string& ref = owner.reference;
            auto addAt = [&](const PinRef* named, const char* severity, const char* code,
                             std::string message) {
                const PinRef& r = named ? *named : net.pins[0];
                const Pin& pin = *pinAt(sch, r);  // valid: tallied or `first`
                out.add(severity, code, std::move(message), Point{pin.x, pin.y},
                        componentAt(sch, r.component)->sheet, r.component, netIndex);
            };
            auto add = [&](const char* severity, const char* code, std::string message) {
                addAt(nullptr, severity, code, std::move(message));
            };

            if (erc.single_pin && t.partPins + (t.powerSymbol ? 1 : 0) == 1 && net.labels.empty() &&
                !net.wires.empty() && !marked) {
                add("warning", "NET_SINGLE_PIN",
                    "Net " + net.name + " only reaches " + ref + " pin " + first->number + " (" +
                        first->name + ") " + kEmDash + " a wire goes nowhere");
            }
            // Supply pins marked as not connected need no driver.
            if (erc.power && t.powerIn >= 1 && t.drivers == 0 && t.powerOut == 0 && !t.powerSymbol &&
                !marked) {
                addAt(t.firstPowerIn, "error", "POWER_NOT_DRIVEN",
                      "Power input pins on net " + net.name +
                          " are not driven by any power output or power symbol");
            }
            if (erc.outputs && t.outputs >= 2) {
                addAt(t.firstOutput, "error", "OUTPUT_CONFLICT",
                      "Net " + net.name + " has " + std::to_string(t.outputs) +
                          " output pins driving each other: " + t.outputList);
            }
            if (erc.outputs && t.powerOut >= 2 && !t.powerSymbol) {
                addAt(t.firstPartPowerOut, "warning", "POWER_OUT_CONFLICT",
                      "Net " + net.name + " joins " + std::to_string(t.powerOut) + " power output pins");
            }
            // A power symbol that sits on a flag symbol touches it: two pins and a driver.
            const bool onFlag = t.flagPins >= 1 && t.powerOut > t.flagPins;
            if (erc.power && t.partPins == 0 && t.powerSymbol && net.wires.empty() && !onFlag) {
                add("warning", "POWER_SYMBOL_FLOATING",
                    "Power symbol " + net.name + " is not connected to anything");
            }
        }
        if (erc.labels) labelRules(sch, net, netIndex, marked, out);
    }
}

// Does the net of the pin at (component, key) hold a pin that is not stacked with it: a pin
// of another part, or of the same part at another point? Wires and labels do not count.
bool reachesAnotherPin(const Schematic& sch, const Net& net, int component, const PointKey& key) {
    for (const PinRef& r : net.pins) {
        const Component* other = componentAt(sch, r.component);
        const Pin* p = other ? pinAt(*other, r.pin) : nullptr;
        if (!p) continue;
        if (r.component != component || makePointKey(other->sheet, {p->x, p->y}) != key) return true;
    }
    return false;
}

// NC_CONNECTED. The connectivity flags the pins a no-connect marker reaches on its sheet through
// wires, junctions and pins; the pins under a marker are the flagged ones, or, where the marker
// sits on a wire or label of the net, its first flagged pin. Pins of one part stacked at one
// point are one pin: the first of them stands for the stack.
void noConnectConflicts(const Schematic& sch, Findings& out) {
    const std::vector<PointKey> markers = noConnectKeys(sch);
    auto underMarker = [&](const PointKey& key) {
        return std::binary_search(markers.begin(), markers.end(), key);
    };

    // Nets with a flagged pin under a marker; nets whose flagged pin has been looked at.
    std::vector<char> markedAtPin(sch.nets.size(), 0);
    std::vector<char> done(sch.nets.size(), 0);
    for (const Component& c : sch.components)
        for (const Pin& pin : c.pins)
            if (pin.noConnect && validIndex(sch.nets, pin.net) &&
                underMarker(makePointKey(c.sheet, {pin.x, pin.y})))
                markedAtPin[static_cast<size_t>(pin.net)] = 1;

    for (size_t ci = 0; ci < sch.components.size(); ++ci) {
        const Component& c = sch.components[ci];
        for (size_t pi = 0; pi < c.pins.size(); ++pi) {
            const Pin& pin = c.pins[pi];
            if (!pin.noConnect) continue;
            const Net* net = netAt(sch, pin.net);
            if (!net) continue;
            const size_t ni = static_cast<size_t>(pin.net);
            const PointKey key = makePointKey(c.sheet, {pin.x, pin.y});
            if (markedAtPin[ni] ? !underMarker(key) : done[ni]) continue;
            done[ni] = 1;
            bool stacked = false;  // an earlier pin of this part at this point stands for it
            for (size_t prev = 0; prev < pi && !stacked; ++prev) {
                const Pin& p = c.pins[prev];
                stacked = p.net == pin.net && makePointKey(c.sheet, {p.x, p.y}) == key;
            }
            if (stacked || !reachesAnotherPin(sch, *net, static_cast<int>(ci), key)) continue;
            out.add("warning", "NC_CONNECTED",
                    c.reference + " pin " + pin.number + " has a no-connect flag but is wired to net " +
                        net->name,
                    Point{pin.x, pin.y}, c.sheet, static_cast<int>(ci), pin.net);
        }
    }
}

void pinPass(const Schematic& sch, Findings& out) {
    for (size_t ci = 0; ci < sch.components.size(); ++ci) {
        const Component& c = sch.components[ci];
        for (const Pin& pin : c.pins) {
            if (pin.noConnect || pin.hiddenPower || pin.hidden) continue;
            if (pin.type == "no_connect" || pin.type == "unspecified" || pin.type == "free") continue;
            const Point at{pin.x, pin.y};
            if (pin.net == -1) {
                out.add("warning", "PIN_UNCONNECTED",
                        c.reference + " pin " + pin.number + " (" + pin.name + ") is not connected", at,
                        c.sheet, static_cast<int>(ci), -1);
                continue;
            }
            const Net* net = netAt(sch, pin.net);
            if (!net || net->pins.size() != 1 || !net->wires.empty() || !net->labels.empty()) continue;
            const bool input = pin.type == "input" || pin.type == "power_in";
            out.add(input ? "error" : "warning", "PIN_UNCONNECTED",
                    c.reference + " pin " + pin.number + " (" + pin.name + ", " + pin.type +
                        ") is not connected",
                    at, c.sheet, static_cast<int>(ci), pin.net);
        }
    }
    noConnectConflicts(sch, out);
}

// Answers "does P lie on the inside of a wire other than `self`?" exactly as a walk over
// every ordinary wire with pointOnSegment(P, A, B, kOnWireTol) would, through a segment index
// that tests only the wires passing near P.
class WireIndex {
public:
    explicit WireIndex(const Schematic& sch) : index_(wireSegments(sch, false), kOnWireTol) {}

    bool onInsideOfOther(int self, int sheet, const Point& p) const {
        return index_.findHit(sheet, p, [self](int wi) { return wi != self; });
    }

private:
    SegmentIndex index_;
};

// One wire end that neither an equal key nor an attachment point settled.
struct OpenEnd {
    int wire;
    Point p;
};

// A position as a message shows it: in the design file's own frame, so that a designer finds
// it there. An Eagle file has its y axis pointing up; the reader turned it over for drawing.
std::string filePosition(const Schematic& sch, const Point& p) {
    const double y = sch.format == "eagle" ? 0.0 - p.y : p.y;
    return "(" + formatNumber(p.x, 2) + ", " + formatNumber(y, 2) + ")";
}

void wireEndPass(const Schematic& sch, Findings& out) {
    // End counts and attachment points as sorted key lists: a key's count is the length of
    // its run, membership a binary search.
    std::vector<PointKey> ends;
    ends.reserve(sch.wires.size() * 2);
    for (const Wire& w : sch.wires) {
        if (w.bus) continue;
        ends.push_back(makePointKey(w.sheet, {w.x1, w.y1}));
        ends.push_back(makePointKey(w.sheet, {w.x2, w.y2}));
    }
    if (ends.empty()) return;
    std::sort(ends.begin(), ends.end());

    std::vector<PointKey> attached;
    for (const Component& c : sch.components)
        for (const Pin& pin : c.pins) attached.push_back(makePointKey(c.sheet, {pin.x, pin.y}));
    for (const Label& l : sch.labels) attached.push_back(makePointKey(l.sheet, {l.x, l.y}));
    for (const Junction& j : sch.junctions) attached.push_back(makePointKey(j.sheet, {j.x, j.y}));
    for (const NoConnect& n : sch.noConnects) attached.push_back(makePointKey(n.sheet, {n.x, n.y}));
    for (const BusEntry& b : sch.busEntries) {
        attached.push_back(makePointKey(b.sheet, {b.x, b.y}));
        attached.push_back(makePointKey(b.sheet, {b.x + b.dx, b.y + b.dy}));
    }
    // Directive labels hold the wire ends they sit on, like labels.
    for (const DirectiveLabel& d : sch.directiveLabels) attached.push_back(makePointKey(d.sheet, {d.x, d.y}));
    // Eagle joins a wire end to its net by rules the drawing alone does not show: a net wire
    // that ends on a bus (at one of its ends, or inside it: see below) taps the bus, and a
    // segment that carries a label or a module port takes its net from them, wherever its wires
    // end (namedSegment).
    const bool eagle = sch.format == "eagle";
    if (eagle)
        for (const Wire& w : sch.wires)
            if (w.bus) {
                attached.push_back(makePointKey(w.sheet, {w.x1, w.y1}));
                attached.push_back(makePointKey(w.sheet, {w.x2, w.y2}));
            }
    std::sort(attached.begin(), attached.end());

    std::vector<OpenEnd> open;
    for (size_t wi = 0; wi < sch.wires.size(); ++wi) {
        const Wire& w = sch.wires[wi];
        if (w.bus || w.namedSegment) continue;
        for (const Point& p : {Point{w.x1, w.y1}, Point{w.x2, w.y2}}) {
            const PointKey key = makePointKey(w.sheet, p);
            const auto run = std::equal_range(ends.begin(), ends.end(), key);
            if (run.second - run.first >= 2) continue;
            if (std::binary_search(attached.begin(), attached.end(), key)) continue;
            open.push_back({static_cast<int>(wi), p});
        }
    }
    if (open.empty()) return;

    const WireIndex index(sch);
    const SegmentIndex buses = eagle ? SegmentIndex(wireSegments(sch, true), kOnWireTol) : SegmentIndex();
    out.list.reserve(out.list.size() + open.size());  // spares the regrowth of a long list
    for (const OpenEnd& e : open) {
        const Wire& w = sch.wires[static_cast<size_t>(e.wire)];
        if (index.onInsideOfOther(e.wire, w.sheet, e.p)) continue;
        if (buses.findHit(w.sheet, e.p, [](int) { return true; })) continue;
        const Net* net = netAt(sch, w.net);
        out.add("warning", "WIRE_DANGLING",
                "Wire end at " + filePosition(sch, e.p) + " on net " +
                    (net ? net->name : std::string("?")) + " connects to nothing",
                e.p, w.sheet, -1, net ? w.net : -1);
    }
}

bool unannotated(const std::string& reference) {
    return reference.empty() || reference.back() == '?';
}

void referencePass(const Schematic& sch, Findings& out) {
    std::map<std::string, std::vector<int>> groups;  // "R12#1" -> components, in index order
    for (size_t ci = 0; ci < sch.components.size(); ++ci) {
        const Component& c = sch.components[ci];
        if (c.powerSymbol) continue;
        if (unannotated(c.reference)) {
            const std::string& shown = c.reference.empty() ? c.value : c.reference;
            out.add("warning", "REF_UNANNOTATED",
                    "Component '" + shown + "' (" + c.value + ") has no final reference designator",
                    Point{c.x, c.y}, c.sheet, static_cast<int>(ci), -1);
        }
        groups[c.reference + "#" + std::to_string(c.unit)].push_back(static_cast<int>(ci));
    }
    for (const auto& group : groups) {
        const std::vector<int>& members = group.second;
        if (members.size() < 2) continue;
        const Component& first = sch.components[static_cast<size_t>(members[0])];
        if (unannotated(first.reference)) continue;
        const Component& repeat = sch.components[static_cast<size_t>(members[1])];
        out.add("error", "REF_DUPLICATE",
                "Reference " + first.reference + " (unit " + std::to_string(first.unit) + ") is used by " +
                    std::to_string(members.size()) + " symbols",
                Point{repeat.x, repeat.y}, repeat.sheet, members[1], -1);
    }
}

void netNamePass(const Schematic& sch, Findings& out) {
    // Lower-cased name as the design wrote it (before a sheet path made it unique) -> nets,
    // in index order.
    std::map<std::string, std::vector<int>> groups;
    for (size_t ni = 0; ni < sch.nets.size(); ++ni) {
        const Net& net = sch.nets[ni];
        if (net.nameSource == "auto") continue;
        groups[toLower(net.bareName())].push_back(static_cast<int>(ni));
    }
    for (const auto& group : groups) {
        const std::vector<int>& members = group.second;
        if (members.size() < 2) continue;
        // Equal names alone (copies of one sheet, one local label text on several sheets) are
        // meant apart; only two spellings of one name are a finding.
        std::set<std::string> spellings;
        for (int ni : members) spellings.insert(sch.nets[static_cast<size_t>(ni)].bareName());
        if (spellings.size() < 2) continue;
        std::string names;
        for (int ni : members) {
            if (!names.empty()) names += " / ";
            names += sch.nets[static_cast<size_t>(ni)].name;
        }
        // Placed at the first net's first label, on that label's sheet; a net without a
        // label is placed at the origin of its first sheet.
        const Net& first = sch.nets[static_cast<size_t>(members[0])];
        Point at;
        int sheet = first.sheets.empty() ? 0 : first.sheets[0];
        if (const Label* l = first.labels.empty() ? nullptr : labelAt(sch, first.labels[0])) {
            at = Point{l->x, l->y};
            sheet = l->sheet;
        }
        out.add("warning", "NET_NAME_CASE",
                "Nets " + names + " differ only by letter case " + kEmDash + " probably meant to be one net",
                at, sheet, -1, members[0]);
    }
}

void hierarchyPass(const Schematic& sch, Findings& out) {
    // Hierarchical labels by the sheet that holds them: each text with the position of its
    // first label, gathered once for all sheet symbols.
    std::unordered_map<int, std::map<std::string, Point>> inside;
    for (const Label& l : sch.labels)
        if (l.kind == LabelKind::Hierarchical) inside[l.sheet].emplace(l.text, Point{l.x, l.y});
    const std::map<std::string, Point> none;

    for (const SheetSymbol& symbol : sch.sheetSymbols) {
        if (symbol.childSheet == -1) continue;
        std::set<std::string> pinTexts;
        for (int li : symbol.pins)
            if (const Label* l = labelAt(sch, li)) pinTexts.insert(l->text);
        const auto found = inside.find(symbol.childSheet);
        const std::map<std::string, Point>& inner = found == inside.end() ? none : found->second;
        // A missing label is reported at the sheet symbol on the parent sheet; an unmatched
        // label inside, where it stands on the child sheet.
        for (const std::string& text : pinTexts) {
            if (inner.count(text)) continue;
            out.add("error", "SHEET_PIN_UNMATCHED",
                    "Sheet pin '" + text + "' on " + symbol.name +
                        " has no hierarchical label inside the sheet",
                    Point{symbol.x, symbol.y}, symbol.sheet, -1, -1);
        }
        for (const auto& label : inner) {
            if (pinTexts.count(label.first)) continue;
            out.add("warning", "HIER_LABEL_UNMATCHED",
                    "Hierarchical label '" + label.first + "' in sheet " + symbol.name +
                        " has no matching sheet pin on the parent",
                    label.second, symbol.childSheet, -1, -1);
        }
    }
}

// "error" 0, "warning" 1, any other text 2.
int severityRank(const std::string& severity) {
    if (severity == "error") return 0;
    if (severity == "warning") return 1;
    return 2;
}

}  // namespace

std::vector<ErcIssue> runErc(const Schematic& sch, const ErcSettings& erc) {
    Findings out(sch);
    netPass(sch, erc, out);
    if (erc.unconnected) pinPass(sch, out);
    if (erc.dangling) wireEndPass(sch, out);
    if (erc.duplicates) referencePass(sch, out);
    if (erc.names) netNamePass(sch, out);
    if (erc.labels) hierarchyPass(sch, out);

    // A stable sort by severity rank, done as one gathering per rank.
    std::vector<int> ranks;
    ranks.reserve(out.list.size());
    for (const ErcIssue& issue : out.list) ranks.push_back(severityRank(issue.severity));
    std::vector<ErcIssue> sorted;
    sorted.reserve(out.list.size());
    for (int rank = 0; rank <= 2; ++rank)
        for (size_t i = 0; i < out.list.size(); ++i)
            if (ranks[i] == rank) sorted.push_back(std::move(out.list[i]));
    return sorted;
}

}  // namespace vq
