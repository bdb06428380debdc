// How the nets of a KiCad design come about.
//
// A net here is a set of items that are electrically one: ordinary wire
// segments, junction dots, labels of every kind (sheet pins included) and
// component pins. Each item is reduced to one or more nodes of a disjoint-set
// forest, and the rules below only ever join nodes; whatever sets remain at the
// end are the nets. There are two kinds of node:
//
//   point node  one connection point of one sheet, keyed in whole micrometres
//               (PointKey). Everything that sits on the same key shares one
//               node, so equal positions connect without any further rule.
//   name node   one connecting name, in two families:
//               "sheet:<sheet>:<text>", the name on one sheet. Every label
//               (local, hierarchical, global) and every power name (a power
//               symbol's value, a power label, a hidden power pin's name) joins
//               the node of its text on its own sheet, so on one sheet they all
//               meet by text, whatever their kind.
//               "global:<text>", the name across the design. Global labels and
//               power names join it too: a global label GND on one sheet and a
//               GND power symbol on another are one net. Local and hierarchical
//               labels never do, nor does a local power symbol (its library
//               symbol says `(power local)`): those reach another sheet only
//               through a drawn connection or a sheet pin.
//               Names are exact bytes: sda and SDA are different nets.
//
// A small worked example, sheet 0 (the root) and sheet 1 (a sub-sheet):
//
//        R1                         wire A: (50,30)-(70,30)
//   1 o-/\/\-o 2 ----A----+---- LED     wire B: (60,30)-(60,45)
//   (40,30)   (50,30)     |    (70,30)  local label LED at (70,30)
//                         B             C1 pin 1 at (60,45)
//                         |
//                       C1 pin 1        on sheet 1: local label LED at (5,5)
//
//   * R1 pin 2 and the first end of A have the same key: one point node.
//   * The label LED sits on A's second end: the same point node again.
//   * B's first end (60,30) lies on the inside of A. There is no junction dot
//     and none is needed: a wire end within 0.02 mm of a wire's inside joins
//     that wire. (Two wires that merely cross, with no point on the crossing,
//     do not join.)
//   * C1 pin 1 sits on B's second end. So A, B, R1.2, C1.1 and the label form
//     one net, which takes the label's text: "LED", name source "label".
//   * The label LED on sheet 1 is a local label of another sheet; its name
//     node is "sheet:1:LED", not "sheet:0:LED", so it is a different net that
//     happens to carry the same name.
//   * R1 pin 1 touches nothing: a net of one pin, named "Net-(R1-Pad1)".
//
// Stage 1, joining (this file), in order:
//   1. Wires: the two ends of an ordinary wire are joined and the wire goes
//      into a segment index (geometry.h), bus wires into one of their own. Bus wires
//      use a point map of their own, so they join only other bus wires that
//      share an end; only bus texts ever land on a bus (see 2 and 7).
//   2. Junctions, no-connect markers, label anchors and pin connection
//      points get their point nodes; a label whose text is a bus text and
//      which sits on a bus wire takes that bus's node instead (see 7). A pin
//      of type no_connect gets a node of its own and joins nothing by
//      position, as KiCad never connects one: a library's NC pins stacked at
//      one point stay apart, and a wire drawn to one does not reach it. The
//      jumper pins of a part (Component::jumpers: a terminal block's two "1"
//      pins, a solder jumper's pads) join one another, as inside the part.
//      Bus entries take no part at all.
//   3. Every point node of a wire end, junction, no-connect marker or label
//      (sheet pins included) that lies on a wire's inside (not at its ends)
//      joins the wire, when the point's own cell of a 10 mm grid is one of the
//      cells of the wire's bounding box. So a point just across a cell border
//      stays apart even within the tolerance: a label at y = 10.005 is not on
//      a wire along y = 9.995 (rows 1 and 0). The index finds the wires near
//      each point; this cell rule then decides. A pin joins a wire only at the
//      wire's ends: a pin on its inside stays apart, unless one of those items
//      shares the pin's point (then the pin joins with it).
//   4. A no-connect marker flags (noConnect) the pins of its set so far: those
//      it reaches on its own sheet through wires, junctions and pins, never a
//      pin its net reaches only through a label, a sheet pin or a supply name
//      (a marker on a sheet pin says nothing of the pins inside the sheet). A
//      marker on the point of a no_connect pin flags that pin.
//   5. Supply names: the power-input pin of a power symbol with a value joins
//      its value (its supply name, where an older file gives it one) as a
//      power name (on its sheet, and across the design unless the symbol is
//      local); a flag symbol (its pin a power output, value
//      PWR_FLAG) marks its net as driven but joins nothing by name, so flagged
//      nets stay apart. Otherwise a hidden power-input pin (a supply pin the
//      drawing does not show) joins its pin name as a power name, which is how
//      a chip's invisible VCC pin reaches the VCC rail without a wire; a pin
//      without a name ("" or "~") joins nothing by name, and a hidden power
//      output joins only what is drawn to it.
//   6. Labels join by name: every label of a text meets the other labels and
//      power names of that text on its sheet; global and power labels also
//      meet them across the design; and a hierarchical label joins the sheet
//      pins of the same text on every sheet symbol that shows its sheet. Sheet
//      pins themselves join only by position and through those hierarchical
//      labels.
//   7. Bus members. A bus carries no signal of its own; its texts name member
//      signals (bus_members.h: D[0..7], ~{IPL[0..2]}, {A B}, NAME{A B}, alias
//      names). A member net is found by name: the labels and power names of
//      that text on that sheet.
//      * Where two different label texts (local, hierarchical, global) sit
//        on one connected bus of a sheet, their members pair up and each pair
//        of member nets joins: by name between groups and aliases; by vector
//        index between two vectors, counted from each range's low end
//        whatever the names and widths (B[20..0] and D[10..0] pair B1 with
//        D1, and B11 to B20 with nothing); by position otherwise.
//      * A global label on a bus joins each member net across the design by
//        the member's name, as a global label of that name would: global
//        labels D[0..1] on the buses of two sheets make D0 one net.
//      * Members pass a sheet pin per bus, not per name: where a bus text
//        passes a sheet pin, each member net of the sub-sheet joins the
//        member nets of the bus that pin sits on, paired with the bus's label
//        texts, and nothing else. So on the root a bus labelled DQ[0..31]
//        that ends at the sheet pin DPC[0..31] makes the root's DQ5 and the
//        sub-sheet's DPC5 one net, and a sheet used twice, its pins on buses
//        ADC1{SCK DA} and ADC2{SCK DA}, keeps its two uses apart.
//      * A bus with no label text is named by one of its sheet pins, its
//        driver: an output pin before the others, then the smaller text. The
//        members of every pin on the bus pair with the driver's, and only the
//        driver's member names meet the nets of those names on the parent
//        made by labels or power names: a bus joining the output pin {G} and
//        the input pin IN{G} reaches the parent's label AH, never IN.AH. When
//        another bus of the sheet bears the driver's name (the same text, or,
//        for a vector, the same prefix D[] for D[0..7] when no global label
//        names the other bus), the bus meets no net by name at all, as KiCad
//        renames such a bus; its members still pass through its pins. (Of
//        several such buses KiCad leaves the one it meets last unrenamed, an
//        order of the file; here none meets a label.) So two such buses stay
//        apart unless the buses themselves meet.
//
// Stage 2, forming (connectivity_nets.cpp): each set that holds a wire, pin,
// label or junction becomes one net, in the order its first member is met
// (wires, then pins, labels, junctions). A net is named by its best candidate,
// as KiCad picks a net's driver: global labels, then power names (a power
// symbol's value, a hidden power pin's name), then the names of bus members,
// then a local power symbol's value, local labels, hierarchical labels and
// last sheet pins; between two of one kind the one on the sheet nearest the
// root, then byte order of the names with their sheet paths. So a parent's
// own label names a net over the port names of the sheets below it. Global
// labels standing together on one sheet offer only the smallest of their
// names, wherever else the others stand, as KiCad renames the nets of the
// others after it: a wire with REG_ENABLE and GPIO1_14__46 is GPIO1_14__46
// though REG_ENABLE also stands on the root. A bus
// text offers each member net it carries the member's name on the text's
// sheet (CAN{UART} offers CAN.RX, DQ[0..31] offers DQ5 by position), ranked
// among themselves by the kind of the text (global, local, hierarchical
// label): so the root's bus label DQ[0..31] names the net that a sub-sheet
// labels DPC5, as KiCad renames a bus's member nets after the bus. A member
// net that also leaves by an ordinary sheet pin is named along that hierarchy
// instead when a label there outranks its labels on the bus's sheets. The other
// candidate texts become its aliases. A net with no candidate is named after
// its smallest pin ("Net-(R1-Pad1)"), or, with no pin, "Bus-<k>" or
// "Net-floating-<k>" by creation number. A net holding a power name is a power
// net whichever name won. Where several nets take one name (a sheet used twice,
// one label text on two sheets), each named by a label, sheet pin or local
// power symbol takes its sheet path, "/ch7/BIAS_IN"; names that still meet
// take "#2", "#3" … Nets are then sorted: named before automatic, power before
// the rest, then by name in byte order, and every item gets the index of its
// net in that final order.
#include "connectivity.h"

