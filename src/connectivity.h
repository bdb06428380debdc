// Connectivity of a KiCad design: which wires, junctions, labels, sheet pins
// and component pins form one electrical net, and what each net is called.
//
// A KiCad file stores no nets. buildConnectivity finds them once per load,
// after every sheet has been read, and fills Schematic::nets together with the
// `net` field of every wire, pin, label and junction and the `noConnect` flag
// of pins. Eagle designs bring their own nets and never come here.
//
// The builder rejects nothing and reports nothing; only an allocation failure
// can stop it (std::bad_alloc passes to the caller). connectivity.cpp explains
// the rules; connectivity_nets.cpp forms, names and orders the nets. Point keys
// and the on-wire test live in geometry.h.
#pragma once

#include "model.h"

#include <string>

namespace vq {

/// True when `p` is a hidden power pin with a real name, which joins (and may name) the
/// supply of that name without a wire. A name that is empty or the file's "no name"
/// placeholder "~" joins nothing: such pins of unrelated parts would otherwise all meet.
bool joinsSupplyByName(const Pin& p);

/// The supply that pin `p` of `c` joins (and may name) without a wire, or nullptr. A power
/// symbol's power-input pin joins the supply of the symbol's supplyName, or of its value when it
/// has none (only on its own sheet when the symbol is local); a flag symbol, whose pin is a power
/// output, marks its net as driven but names no supply and joins nothing by name. A pin of any
/// other part joins by name when joinsSupplyByName holds for it.
/// The returned pointer lives as long as `c`.
const std::string* supplyNameOf(const Component& c, const Pin& p);

/// Builds all nets of a KiCad design in `sch`: joins its items by geometry and by name,
/// sets the pins' noConnect flags, then replaces `sch.nets` and every wire, pin, label
/// and junction net index. Reads only geometry, texts, sheets, sheet-symbol pins and
/// power flags; the result depends on the items alone, never on earlier nets.
void buildConnectivity(Schematic& sch);

}  // namespace vq
