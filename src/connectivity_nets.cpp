// Second stage of the connectivity builder: from the sets of the forest to the
// design's named, ordered nets. See the top of connectivity.cpp for the rules.
#include "connectivity.h"
#include "connectivity_internal.h"

#include "power_names.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vq {

namespace {

const char* const kAuto = "auto";

// The kinds of name a net can take, best first, as KiCad ranks its net drivers: a global
// label; a power name (a power symbol's value, then a hidden power-input pin of a part);
// the name of a bus member, offered by a bus text that carries the net (a global, local or
// hierarchical label's member, in that order); a power symbol marked local, which names a
// net of its own sheet; a local label; a hierarchical label; last a sheet pin. KiCad renames
// a bus's member nets after the bus unless a global label or global power name drives them.
enum Priority : int {
    kGlobalLabel = 0,
    kPowerSymbol = 1,
    kHiddenPowerPin = 2,
    kGlobalBusMember = 3,
    kLocalBusMember = 4,
    kHierBusMember = 5,
    kLocalPowerSymbol = 6,
    kLocalLabel = 7,
    kHierLabel = 8,
    kSheetPin = 9,
};

bool isMemberName(int priority) { return priority >= kGlobalBusMember && priority <= kHierBusMember; }

bool isPowerName(int priority) {
    return priority == kPowerSymbol || priority == kHiddenPowerPin || priority == kLocalPowerSymbol;
}

// Byte order of a1 + a2 against b1 + b2, as std::string compares them, without joining them.
bool joinedLess(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2) {
    const size_t na = a1.size() + a2.size(), nb = b1.size() + b2.size();
    for (size_t i = 0; i < na && i < nb; ++i) {
        const auto ca = static_cast<unsigned char>(i < a1.size() ? a1[i] : a2[i - a1.size()]);
        const auto cb = static_cast<unsigned char>(i < b1.size() ? b1[i] : b2[i - b1.size()]);
        if (ca != cb) return ca < cb;
    }
    return na < nb;
}

int memberPriority(LabelKind kind) {
    switch (kind) {
    case LabelKind::Global: return kGlobalBusMember;
    case LabelKind::Hierarchical: return kHierBusMember;
    default: return kLocalBusMember;
    }
}

int labelPriority(LabelKind kind) {
    switch (kind) {
    case LabelKind::Global: return kGlobalLabel;
    case LabelKind::Power: return kPowerSymbol;
    case LabelKind::Local: return kLocalLabel;
    case LabelKind::Hierarchical: return kHierLabel;
    case LabelKind::SheetPin: return kSheetPin;
    }
    return kLocalLabel;
}

const char* labelSource(LabelKind kind) {
    switch (kind) {
    case LabelKind::Power: return "power";
    case LabelKind::Global: return "global_label";
    case LabelKind::Hierarchical: return "hier_label";
    case LabelKind::SheetPin: return "sheet_pin";
    case LabelKind::Local: return "label";
    }
    return "label";
}

// The sort key of one net: the name in byte order, then the creation index, which
// keeps nets of one name in creation order. The first bytes of the name are held in
// the key itself (big-endian, zero-padded), so most comparisons never touch the nets;
// only equal prefixes fall back to the names.
struct SortKey {
    SortKey() = default;
    SortKey(std::string_view name_, int index_) : index(index_), name(name_) {
        for (size_t w = 0; w < kPrefixWords; ++w) {
            std::uint64_t v = 0;
            for (size_t b = 0; b < 8; ++b) {
                const size_t at = w * 8 + b;
                v = (v << 8) | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
            }
            prefix[w] = v;
        }
    }

    bool operator<(const SortKey& o) const {
        for (size_t w = 0; w < kPrefixWords; ++w)
            if (prefix[w] != o.prefix[w]) return prefix[w] < o.prefix[w];
        const int byName = name.compare(o.name);
        return byName != 0 ? byName < 0 : index < o.index;
    }

    bool sameName(const SortKey& o) const {
        return std::equal(prefix, prefix + kPrefixWords, o.prefix) && name == o.name;
    }

    static constexpr size_t kPrefixWords = 3;
    std::uint64_t prefix[kPrefixWords] = {};
    int index = 0;
    std::string_view name;  // valid while the net keeps its name and place
};

class NetFormer {
public:
    NetFormer(Schematic& sch, UnionFind& forest, const ItemNodes& nodes, const std::vector<MemberName>& memberNames)
        : sch_(sch), forest_(forest), nodes_(nodes), memberNames_(memberNames),
          rootNet_(static_cast<size_t>(forest.size()), -1) {}