#include "bus_members.h"
#include "connectivity_internal.h"
#include "flat_index.h"
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vq {

namespace {

struct PointKeyHash {
    std::uint64_t operator()(const PointKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9e3779b97f4a7c15ULL;
        h ^= static_cast<std::uint64_t>(k.y) + 0x632be59bd9b4e019ULL + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.sheet)) << 40;
        return mix64(h);
    }
};

// A label that carries a bus text and sits on a bus, with the signals it names.
struct BusLabel {
    int label = -1;
    const BusMembers* members = nullptr;  // shared by every label of the same text
};

// Member joins (through sheet pins and between the bus texts of one bus) one design may
// make, counted as member names looked at.
constexpr size_t kMaxBusJoinWork = size_t{1} << 19;

// Member names the bus texts of one design may offer their member nets, on all sheets
// together: one text placed on thousands of sheets offers its members on each.
constexpr size_t kMaxMemberNameWork = size_t{1} << 19;

// Stage 1: puts every item's nodes into the forest and joins them.
class Joiner {
public:
    Joiner(Schematic& sch, UnionFind& forest, ItemNodes& nodes)
        : sch_(sch), forest_(forest), nodes_(nodes),
          points_(expectedPoints(sch)),
          busPoints_(16) {}

    void run() {
        joinWires();
        grid_.build(sch_, false);
        busGrid_.build(sch_, true);
        nodes_.junction.reserve(sch_.junctions.size());
        nodes_.label.reserve(sch_.labels.size());
        for (size_t i = 0; i < sch_.junctions.size(); ++i) {
            const Junction& j = sch_.junctions[i];
            nodes_.junction.push_back(pointNode(j.sheet, Point{j.x, j.y}));
        }
        for (const NoConnect& nc : sch_.noConnects)
            noConnectNodes_.push_back(pointNode(nc.sheet, Point{nc.x, nc.y}));
        for (size_t i = 0; i < sch_.labels.size(); ++i) nodes_.label.push_back(labelNode(static_cast<int>(i)));
        joinPins();
        joinPointsOnWires();
        // Every join so far is by position on one sheet: this is what a marker reaches.
        flagNoConnectPins();
        joinSuppliesByName();
        joinLabelsByName();
        joinBusMembers();
        reportBusLimits();
    }

