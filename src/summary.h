// Quick read-only views of a loaded design: a short overview text, a search
// over parts, nets, free texts and pins, and the parts wired to one part.
#pragma once

#include "model.h"

#include <string>
#include <vector>

namespace vq {

/// One search result.
struct SearchHit {
    std::string kind;     ///< "component", "net", "text" or "pin"
    int index = -1;       ///< the component, net or free text; for "pin" the component
    std::string title;    ///< one-line title
    std::string detail;   ///< second line, may be empty
    int sheet = 0;        ///< sheet index of the hit
    Point at;             ///< position of the hit in mm
};

/// One link from an asked-for part to another part's pin on a shared net.
struct Neighbour {
    int net = -1;         ///< the net that links the two pins
    int component = -1;   ///< the other component
    int viaPin = -1;      ///< pin index within the asked-for component
    int theirPin = -1;    ///< pin index within the other component
};

/// For each component, whether it stands for its part in a part list: every component that is
/// not a power symbol and whose unit is 1 or lower; and, for a reference none of whose symbols
/// has such a unit (only a later unit or gate of the part is placed), the first symbol of its
/// lowest placed unit. So every part is listed once, whichever of its units are placed.
std::vector<bool> listedParts(const Schematic& s);

/// Overview of `s`: title line, format and counts, power rails, parts (one "REF: VALUE [kind]"
/// entry per part, as listedParts says) and named signal nets, each list cut after `maxItems`
/// entries (a negative limit acts as 0). Every line ends with "\n".
std::string summaryText(const Schematic& s, int maxItems);

/// Parts, then nets, then free texts, then pins that match `query` (trimmed; blank gives
/// nothing), in model order. Parts, nets and texts match by case-insensitive containment,
/// pins by case-insensitive equality of their name. Adding stops once `limit` hits exist,
/// except that the matching pins of one part are added together (so the pin phase may pass
/// `limit`); a `limit` of 0 or below gives no hits.
std::vector<SearchHit> searchSchematic(const Schematic& s, const std::string& query, int limit);

/// Every (own pin, other part's pin) pair that shares a net, own pins in pin order and the
/// others in net order; nothing merged, the part's own pins never listed. An index that
/// names no component gives an empty list; a net's pin reference that names no pin is left out,
/// so every listed index is valid.
std::vector<Neighbour> componentNeighbours(const Schematic& s, int component);

}  // namespace vq