    void run() {
        assignNets();
        groupMemberNames();
        fillMembers();
        measureSheets();
        origins_.assign(sch_.nets.size(), Origin{});
        for (size_t i = 0; i < sch_.nets.size(); ++i) nameNet(sch_.nets[i], static_cast<int>(i), origins_[i]);
        orderAndWriteBack();
    }

private:
    // Member counts of one net, gathered before its lists are filled so that
    // every list is allocated once at its final size.
    struct Counts {
        int wires = 0, pins = 0, labels = 0, junctions = 0;
    };

    // Where a net's name came from: the sheet of the item that gave it, and whether the
    // name is one of that sheet only (then a name shared with other nets takes the path).
    struct Origin {
        int sheet = -1;
        bool sheetLocal = false;
    };

    // A sheet's parent, when it is one: a sheet comes after its parent, so a parent that
    // does not come before it (a design without a hierarchy) makes it a top sheet.
    int parentOf(size_t sheet) const {
        const int p = sch_.sheets[sheet].parent;
        return p >= 0 && static_cast<size_t>(p) < sheet ? p : -1;
    }

    // Each sheet's depth below the root (a top sheet 0), from its parent's.
    void measureSheets() {
        const size_t n = sch_.sheets.size();
        depth_.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const int p = parentOf(i);
            if (p >= 0) depth_[i] = depth_[static_cast<size_t>(p)] + 1;
        }
        paths_.assign(n, std::string());
    }

    int depthOf(int sheet) const {
        return sheet >= 0 && static_cast<size_t>(sheet) < depth_.size() ? depth_[static_cast<size_t>(sheet)] : 0;
    }

    // The sheet's path as KiCad writes it before a sheet-local name: "/", then the name of
    // every sheet from the root down to this one, each followed by "/" ("/" for the root).
    const std::string& pathOf(int sheet) {
        static const std::string kRoot = "/";
        if (sheet < 0 || static_cast<size_t>(sheet) >= paths_.size()) return kRoot;
        std::string& path = paths_[static_cast<size_t>(sheet)];  // paths_ never grows here
        if (path.empty()) {
            const int p = parentOf(static_cast<size_t>(sheet));
            path = p < 0 ? kRoot : pathOf(p) + sch_.sheets[static_cast<size_t>(sheet)].name + "/";
        }
        return path;
    }

    // The net of `node`'s set; the first time a set is met it gets the next
    // net number, in the order items are visited.
    int netForRoot(int node) {
        const int root = forest_.find(node);
        int& net = rootNet_[static_cast<size_t>(root)];
        if (net < 0) {
            net = static_cast<int>(counts_.size());
            counts_.emplace_back();
        }
        return net;
    }

    // First pass: every wire, pin, label and junction gets its net number
    // (creation order: wires, pins, labels, junctions) and the nets are counted.
    void assignNets() {
        for (size_t i = 0; i < sch_.wires.size(); ++i) {
            Wire& w = sch_.wires[i];
            w.net = netForRoot(nodes_.wire[i]);
            ++counts_[static_cast<size_t>(w.net)].wires;
        }
        for (size_t c = 0; c < sch_.components.size(); ++c) {
            std::vector<Pin>& pins = sch_.components[c].pins;
            const auto start = static_cast<size_t>(nodes_.pinStart[c]);
            for (size_t p = 0; p < pins.size(); ++p) {
                pins[p].net = netForRoot(nodes_.pin[start + p]);
                ++counts_[static_cast<size_t>(pins[p].net)].pins;
            }
        }
        for (size_t i = 0; i < sch_.labels.size(); ++i) {
            Label& l = sch_.labels[i];
            l.net = netForRoot(nodes_.label[i]);
            ++counts_[static_cast<size_t>(l.net)].labels;
        }
        for (size_t i = 0; i < sch_.junctions.size(); ++i) {
            Junction& j = sch_.junctions[i];
            j.net = netForRoot(nodes_.junction[i]);
            ++counts_[static_cast<size_t>(j.net)].junctions;
        }
    }