    // The names bus texts offer their member nets; valid while the joiner lives.
    const std::vector<MemberName>& memberNames() const { return memberNames_; }

private:
    static size_t expectedPoints(const Schematic& sch) {
        size_t n = 2 * sch.wires.size() + sch.labels.size() + sch.junctions.size() + sch.noConnects.size();
        for (const Component& c : sch.components) n += c.pins.size();
        return n;
    }

    // The node of p's key in the point map on `sheet`, made on first use.
    int pointNode(int sheet, const Point& p) {
        return points_.findOrAdd(makePointKey(sheet, p), [this] { return forest_.add(); });
    }

    // Like pointNode, in the map of bus wire ends, which no other item uses.
    int busPointNode(int sheet, const Point& p) {
        return busPoints_.findOrAdd(makePointKey(sheet, p), [this] { return forest_.add(); });
    }

    // The node of a connecting name ("sheet:…", "global:…"), made on first use.
    int namedNode(const std::string& key) {
        auto it = names_.find(key);
        if (it != names_.end()) return it->second;
        const int node = forest_.add();
        names_.emplace(key, node);
        return node;
    }

    // The node of the net named `text` on `sheet` by its labels of every kind and its power names.
    int sheetNameNode(int sheet, const std::string& text) { return namedNode(sheetNameKey(sheet, text)); }

    // The name-map key of the name `text` on `sheet`.
    static std::string sheetNameKey(int sheet, const std::string& text) { return "sheet:" + sheetTextKey(sheet, text); }

    // The node of the name `text` on `sheet` when something has made it, else -1.
    int existingSheetName(int sheet, const std::string& text) const {
        auto it = names_.find(sheetNameKey(sheet, text));
        return it != names_.end() ? it->second : -1;
    }

    // Joins `node` to the name `text` of its sheet and, for a global label or a power name
    // that is not local, to the design-wide name `text`.
    void joinByName(int node, int sheet, const std::string& text, bool global) {
        forest_.unite(node, sheetNameNode(sheet, text));
        if (global) forest_.unite(node, namedNode("global:" + text));
    }

    void joinWires() {
        nodes_.wire.reserve(sch_.wires.size());
        for (size_t i = 0; i < sch_.wires.size(); ++i) {
            const Wire& w = sch_.wires[i];
            const Point a{w.x1, w.y1}, b{w.x2, w.y2};
            int na, nb;
            if (w.bus) {
                na = busPointNode(w.sheet, a);
                nb = busPointNode(w.sheet, b);
            } else {
                na = pointNode(w.sheet, a);
                nb = pointNode(w.sheet, b);
                wireEnds_.push_back(na);
                wireEnds_.push_back(nb);
            }
            forest_.unite(na, nb);
            nodes_.wire.push_back(na);
        }
    }

