/*
 * Builds the plain-text summary of a loaded schematic, its search results and a component's net
 * neighbours. summaryText joins lines built by the helpers in a fixed order: title, counts, power
 * rails, parts and named signal nets, each list cut off at maxItems. listedParts keeps the higher
 * units of a multi-unit part out of the parts list. searchSchematic scans components, nets, texts
 * and then pin names, checking the limit before each item. componentNeighbours walks from one
 * component's pins through their nets to the pins of other components.
 */
#include "summary.h"

#include "classify.h"
#include "design_index.h"
#include "string_util.h"

#include <algorithm>
#include <map>
#include <set>

namespace vq {

namespace {

const size_t kTextTitleBytes = 60;

// The first `maxBytes` bytes of `text`, moved back so that no UTF-8 character is split:
// titles go into JSON, whose writer rejects broken UTF-8.
std::string cutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Example: if bytes 59 and 60 form one two-byte character, text[60] is a continuation byte, so
    // end steps back to 59 and the title keeps 59 bytes. text[end] exists because text is longer
    // than maxBytes.
    size_t end = maxBytes;
    // A continuation byte (10xxxxxx) at the cut means a character straddles it; a valid
    // character has at most three of them.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++back)
        --end;
    return text.substr(0, end);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

std::string titleLine(const Schematic& s) {
    std::string out = "Schematic: " + s.title;
    if (!s.company.empty()) out += " \xE2\x80\x94 " + s.company;
    if (!s.rev.empty()) out += " (rev " + s.rev + ")";
    return out;
}

// parts is the count of non-power components computed by summaryText, not the number of listed
// entries.
std::string countsLine(const Schematic& s, int parts) {
    std::string out = "\nFormat: " + s.format + ". Sheets: " + std::to_string(s.sheets.size());
    if (s.sheets.size() > 1) {
        std::vector<std::string> names;
        for (const Sheet& sh : s.sheets) names.push_back(sh.name);
        out += " (" + joined(names) + ")";
    }
    out += ". Components: " + std::to_string(parts) + ". Nets: " + std::to_string(s.nets.size()) + ".\n";
    return out;
}

std::string powerRailsLine(const Schematic& s, int maxItems) {
    std::vector<std::string> rails;
    // any records a power net even when maxItems is 0. The line then reads "Power rails: " with
    // nothing after it rather than vanishing.
    bool any = false;
    for (const Net& n : s.nets) {
        if (!n.power) continue;
        any = true;
        if (static_cast<int>(rails.size()) < maxItems)
            rails.push_back(n.name + "(" + std::to_string(n.pins.size()) + " pins)");
    }
    return any ? "Power rails: " + joined(rails) + "\n" : "";
}

std::string partsList(const Schematic& s, int parts, int maxItems) {
    std::string out = "Components (ref: value [kind]): ";
    int written = 0;
    const std::vector<bool> listed = listedParts(s);
    for (size_t ci = 0; ci < s.components.size(); ++ci) {
        const Component& c = s.components[ci];
        if (!listed[ci]) continue;
        // Stops after maxItems listed entries and adds one overflow note. With maxItems 0, the
        // note comes before any part.
        if (written >= maxItems) {
            out += "... (+" + std::to_string(parts - maxItems) + " more, use list_components)";
            break;
        }
        if (written) out += ", ";
        out += c.reference + ": " + c.value + " [" + classifyComponent(c) + "]";
        ++written;
    }
    return out;
}

std::string signalNetsList(const Schematic& s, int maxItems) {
    std::string out = "\nNamed signal nets: ";
    int written = 0;
    for (const Net& n : s.nets) {
        // Only nets whose nameSource is not "auto" appear, and one "..." marks the cut.
        if (n.power || n.bus || n.nameSource == "auto") continue;
        if (written >= maxItems) {
            out += "...";
            break;
        }
        if (written) out += ", ";
        out += n.name;
        ++written;
    }
    return out;
}

Point netPosition(const Schematic& s, const Net& n) {
    if (!n.pins.empty()) {
        const PinRef& r = n.pins.front();
        // Falls back from the first pin, to the start of the first wire, to (0, 0), taking the
        // first reference that resolves.
        if (const Pin* p = pinAt(s, r)) return {p->x, p->y};
    }
    if (!n.wires.empty()) {
        if (const Wire* w = wireAt(s, n.wires.front())) return {w->x1, w->y1};
    }
    return {};
}

}  // namespace

// Power symbols are never listed, and every component of unit 1 or lower is. A reference with no
// such unit gets only its lowest-unit component, the first one on ties. Example: U3 placed as
// units 2 and 3 lists the unit 2 symbol; U4 placed as units 1 and 2 lists only unit 1.
std::vector<bool> listedParts(const Schematic& s) {
    std::vector<bool> listed(s.components.size(), false);
    // Per reference: whether a symbol of unit 1 or lower is placed, else the first symbol of
    // the lowest unit.
    std::map<std::string, int> lowest;
    std::set<std::string> firstUnitPlaced;
    for (size_t ci = 0; ci < s.components.size(); ++ci) {
        const Component& c = s.components[ci];
        if (c.powerSymbol) continue;
        if (c.unit <= 1) {
            listed[ci] = true;
            firstUnitPlaced.insert(c.reference);
            continue;
        }
        const auto found = lowest.find(c.reference);
        // found->second indexes components, so the comparison is against the unit of the current
        // best for that reference.
        if (found == lowest.end() || c.unit < s.components[static_cast<size_t>(found->second)].unit)
            lowest[c.reference] = static_cast<int>(ci);
    }
    for (const auto& part : lowest)
        if (!firstUnitPlaced.count(part.first)) listed[static_cast<size_t>(part.second)] = true;
    return listed;
}

std::string summaryText(const Schematic& s, int maxItems) {
    // A negative limit lists nothing, like 0; it must not inflate the "more" count.
    maxItems = std::max(maxItems, 0);
    // Power symbols are not parts, so they stay out of both the count shown and the overflow
    // arithmetic.
    int parts = 0;
    for (const Component& c : s.components)
        if (!c.powerSymbol) ++parts;
    return titleLine(s) + countsLine(s, parts) + powerRailsLine(s, maxItems) +
           partsList(s, parts, maxItems) + signalNetsList(s, maxItems) + "\n";
}

std::vector<SearchHit> searchSchematic(const Schematic& s, const std::string& query, int limit) {
    std::vector<SearchHit> hits;
    // A query of only white space finds nothing, rather than matching everything through
    // icontains' empty-part rule.
    const std::string q = trim(query);
    if (q.empty()) return hits;
    // full() is checked before each item, so a limit of 0 or less returns no hits. The pin pass
    // checks it once per component and then adds every matching pin of that component.
    auto full = [&] { return static_cast<int>(hits.size()) >= limit; };

    for (size_t i = 0; i < s.components.size(); ++i) {
        if (full()) return hits;
        const Component& c = s.components[i];
        // Components match on a substring of reference, value, footprint or description, ignoring
        // ASCII case.
        if (!icontains(c.reference, q) && !icontains(c.value, q) && !icontains(c.footprint, q) &&
            !icontains(c.description, q))
            continue;
        std::string detail = classifyComponent(c);
        if (!c.footprint.empty()) detail += "  " + c.footprint;
        hits.push_back({"component", static_cast<int>(i), c.reference + "  " + c.value, detail,
                        c.sheet, {c.x, c.y}});
    }

    for (size_t i = 0; i < s.nets.size(); ++i) {
        if (full()) return hits;
        const Net& n = s.nets[i];
        bool match = icontains(n.name, q);
        // Aliases are only tried while no earlier name has matched.
        for (size_t a = 0; !match && a < n.aliases.size(); ++a) match = icontains(n.aliases[a], q);
        if (!match) continue;
        std::string detail = std::to_string(n.pins.size()) + " pins";
        if (n.power) detail += ", power";
        // A net on no sheet is reported on sheet 0.
        hits.push_back({"net", static_cast<int>(i), "net " + n.name, detail,
                        n.sheets.empty() ? 0 : n.sheets.front(), netPosition(s, n)});
    }

    for (size_t i = 0; i < s.texts.size(); ++i) {
        if (full()) return hits;
        const Text& t = s.texts[i];
        if (!icontains(t.text, q)) continue;
        // Long texts are cut to kTextTitleBytes without splitting a UTF-8 character.
        hits.push_back({"text", static_cast<int>(i), "text: " + cutUtf8(t.text, kTextTitleBytes), "",
                        t.sheet, {t.x, t.y}});
    }

    for (size_t i = 0; i < s.components.size(); ++i) {
        if (full()) return hits;
        const Component& c = s.components[i];
        for (const Pin& p : c.pins) {
            // Pins match on the whole name ignoring case, not on a substring, and unnamed pins
            // never match.
            if (p.name.empty() || !iequals(p.name, q)) continue;
            const Net* net = netAt(s, p.net);
            // A pin whose net index resolves to no net is shown as unconnected.
            std::string detail = net ? "net " + net->name : "unconnected";
            hits.push_back({"pin", static_cast<int>(i), c.reference + " pin " + p.number + " " + p.name,
                            detail, c.sheet, {p.x, p.y}});
        }
    }
    return hits;
}

std::vector<Neighbour> componentNeighbours(const Schematic& s, int component) {
    std::vector<Neighbour> out;
    // An index that names no component gives an empty result.
    const Component* c = componentAt(s, component);
    if (!c) return out;
    const std::vector<Pin>& pins = c->pins;
    // Each own pin pairs with every pin of another component on its net. Two own pins on one net
    // yield the same partners twice, once per own pin. Pins without a resolvable net are skipped.
    for (size_t own = 0; own < pins.size(); ++own) {
        const int net = pins[own].net;
        const Net* n = netAt(s, net);
        if (!n) continue;
        for (const PinRef& r : n->pins)
            if (r.component != component && pinAt(s, r))
                out.push_back({net, r.component, static_cast<int>(own), r.pin});
    }
    return out;
}

}  // namespace vq