    // The offered member names by net: those of net k are offers_[offerStart_[k]] up to
    // offers_[offerStart_[k + 1]]. A name offered to a set without items names nothing.
    void groupMemberNames() {
        if (memberNames_.empty()) return;
        offerStart_.assign(counts_.size() + 1, 0);
        std::vector<int> netOf(memberNames_.size());
        for (size_t i = 0; i < memberNames_.size(); ++i) {
            netOf[i] = rootNet_[static_cast<size_t>(forest_.find(memberNames_[i].node))];
            if (netOf[i] >= 0) ++offerStart_[static_cast<size_t>(netOf[i]) + 1];
        }
        for (size_t k = 1; k < offerStart_.size(); ++k) offerStart_[k] += offerStart_[k - 1];
        offers_.resize(static_cast<size_t>(offerStart_.back()));
        std::vector<int> next(offerStart_.begin(), offerStart_.end() - 1);
        for (size_t i = 0; i < memberNames_.size(); ++i)
            if (netOf[i] >= 0) offers_[static_cast<size_t>(next[static_cast<size_t>(netOf[i])]++)] = static_cast<int>(i);
    }

    // Second pass: the member lists. Items are visited in index order, so every
    // list comes out ascending.
    void fillMembers() {
        sch_.nets.clear();
        sch_.nets.resize(counts_.size());
        for (size_t i = 0; i < counts_.size(); ++i) {
            Net& net = sch_.nets[i];
            net.wires.reserve(static_cast<size_t>(counts_[i].wires));
            net.pins.reserve(static_cast<size_t>(counts_[i].pins));
            net.labels.reserve(static_cast<size_t>(counts_[i].labels));
            net.junctions.reserve(static_cast<size_t>(counts_[i].junctions));
        }
        for (size_t i = 0; i < sch_.wires.size(); ++i) {
            const Wire& w = sch_.wires[i];
            Net& net = sch_.nets[static_cast<size_t>(w.net)];
            net.wires.push_back(static_cast<int>(i));
            if (w.bus) net.bus = true;
        }
        for (size_t c = 0; c < sch_.components.size(); ++c) {
            const std::vector<Pin>& pins = sch_.components[c].pins;
            for (size_t p = 0; p < pins.size(); ++p)
                sch_.nets[static_cast<size_t>(pins[p].net)].pins.push_back(PinRef{static_cast<int>(c), static_cast<int>(p)});
        }
        for (size_t i = 0; i < sch_.labels.size(); ++i)
            sch_.nets[static_cast<size_t>(sch_.labels[i].net)].labels.push_back(static_cast<int>(i));
        for (size_t i = 0; i < sch_.junctions.size(); ++i)
            sch_.nets[static_cast<size_t>(sch_.junctions[i].net)].junctions.push_back(static_cast<int>(i));
    }

    // The name candidates of net `index` in member order: power pins first, then labels, then
    // the names bus texts offer it.
    void gatherCandidates(const Net& net, int index, std::vector<NetNameCandidate>& out) const {
        out.clear();
        for (const PinRef& r : net.pins) {
            const Component& c = sch_.components[static_cast<size_t>(r.component)];
            const Pin& p = c.pins[static_cast<size_t>(r.pin)];
            const std::string* supply = supplyNameOf(c, p);  // as in joining
            if (!supply) continue;
            const bool local = c.powerSymbol && c.localPower;
            const int priority = !c.powerSymbol ? kHiddenPowerPin : (local ? kLocalPowerSymbol : kPowerSymbol);
            out.push_back(NetNameCandidate{priority, *supply, "power", c.sheet, local});
        }
        for (int li : net.labels) {
            const Label& l = sch_.labels[static_cast<size_t>(li)];
            const bool local = l.kind != LabelKind::Global && l.kind != LabelKind::Power;
            out.push_back(NetNameCandidate{labelPriority(l.kind), l.text, labelSource(l.kind), l.sheet, local});
        }
        forEachMemberName(index, [&out](const MemberName& m) {
            if (m.kind != LabelKind::SheetPin)
                out.push_back(NetNameCandidate{memberPriority(m.kind), *m.text, labelSource(m.kind), m.sheet,
                                               m.kind != LabelKind::Global});
        });
    }

    // Calls f(record) for every member-name record of net `index`.
    template <class F>
    void forEachMemberName(int index, F f) const {
        if (offerStart_.empty()) return;
        const auto k = static_cast<size_t>(index);
        for (int o = offerStart_[k]; o < offerStart_[k + 1]; ++o)
            f(memberNames_[static_cast<size_t>(offers_[static_cast<size_t>(o)])]);
    }