    // A label's node. A label of plain text, or a bus text that touches no bus, sits in
    // the point map like any other item. A label, hierarchical label or sheet pin whose
    // text is a bus text and whose anchor is on a bus wire (at an end or on its inside)
    // belongs to that bus instead, and is remembered for the pairing of bus members.
    int labelNode(int index) {
        const Label& l = sch_.labels[static_cast<size_t>(index)];
        const Point p{l.x, l.y};
        if (l.kind == LabelKind::Power) return pointNode(l.sheet, p);
        const BusMembers& members = membersOf(l.text);
        if (!members.names.empty() && l.kind != LabelKind::SheetPin) busTextLabels_.push_back(BusLabel{index, &members});
        if (!members.isBus) return pointNode(l.sheet, p);
        std::vector<int> through;
        busGrid_.forEachWireThrough(l.sheet, p, [&through](int wi) { through.push_back(wi); });
        if (through.empty() && busPoints_.find(makePointKey(l.sheet, p)) < 0) return pointNode(l.sheet, p);
        const int node = busPointNode(l.sheet, p);
        for (int wi : through) forest_.unite(node, nodes_.wire[static_cast<size_t>(wi)]);
        busLabels_.push_back(BusLabel{index, &members});
        return node;
    }

    // The signals of a bus text, read once per distinct text within the design's budget;
    // none (isBus false) for a text that cannot be a bus text.
    const BusMembers& membersOf(const std::string& text) {
        static const BusMembers kNoMembers;
        if (!mayBeBusText(text)) return kNoMembers;
        auto it = busTexts_.find(text);
        if (it != busTexts_.end()) return it->second;
        BusMembers members = busMembers(text, sch_.busAliases, &busBudget_);
        if (members.overBudget && overBudgetTexts_++ == 0) firstOverBudget_ = text;
        return busTexts_.emplace(text, std::move(members)).first->second;
    }

    // Takes `work` from the join budget; false (and nothing taken) when it is not there.
    bool takeJoinWork(size_t work) {
        if (work > joinWork_) {
            ++skippedJoins_;
            return false;
        }
        joinWork_ -= work;
        return true;
    }

    // One warning for each limit a design ran into; its nets are then incomplete there.
    void reportBusLimits() {
        if (overBudgetTexts_ > 0)
            sch_.warnings.push_back(std::to_string(overBudgetTexts_) +
                                    " bus text(s) name more signals than the design's limit (" +
                                    std::to_string(BusBudget{}.members) + " in all), from \"" +
                                    firstOverBudget_ + "\" on; their members are not joined");
        if (skippedJoins_ > 0)
            sch_.warnings.push_back("bus members: " + std::to_string(skippedJoins_) +
                                    " joins through sheet pins or between bus texts were left out (over " +
                                    std::to_string(kMaxBusJoinWork) + " member names in all)");
        if (unnamingTexts_ > 0)
            sch_.warnings.push_back("bus members: " + std::to_string(unnamingTexts_) +
                                    " bus text(s) on their sheets did not name their member nets (over " +
                                    std::to_string(kMaxMemberNameWork) +
                                    " member names in all); those nets keep their own labels' names");
    }

    // Cheap test before parsing: only texts with a bracket or brace, or a defined alias
    // name, can be bus texts.
    bool mayBeBusText(const std::string& text) const {
        return text.find_first_of("[{") != std::string::npos || sch_.busAliases.count(text) != 0;
    }

    // A pin of type no_connect joins nothing at its point, as KiCad never connects one: it gets
    // a node of its own, outside the point map (a library's NC pins stacked at one point stay
    // apart, and a wire drawn to one does not reach it).
    void joinPins() {
        nodes_.pinStart.reserve(sch_.components.size() + 1);
        size_t pins = 0;
        for (const Component& c : sch_.components) pins += c.pins.size();
        nodes_.pin.reserve(pins);
        for (size_t c = 0; c < sch_.components.size(); ++c) {
            const Component& comp = sch_.components[c];
            nodes_.pinStart.push_back(static_cast<int>(nodes_.pin.size()));
            for (size_t p = 0; p < comp.pins.size(); ++p) {
                const Pin& pin = comp.pins[p];
                if (pin.type != "no_connect") {
                    const int node = pointNode(comp.sheet, Point{pin.x, pin.y});
                    nodes_.pin.push_back(node);
                    if (const std::string* supply = supplyNameOf(comp, pin))
                        supplyPins_.push_back(SupplyPin{node, &comp, supply});
                } else {
                    nodes_.pin.push_back(forest_.add());
                    noConnectPins_.push_back(PinRef{static_cast<int>(c), static_cast<int>(p)});
                }
            }
            joinJumpers(comp);
        }
        nodes_.pinStart.push_back(static_cast<int>(nodes_.pin.size()));
    }

