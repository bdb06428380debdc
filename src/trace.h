// Path tracing: how one point of a design reaches another through the parts
// between them.
//
// A trace searches the design net by net, breadth first, crossing a part from
// the pin it entered through to any other of its pins. A part may be crossed
// when it has exactly two pins, when its reference prefix is one of the
// configured pass-through prefixes (any case), or when every part may be
// crossed (`through_ics`); power symbols are never crossed, and a power net
// met on the way is not searched further (a start net is). The path returned
// crosses the fewest parts, at most `max_depth` of them.
#pragma once

#include "model.h"
#include "settings.h"

#include <string>
#include <vector>

namespace vq {

/// One part crossed by a path; pins are indices into the component's `pins`.
struct TraceHop {
    int pinOut = -1;     ///< the pin on the later net (nearer the end)
    int pinIn = -1;      ///< the pin on the earlier net (nearer the start)
    int component = -1;
};

/// The outcome of one trace. When found, hop i leads from nets[i] to nets[i+1].
struct TraceResult {
    bool found = false;
    std::vector<int> nets;        ///< start net to end net; empty when nothing was found
    std::vector<TraceHop> hops;   ///< one per part crossed, one fewer than `nets`
    std::string message;          ///< one line telling the outcome
};

/// Traces from target `from` to target `to` (net names, parts or pins, as the target
/// resolver reads them). A target that does not resolve gives found false and the message
/// "From: " or "To: " followed by the resolver's message (the start is checked first).
/// Without a path: found false, no nets or hops, and a "No path from ..." message.
TraceResult tracePath(const Schematic& s, const std::string& from, const std::string& to,
                      const AnalysisSettings& opt);

/// The message line, then one line per net of the path and one per hop; a result without a
/// path gives the message line alone. `r` must come from a trace of `s`.
std::string formatTrace(const TraceResult& r, const Schematic& s);

}  // namespace vq