    // Candidate order: the better kind; then the sheet nearer the root; then byte order of
    // the name as KiCad forms it, a sheet-local name behind its sheet path, so that two
    // labels of one sheet compare by their texts.
    bool better(const NetNameCandidate& a, const NetNameCandidate& b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        const int da = depthOf(a.sheet), db = depthOf(b.sheet);
        if (da != db) return da < db;
        if (a.sheetLocal && b.sheetLocal && a.sheet != b.sheet)
            return joinedLess(pathOf(a.sheet), a.text, pathOf(b.sheet), b.text);
        return a.text < b.text;
    }

    // The pin with the smallest reference, then the smallest pin number; the first met on a tie.
    const PinRef& namingPin(const Net& net) const {
        const PinRef* best = &net.pins.front();
        for (const PinRef& r : net.pins) {
            const Component& c = sch_.components[static_cast<size_t>(r.component)];
            const Component& bc = sch_.components[static_cast<size_t>(best->component)];
            const int byRef = c.reference.compare(bc.reference);
            if (byRef < 0 ||
                (byRef == 0 && c.pins[static_cast<size_t>(r.pin)].number <
                                   bc.pins[static_cast<size_t>(best->pin)].number))
                best = &r;
        }
        return *best;
    }

    // The candidate texts in sorted order, each once, without the name itself.
    static void addAliases(Net& net, const std::vector<NetNameCandidate>& sorted) {
        if (sorted.size() <= 16) {  // the usual case: a few labels, a linear look is cheapest
            for (const NetNameCandidate& c : sorted)
                if (c.text != net.name && std::find(net.aliases.begin(), net.aliases.end(), c.text) == net.aliases.end())
                    net.aliases.emplace_back(c.text);
            return;
        }
        std::unordered_set<std::string> taken{net.name};
        for (const NetNameCandidate& c : sorted)
            if (taken.emplace(c.text).second) net.aliases.emplace_back(c.text);
    }

    // Where the winning name `best` came from. A bus member's name that a label of the net
    // itself writes on the bus text's sheet comes from that label as much as from the bus,
    // and the label is what the designer sees on the wire: its source is told.
    static const char* sourceOf(const NetNameCandidate& best, const std::vector<NetNameCandidate>& sorted) {
        if (!isMemberName(best.priority)) return best.source;
        for (const NetNameCandidate& c : sorted)
            if (c.priority > kHierBusMember && c.sheet == best.sheet && c.text == best.text) return c.source;
        return best.source;
    }

    // KiCad renames a bus's member nets after the bus, but a member net that also reaches
    // another sheet through an ordinary sheet pin is named along that hierarchy as any net is.
    // Of `sorted`, whose best is a bus member's name: the label or local power symbol on a
    // sheet that no bus of the net reaches, when it outranks every such item on the sheets
    // the buses reach (the parent's label CPU_A0 over a sub-sheet's ADDR0, whose bus
    // ADDR[0..3] the parent never sees); else nullptr, and the bus member's name stands. A
    // bus reaches a sheet of the net when it lists a label text the net has there.
    const NetNameCandidate* plainWinner(int index, const std::vector<NetNameCandidate>& sorted) {
        std::vector<std::pair<int, std::string_view>>& listed = listed_;  // (sheet, text) the buses list
        listed.clear();
        forEachMemberName(index, [&listed](const MemberName& m) { listed.emplace_back(m.sheet, *m.text); });
        std::sort(listed.begin(), listed.end());
        std::vector<int>& busSheets = busSheets_;
        busSheets.clear();
        for (const NetNameCandidate& c : sorted)
            if ((c.priority == kLocalLabel || c.priority == kHierLabel) &&
                std::binary_search(listed.begin(), listed.end(), std::make_pair(c.sheet, c.text)))
                busSheets.push_back(c.sheet);
        std::sort(busSheets.begin(), busSheets.end());
        const NetNameCandidate* plain = nullptr;
        const NetNameCandidate* onBus = nullptr;
        for (const NetNameCandidate& c : sorted) {  // best first
            if (c.priority < kLocalPowerSymbol) continue;
            if (std::binary_search(busSheets.begin(), busSheets.end(), c.sheet)) {
                if (!onBus) onBus = &c;
            } else if (!plain && c.priority != kSheetPin) {
                plain = &c;
            }
        }
        return plain && (!onBus || better(*plain, *onBus)) ? plain : nullptr;
    }