    // A part's jumper pins are one net inside it; `comp` is the last component joinPins has met.
    void joinJumpers(const Component& comp) {
        const int start = nodes_.pinStart.back();
        for (const std::vector<int>& set : comp.jumpers) {
            int first = -1;
            for (int p : set) {
                if (p < 0 || static_cast<size_t>(p) >= comp.pins.size()) continue;
                const int node = nodes_.pin[static_cast<size_t>(start + p)];
                if (first < 0) first = node;
                else forest_.unite(first, node);
            }
        }
    }

    // Supply pins join their supply's name: a power symbol's value, a hidden power pin's name.
    void joinSuppliesByName() {
        for (const SupplyPin& pin : supplyPins_)
            joinByName(pin.node, pin.part->sheet, *pin.name,
                       !(pin.part->powerSymbol && pin.part->localPower));
    }

    // Every point of the point map that lies on the inside of a wire of its own cell joins it,
    // when a wire end, junction, no-connect marker or label (sheet pins included) sits there. A
    // pin alone on its point joins a wire only at the wire's ends.
    void joinPointsOnWires() {
        std::vector<char> joinsInside(static_cast<size_t>(forest_.size()), 0);
        for (const std::vector<int>* nodes : {&wireEnds_, &nodes_.junction, &noConnectNodes_, &nodes_.label})
            for (int node : *nodes) joinsInside[static_cast<size_t>(node)] = 1;
        points_.forEach([this, &joinsInside](const PointKey& k, int node) {
            if (!joinsInside[static_cast<size_t>(node)]) return;
            grid_.forEachWireThrough(k.sheet, keyPoint(k), [this, node](int wi) {
                forest_.unite(node, nodes_.wire[static_cast<size_t>(wi)]);
            });
        });
    }

    static std::string sheetTextKey(int sheet, const std::string& text) {
        return std::to_string(sheet) + ":" + text;
    }

    void joinLabelsByName() {
        // Sheet pins reachable from each child sheet, by text: "<child sheet>:<text>".
        std::unordered_map<std::string, std::vector<int>> sheetPins;
        for (const SheetSymbol& s : sch_.sheetSymbols) {
            if (s.childSheet < 0) continue;
            for (int li : s.pins) {
                if (li < 0 || static_cast<size_t>(li) >= sch_.labels.size()) continue;
                sheetPins[sheetTextKey(s.childSheet, sch_.labels[static_cast<size_t>(li)].text)].push_back(li);
            }
        }
        for (size_t i = 0; i < sch_.labels.size(); ++i) {
            const Label& l = sch_.labels[i];
            const int node = nodes_.label[i];
            switch (l.kind) {
            case LabelKind::Local:
                joinByName(node, l.sheet, l.text, false);
                break;
            case LabelKind::Global:
            case LabelKind::Power:
                joinByName(node, l.sheet, l.text, true);
                break;
            case LabelKind::Hierarchical: {
                joinByName(node, l.sheet, l.text, false);
                auto it = sheetPins.find(sheetTextKey(l.sheet, l.text));
                if (it == sheetPins.end()) break;
                for (int pin : it->second) forest_.unite(node, nodes_.label[static_cast<size_t>(pin)]);
                break;
            }
            case LabelKind::SheetPin:
                break;
            }
        }
    }

    // The node of the net named `text` on `sheet` by a label or power name, or -1 when no
    // label or power name of that sheet has the text. Only names made before the member pass
    // count, so a member name that the pass itself looked up is none.
    int labelledName(int sheet, const std::string& text) const {
        const int node = existingSheetName(sheet, text);
        return node < firstMemberNode_ ? node : -1;
    }

    // The text that names one bus, its driver: the best kind wins (a global label, a local
    // label, a hierarchical label, last a sheet pin, an output pin before the others), then
    // the smaller text in byte order.
    struct BusDriver {
        static constexpr int kInputPin = 0, kOutputPin = 1, kHierLabel = 2, kLocalLabel = 3, kGlobalLabel = 4;

        const std::string* text = nullptr;
        const BusMembers* members = nullptr;
        int rank = -1;

        void offer(int r, const std::string& t, const BusMembers* m) {
            if (text && (r < rank || (r == rank && !(t < *text)))) return;
            text = &t;
            members = m;
            rank = r;
        }
        // True for a vector (D[0..7]), whose name KiCad compares by its prefix too.
        bool vector() const { return members->isBus && !members->byName && !members->overBudget; }
        std::string_view prefix() const { return std::string_view(*text).substr(0, text->find('[')); }
    };

    static int labelRank(LabelKind kind) {
        switch (kind) {
        case LabelKind::Global: return BusDriver::kGlobalLabel;
        case LabelKind::Hierarchical: return BusDriver::kHierLabel;
        default: return BusDriver::kLocalLabel;
        }
    }

    // The bus texts on one connected bus of one sheet (or on one sheet pin that sits on no bus).
    // Equal texts share one member list, so the list's address stands for the text.
    struct TextsOnBus {
        std::vector<const BusMembers*> labels;   // of labels, hierarchical and global labels, first met first
        std::vector<const BusMembers*> globals;  // those of global labels among them
        std::vector<const BusMembers*> pins;     // of sheet pins that reach a sub-sheet, first met first
        std::map<const BusMembers*, std::vector<int>> children;  // pin text -> the sub-sheets it reaches
        BusDriver driver;
    };

    // Bus members, after every item has joined by position and by name. A bus carries the
    // members its texts name:
    //  * differently named label texts on one bus pair their members (pairBusMembers: by name
    //    between groups and aliases, by vector index between vectors), and each pair of member
    //    nets of that sheet joins;
    //  * a global label's members join design-wide by name, as global labels of their names;
    //  * a member of a sub-sheet passes its sheet pin to the member nets of the bus that pin
    //    sits on: those of the bus's labels, paired with the pin's text like two texts of the
    //    bus. A bus without labels is named by its driver, one of its sheet pins: the members
    //    of every pin pair with the driver's, and only the driver's member names meet the nets
    //    of those names on the sheet made by labels or power names; another pin's names do not
    //    (a bus joining the output pin {G} and the input pin IN{G} reaches the sheet's label
    //    AH, not IN.AH). When another bus of the sheet has the driver's name, the bus reaches
    //    no net by name at all, so two uses of one sheet on separate buses stay apart.
    void joinBusMembers() {
        firstMemberNode_ = forest_.size();
        // (sheet, text) of the hierarchical labels that carry a bus text.
        std::set<std::pair<int, const BusMembers*>> hierTexts;
        for (const Label& l : sch_.labels) {
            if (l.kind != LabelKind::Hierarchical) continue;
            const BusMembers& members = membersOf(l.text);
            if (!members.names.empty()) hierTexts.emplace(l.sheet, &members);
        }
        std::map<std::pair<int, int>, TextsOnBus> buses;  // (bus set, sheet) -> its texts
        const auto busOf = [&](int label) -> TextsOnBus& {
            const Label& l = sch_.labels[static_cast<size_t>(label)];
            return buses[{forest_.find(nodes_.label[static_cast<size_t>(label)]), l.sheet}];
        };
        const auto addOnce = [](std::vector<const BusMembers*>& texts, const BusMembers* m) {
            if (std::find(texts.begin(), texts.end(), m) == texts.end()) texts.push_back(m);
        };
        for (const BusLabel& b : busLabels_) {
            const Label& l = sch_.labels[static_cast<size_t>(b.label)];
            if (l.kind == LabelKind::SheetPin) continue;
            TextsOnBus& texts = busOf(b.label);
            addOnce(texts.labels, b.members);
            if (l.kind == LabelKind::Global) addOnce(texts.globals, b.members);
            texts.driver.offer(labelRank(l.kind), l.text, b.members);
        }
        for (const SheetSymbol& s : sch_.sheetSymbols) {
            if (s.childSheet < 0) continue;
            for (int li : s.pins) {
                if (li < 0 || static_cast<size_t>(li) >= sch_.labels.size()) continue;
                const Label& l = sch_.labels[static_cast<size_t>(li)];
                const BusMembers& members = membersOf(l.text);
                if (!hierTexts.count({s.childSheet, &members})) continue;
                TextsOnBus& texts = busOf(li);
                addOnce(texts.pins, &members);
                texts.driver.offer(l.shape == "output" ? BusDriver::kOutputPin : BusDriver::kInputPin, l.text,
                                   &members);
                std::vector<int>& children = texts.children[&members];
                if (std::find(children.begin(), children.end(), s.childSheet) == children.end())
                    children.push_back(s.childSheet);
            }
        }
        // How many buses of each sheet bear each name. As KiCad names buses, a vector also
        // bears its prefix ("D[]" for D[0..7]) unless a global label, which has no sheet path,
        // names it.
        std::map<std::pair<int, std::string_view>, int> names, prefixes;
        for (const auto& bus : buses) {
            const int sheet = bus.first.second;
            const BusDriver& driver = bus.second.driver;
            ++names[{sheet, *driver.text}];
            if (driver.vector() && driver.rank != BusDriver::kGlobalLabel) ++prefixes[{sheet, driver.prefix()}];
        }
        std::set<std::pair<int, const BusMembers*>> globalsJoined;  // (sheet, text)
        for (const auto& bus : buses) {
            const int sheet = bus.first.second;
            const TextsOnBus& texts = bus.second;
            pairLabelTexts(sheet, texts.labels);
            for (const BusMembers* g : texts.globals)
                if (globalsJoined.emplace(sheet, g).second && takeJoinWork(g->names.size()))
                    for (const std::string& name : g->names)
                        forest_.unite(sheetNameNode(sheet, name), namedNode("global:" + name));
            if (texts.labels.empty()) {
                const BusDriver& driver = texts.driver;
                const bool named = names[{sheet, *driver.text}] == 1 &&
                                   (!driver.vector() || prefixes[{sheet, driver.prefix()}] == 1);
                joinPinsOfUnlabelledBus(sheet, bus.first.first, texts, named);
            } else {
                for (const BusMembers* pin : texts.pins)
                    for (const BusMembers* label : texts.labels)
                        joinThroughPin(*pin, texts.children.at(pin), *label,
                                       [&](const std::string&, const std::string& name) {
                                           return sheetNameNode(sheet, name);
                                       });
            }
        }
        offerMemberNames();
    }