    // KiCad names a wire that carries several global labels after the name that sorts first, and
    // renames the nets of its other names after it, wherever else those stand. So global label
    // names standing together on one sheet of the net are one choice, named by the smallest of
    // them; choices compare as single names do, by the sheet nearest the root that any of their
    // names stands on, then by name. Of `sorted`, whose best is a global label: the candidate
    // that gives the winning choice's name.
    const NetNameCandidate* globalWinner(const std::vector<NetNameCandidate>& sorted) const {
        size_t n = 1;  // the global labels lead the list
        bool oneText = true;
        for (; n < sorted.size() && sorted[n].priority == kGlobalLabel; ++n)
            oneText = oneText && sorted[n].text == sorted.front().text;
        if (oneText) return &sorted.front();
        // The texts by number, each with its first candidate, which is its shallowest.
        std::unordered_map<std::string_view, size_t> number;
        std::vector<size_t> first;
        std::vector<std::pair<int, size_t>> onSheet;  // (sheet, text number) of every candidate
        for (size_t i = 0; i < n; ++i) {
            const auto added = number.emplace(sorted[i].text, first.size());
            if (added.second) first.push_back(i);
            onSheet.emplace_back(sorted[i].sheet, added.first->second);
        }
        UnionFind choices;  // texts standing together on one sheet are one choice
        choices.reserve(static_cast<int>(first.size()));
        for (size_t t = 0; t < first.size(); ++t) choices.add();
        std::sort(onSheet.begin(), onSheet.end());
        for (size_t i = 1; i < onSheet.size(); ++i)
            if (onSheet[i].first == onSheet[i - 1].first)
                choices.unite(static_cast<int>(onSheet[i].second), static_cast<int>(onSheet[i - 1].second));
        // Per choice: the candidate of its smallest text, and its first (shallowest) candidate.
        const size_t none = sorted.size();
        std::vector<size_t> named(first.size(), none), placed(first.size(), none);
        for (size_t t = 0; t < first.size(); ++t) {
            const size_t r = static_cast<size_t>(choices.find(static_cast<int>(t))), c = first[t];
            if (named[r] == none || sorted[c].text < sorted[named[r]].text) named[r] = c;
            placed[r] = std::min(placed[r], c);
        }
        size_t best = none;
        for (size_t r = 0; r < first.size(); ++r) {
            if (named[r] == none) continue;
            if (best == none) {
                best = r;
                continue;
            }
            const int d = depthOf(sorted[placed[r]].sheet), bestDepth = depthOf(sorted[placed[best]].sheet);
            if (d < bestDepth || (d == bestDepth && sorted[named[r]].text < sorted[named[best]].text)) best = r;
        }
        return &sorted[named[best]];
    }

    // Names net `index` (its creation number is index + 1).
    void nameNet(Net& net, int index, Origin& origin) {
        std::vector<NetNameCandidate>& cands = candidates_;
        gatherCandidates(net, index, cands);
        bool powerName = false;
        if (!cands.empty()) {
            if (cands.size() > 1)
                std::sort(cands.begin(), cands.end(),
                          [this](const NetNameCandidate& a, const NetNameCandidate& b) { return better(a, b); });
            const NetNameCandidate* winner = &cands.front();
            if (winner->priority == kGlobalLabel) winner = globalWinner(cands);
            if (isMemberName(winner->priority))
                if (const NetNameCandidate* plain = plainWinner(index, cands)) winner = plain;
            const NetNameCandidate& best = *winner;
            net.name = best.text;
            net.nameSource = sourceOf(best, cands);
            origin = Origin{best.sheet, best.sheetLocal};
            addAliases(net, cands);
            for (const NetNameCandidate& c : cands)
                powerName = powerName || isPowerName(c.priority);
        } else if (!net.pins.empty()) {
            const PinRef& r = namingPin(net);
            const Component& c = sch_.components[static_cast<size_t>(r.component)];
            const std::string& number = c.pins[static_cast<size_t>(r.pin)].number;
            net.name.reserve(c.reference.size() + number.size() + 10);
            net.name.append("Net-(").append(c.reference).append("-Pad").append(number).append(")");
            net.nameSource = kAuto;
        } else {
            net.name = (net.bus ? "Bus-" : "Net-floating-") + std::to_string(index + 1);
            net.nameSource = kAuto;
        }
        // A net that holds a power name is a power net whichever name wins. An automatic
        // name ("Net-(…)", "Net-floating-k", "Bus-k") never passes the name test, so it is
        // only asked about names that came from the design, before any sheet path is added.
        net.power = powerName || (net.nameSource != kAuto && looksLikePowerNet(net.name));

        std::vector<int>& sheets = net.sheets;
        const auto addSheet = [&sheets](int sheet) {
            if (sheets.empty() || sheets.back() != sheet) sheets.push_back(sheet);
        };
        for (int wi : net.wires) addSheet(sch_.wires[static_cast<size_t>(wi)].sheet);
        for (const PinRef& r : net.pins) addSheet(sch_.components[static_cast<size_t>(r.component)].sheet);
        for (int li : net.labels) addSheet(sch_.labels[static_cast<size_t>(li)].sheet);
        if (sheets.size() > 1) {
            std::sort(sheets.begin(), sheets.end());
            sheets.erase(std::unique(sheets.begin(), sheets.end()), sheets.end());
        }
    }

    // Puts the nets in their final order and writes every item's net: named power nets,
    // other named nets, then automatic names (power first, though no automatic name is
    // one), each group by name in byte order. The nets are sorted by name once; making
    // the names unique re-sorts only the nets it renames, and the groups are then taken
    // from the name order in one pass each, which keeps it within every group.
    void orderAndWriteBack() {
        const size_t n = sch_.nets.size();
        std::vector<SortKey> byName(n);
        for (size_t i = 0; i < n; ++i) byName[i] = SortKey(sch_.nets[i].name, static_cast<int>(i));
        std::sort(byName.begin(), byName.end());
        makeNamesUnique(byName);

        std::vector<unsigned char> groupOf(n);
        size_t start[5] = {};
        for (size_t i = 0; i < n; ++i) {
            const Net& net = sch_.nets[i];
            groupOf[i] = static_cast<unsigned char>((net.nameSource == kAuto ? 2 : 0) + (net.power ? 0 : 1));
            ++start[groupOf[i] + 1];
        }
        for (size_t g = 1; g < 5; ++g) start[g] += start[g - 1];
        std::vector<int> order(n);  // by final position: the creation index
        for (const SortKey& k : byName) order[start[groupOf[static_cast<size_t>(k.index)]]++] = k.index;

        std::vector<int> newIndex(n);
        for (size_t pos = 0; pos < n; ++pos) newIndex[static_cast<size_t>(order[pos])] = static_cast<int>(pos);
        // Put every net at its new position by following the cycles of the
        // permutation: swaps move no member lists and need no second vector.
        for (size_t i = 0; i < n; ++i) {
            while (newIndex[i] != static_cast<int>(i)) {
                const auto target = static_cast<size_t>(newIndex[i]);
                std::swap(sch_.nets[i], sch_.nets[target]);
                std::swap(newIndex[i], newIndex[target]);
            }
        }
        // newIndex is now the identity; the order still holds the old positions.
        for (size_t pos = 0; pos < n; ++pos) newIndex[static_cast<size_t>(order[pos])] = static_cast<int>(pos);

        for (Wire& w : sch_.wires) w.net = newIndex[static_cast<size_t>(w.net)];
        for (Component& c : sch_.components)
            for (Pin& p : c.pins) p.net = newIndex[static_cast<size_t>(p.net)];
        for (Label& l : sch_.labels) l.net = newIndex[static_cast<size_t>(l.net)];
        for (Junction& j : sch_.junctions) j.net = newIndex[static_cast<size_t>(j.net)];
    }