    // Differently named label texts on one bus of `sheet`: each pair of member nets joins.
    void pairLabelTexts(int sheet, const std::vector<const BusMembers*>& texts) {
        constexpr size_t kAllPairsLimit = 64;  // beyond this, each text pairs with the first only
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j) {
                if (i > 0 && texts.size() > kAllPairsLimit) break;
                const BusMembers& a = *texts[i];
                const BusMembers& b = *texts[j];
                if (a.names.empty() || b.names.empty() || !takeJoinWork(a.names.size() + b.names.size()))
                    continue;
                for (const auto& pair : pairBusMembers(a, b))
                    forest_.unite(sheetNameNode(sheet, pair.first), sheetNameNode(sheet, pair.second));
            }
    }

    // The members of the sheet pin text `pin`, on each of its sub-sheets `children`, meet the
    // members of `onBus`, a text of the bus the pin sits on: memberNode(pin's member name, the
    // paired member name of `onBus`) gives the node of each member net of the bus.
    // False when nothing was joined: `onBus` has no members, or the join budget is spent.
    template <class MemberNode>
    bool joinThroughPin(const BusMembers& pin, const std::vector<int>& children, const BusMembers& onBus,
                        MemberNode memberNode) {
        if (onBus.names.empty() || !takeJoinWork(children.size() * pin.names.size() + onBus.names.size()))
            return false;
        for (const auto& pair : pairBusMembers(pin, onBus)) {
            const int node = memberNode(pair.first, pair.second);
            for (int child : children) forest_.unite(sheetNameNode(child, pair.first), node);
        }
        return true;
    }

    // A bus of `sheet` (set `root`) whose only texts are sheet pins: its members are its
    // driver's, each a node of this bus, which every pin text pairs with. When the bus is
    // `named` (no other bus of the sheet has its driver's name), a member also meets the net
    // of its name on the sheet when a label or power name makes one.
    void joinPinsOfUnlabelledBus(int sheet, int root, const TextsOnBus& texts, bool named) {
        if (texts.pins.empty()) return;
        const std::string prefix = "bus:" + std::to_string(root) + ":" + std::to_string(sheet) + ":";
        bool joined = false;
        for (const BusMembers* pin : texts.pins)
            joined |= joinThroughPin(*pin, texts.children.at(pin), *texts.driver.members,
                                     [&](const std::string&, const std::string& busName) {
                                         return namedNode(prefix + busName);
                                     });
        if (!joined || !named) return;
        // The driver's members meet the sheet's labels of their names, the bus's neighbours
        // there, which the bus names.
        for (const std::string& name : texts.driver.members->names) {
            const int labelled = labelledName(sheet, name);
            if (labelled < 0) continue;
            forest_.unite(labelled, namedNode(prefix + name));
            memberNames_.push_back(MemberName{labelled, &name, LabelKind::SheetPin, sheet});
        }
    }

    // Every label with a bus text offers each member's name to the net of that name on its
    // sheet, the member net, when there is one. Sheet pins offer nothing: a pin's members are
    // named like those of the hierarchical label it meets, which outranks it.
    void offerMemberNames() {
        std::set<std::tuple<int, const BusMembers*, LabelKind>> offered;  // (sheet, text, kind)
        size_t work = kMaxMemberNameWork;
        for (const BusLabel& b : busTextLabels_) {
            const Label& l = sch_.labels[static_cast<size_t>(b.label)];
            if (!offered.emplace(l.sheet, b.members, l.kind).second) continue;
            if (b.members->names.size() > work) {
                ++unnamingTexts_;
                continue;
            }
            work -= b.members->names.size();
            for (const std::string& name : b.members->names) {
                const int node = existingSheetName(l.sheet, name);
                if (node >= 0) memberNames_.push_back(MemberName{node, &name, l.kind, l.sheet});
            }
        }
    }

    // A marker flags the pins it reaches on its sheet through wires, junctions and other pins:
    // called after the joins by position and before any by name, so a pin that the marker's
    // net reaches only through a label, a sheet pin or a supply name is not flagged. A pin of
    // type no_connect, which joins nothing, is flagged by a marker on its own point.
    void flagNoConnectPins() {
        if (noConnectNodes_.empty()) return;
        std::vector<char> flagged(static_cast<size_t>(forest_.size()), 0);
        for (int node : noConnectNodes_) flagged[static_cast<size_t>(forest_.find(node))] = 1;
        for (size_t c = 0; c < sch_.components.size(); ++c) {
            std::vector<Pin>& pins = sch_.components[c].pins;
            const int start = nodes_.pinStart[c];
            for (size_t p = 0; p < pins.size(); ++p)
                if (flagged[static_cast<size_t>(forest_.find(nodes_.pin[static_cast<size_t>(start) + p]))])
                    pins[p].noConnect = true;
        }
        if (noConnectPins_.empty()) return;
        std::vector<char> marker(static_cast<size_t>(forest_.size()), 0);  // the markers' own point nodes
        for (int node : noConnectNodes_) marker[static_cast<size_t>(node)] = 1;
        for (const PinRef& r : noConnectPins_) {
            Component& c = sch_.components[static_cast<size_t>(r.component)];
            Pin& pin = c.pins[static_cast<size_t>(r.pin)];
            const int at = points_.find(makePointKey(c.sheet, Point{pin.x, pin.y}));
            if (at >= 0 && marker[static_cast<size_t>(at)]) pin.noConnect = true;
        }
    }

    Schematic& sch_;
    UnionFind& forest_;
    ItemNodes& nodes_;
    FlatIndex<PointKey, PointKeyHash> points_;
    FlatIndex<PointKey, PointKeyHash> busPoints_;
    std::unordered_map<std::string, int> names_;
    std::vector<int> noConnectNodes_;
    std::vector<PinRef> noConnectPins_;  // pins of type no_connect, each a node of its own
    struct SupplyPin {
        int node;
        const Component* part;
        const std::string* name;  // supplyNameOf the pin
    };
    std::vector<SupplyPin> supplyPins_;  // pins that join a supply by name, found by joinPins
    std::vector<int> wireEnds_;      // the point nodes of both ends of every ordinary wire
    WireGrid grid_;                  // ordinary wires
    WireGrid busGrid_;               // bus wires
    std::vector<BusLabel> busLabels_;
    std::vector<BusLabel> busTextLabels_;  // labels, hierarchical and global labels with a bus text, on a bus or not
    std::vector<MemberName> memberNames_;  // their texts live in busTexts_
    std::unordered_map<std::string, BusMembers> busTexts_;  // by text; elements never move
    BusBudget busBudget_;
    size_t joinWork_ = kMaxBusJoinWork;
    size_t overBudgetTexts_ = 0;
    std::string firstOverBudget_;
    size_t skippedJoins_ = 0;
    size_t unnamingTexts_ = 0;  // bus texts, one per sheet, that offered no member names
    int firstMemberNode_ = 0;  // the first node made by the member pass
};

}  // namespace