    // One net per name. Where several nets took one name, each named by a sheet-local
    // name takes its sheet path ("/ch7/BIAS_IN"); a global label or a global power name
    // stays bare, being the name of the design. Names that still meet (two sheets of one
    // name under one parent, parts of one reference) are told apart by "#2", "#3" … on
    // every net after the first in creation order. The text before any of this stays in
    // `plainName`, where targets and the name check still find it. `byName` holds one
    // key per net in name order, and still does afterwards.
    void makeNamesUnique(std::vector<SortKey>& byName) {
        std::vector<int> shared = sharedNames(byName);
        if (shared.empty()) return;
        std::vector<int> renamed;
        for (int i : shared) {
            const Origin& origin = origins_[static_cast<size_t>(i)];
            if (!origin.sheetLocal) continue;
            Net& net = sch_.nets[static_cast<size_t>(i)];
            net.plainName = std::move(net.name);
            net.name = pathOf(origin.sheet) + net.plainName;
            renamed.push_back(i);
        }
        if (!renamed.empty()) {
            resort(byName, renamed);
            shared = sharedNames(byName);
        }
        if (shared.empty()) return;

        // A count's name is taken when a net has it (found in the name order) or an
        // earlier count made it. Every count is chosen before any net is renamed, so the
        // name order views only live names while it is searched.
        std::unordered_set<std::string> made;
        const auto taken = [&byName, &made](const std::string& name) {
            const SortKey probe(name, -1);
            const auto at = std::lower_bound(byName.begin(), byName.end(), probe);
            return (at != byName.end() && at->name == name) || !made.insert(name).second;
        };
        std::unordered_map<std::string, int> next;  // name -> the next count to try
        std::vector<std::pair<int, std::string>> counted;
        for (int i : shared) {
            const std::string& name = sch_.nets[static_cast<size_t>(i)].name;
            int& k = next[name];
            if (k == 0) {  // the first net of its name keeps it
                k = 2;
                continue;
            }
            std::string unique;
            do {
                unique = name + "#" + std::to_string(k++);
            } while (taken(unique));
            counted.emplace_back(i, std::move(unique));
        }
        renamed.clear();
        for (auto& [i, unique] : counted) {
            Net& net = sch_.nets[static_cast<size_t>(i)];
            if (net.plainName.empty()) net.plainName = net.name;
            net.name = std::move(unique);
            renamed.push_back(i);
        }
        resort(byName, renamed);
    }

    // The nets whose name another net carries too, ascending: runs of one name in the
    // name order.
    std::vector<int> sharedNames(const std::vector<SortKey>& byName) const {
        std::vector<int> out;
        for (size_t start = 0, end = 0; start < byName.size(); start = end) {
            end = start + 1;
            while (end < byName.size() && byName[end].sameName(byName[start])) ++end;
            if (end - start > 1)
                for (size_t x = start; x < end; ++x) out.push_back(byName[x].index);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Restores the name order after the nets of `renamed` took new names: their keys are
    // made anew, sorted, and merged with the others, whose order still holds.
    void resort(std::vector<SortKey>& byName, const std::vector<int>& renamed) const {
        std::vector<char> isRenamed(sch_.nets.size(), 0);
        for (int i : renamed) isRenamed[static_cast<size_t>(i)] = 1;
        std::vector<SortKey> fresh;
        fresh.reserve(renamed.size());
        for (int i : renamed) fresh.emplace_back(sch_.nets[static_cast<size_t>(i)].name, i);
        std::sort(fresh.begin(), fresh.end());
        // The old keys of renamed nets view names that are gone: only their index is read.
        std::vector<SortKey> kept;
        kept.reserve(byName.size() - fresh.size());
        for (const SortKey& k : byName)
            if (!isRenamed[static_cast<size_t>(k.index)]) kept.push_back(k);
        byName.clear();
        std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(byName));
    }

    Schematic& sch_;
    UnionFind& forest_;
    const ItemNodes& nodes_;
    const std::vector<MemberName>& memberNames_;
    std::vector<int> offerStart_;  // per net, in creation order, and one more: see groupMemberNames
    std::vector<int> offers_;      // indices into memberNames_, grouped by net
    std::vector<int> rootNet_;  // per node: the net of the set it roots, -1 when none yet
    std::vector<Counts> counts_;  // per net, in creation order
    std::vector<NetNameCandidate> candidates_;  // scratch, reused for every net
    std::vector<std::pair<int, std::string_view>> listed_;  // scratch of plainWinner
    std::vector<int> busSheets_;                            // scratch of plainWinner
    std::vector<Origin> origins_;               // per net, in creation order
    std::vector<int> depth_;                    // per sheet: sheets between it and the root
    std::vector<std::string> paths_;            // per sheet: its path, made when first asked for
};

}  // namespace

void formNets(Schematic& sch, UnionFind& forest, const ItemNodes& nodes, const std::vector<MemberName>& memberNames) {
    NetFormer(sch, forest, nodes, memberNames).run();
}

}  // namespace vq