bool joinsSupplyByName(const Pin& p) {
    return p.hiddenPower && !p.name.empty() && p.name != "~";
}

const std::string* supplyNameOf(const Component& c, const Pin& p) {
    if (c.powerSymbol) {
        const std::string& supply = c.supplyName.empty() ? c.value : c.supplyName;
        return !supply.empty() && p.type == "power_in" ? &supply : nullptr;
    }
    return joinsSupplyByName(p) ? &p.name : nullptr;
}

int UnionFind::add() {
    const int node = static_cast<int>(parent_.size());
    parent_.push_back(node);
    return node;
}

int UnionFind::find(int x) {
    while (parent_[static_cast<size_t>(x)] != x) {
        int& px = parent_[static_cast<size_t>(x)];
        px = parent_[static_cast<size_t>(px)];
        x = px;
    }
    return x;
}

void UnionFind::unite(int a, int b) {
    const int ra = find(a), rb = find(b);
    if (ra != rb) parent_[static_cast<size_t>(ra)] = rb;
}

void buildConnectivity(Schematic& sch) {
    UnionFind forest;
    ItemNodes nodes;
    Joiner joiner(sch, forest, nodes);
    joiner.run();
    formNets(sch, forest, nodes, joiner.memberNames());
}

}  // namespace vq
