/*
 * Finds a path with the fewest component crossings the search allows between two points of a
 * design, and renders it as text. tracePath resolves both endpoints into net sets. It then runs
 * one breadth-first search from all start nets at once, crossing each eligible component from the
 * pin it was entered by to each of its other pins. For every newly found net it records the hop
 * that entered it, and walking those records back from the first target net dequeued yields the
 * path. formatTrace prints a TraceResult's nets, each followed by the hop out of it.
 */
#include "trace.h"

#include "classify.h"
#include "design_index.h"
#include "resolve.h"
#include "string_util.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace vq {

namespace {

// How a net was first reached: the hop that entered it and the net before it.
// A start net keeps all four at -1.
struct Arrival {
    TraceHop hop;
    int previousNet = -1;
};

// A part with exactly two pins can always be crossed, whatever through_ics says. Any other part
// can be crossed if its prefix matches passthrough_prefixes ignoring case, and otherwise only if
// through_ics allows it.
bool crossable(const Component& c, const AnalysisSettings& opt) {
    if (c.pins.size() == 2) return true;
    const std::string prefix = refPrefix(c.reference);
    for (const std::string& p : opt.passthrough_prefixes)
        if (iequals(prefix, p)) return true;
    return opt.through_ics;
}

}  // namespace

TraceResult tracePath(const Schematic& s, const std::string& from, const std::string& to,
                      const AnalysisSettings& opt) {
    TraceResult r;
    std::vector<int> starts, ends;
    std::string fromLabel, toLabel, err;
    if (!resolveTarget(s, from, starts, fromLabel, &err)) {
        r.message = "From: " + err;
        return r;
    }
    if (!resolveTarget(s, to, ends, toLabel, &err)) {
        r.message = "To: " + err;
        return r;
    }

    const size_t netCount = s.nets.size();
    std::vector<char> isTarget(netCount, 0);
    // Invalid end indices are dropped silently. If every end is invalid, no net is a target and
    // the search ends with the no-path message.
    for (int n : ends)
        if (validIndex(s.nets, n)) isTarget[n] = 1;

    // A net is marked visited when it is discovered, so the queue never holds it twice.
    std::vector<char> visited(netCount, 0);
    std::vector<Arrival> arrival(netCount);
    std::deque<std::pair<int, int>> queue;  // (net, depth)
    for (int n : starts) {
        if (!validIndex(s.nets, n) || visited[n]) continue;
        visited[n] = 1;
        queue.emplace_back(n, 0);
    }

    int reached = -1;
    while (!queue.empty()) {
        const auto [net, depth] = queue.front();
        queue.pop_front();
        // The target test runs when a net is dequeued, not when it is discovered. A start net that
        // is also an end therefore yields a path of one net and no hops.
        if (isTarget[net]) {
            reached = net;
            break;
        }
        const Net& n = s.nets[static_cast<size_t>(net)];  // queued nets are valid
        // A power net that is not a start is reached but never expanded, so paths do not route
        // through rails such as ground. With max_depth 0, only the start nets are tested.
        if (depth >= opt.max_depth || (n.power && depth > 0)) continue;
        for (const PinRef& ref : n.pins) {
            const Component* owner = componentAt(s, ref.component);
            if (!owner) continue;
            const Component& c = *owner;
            if (c.powerSymbol || !crossable(c, opt)) continue;
            for (size_t p = 0; p < c.pins.size(); ++p) {
                // The pin that led into the component is skipped. If two pins of the part share
                // one net, the second one is then dropped by the visited check.
                if (static_cast<int>(p) == ref.pin) continue;
                const int next = c.pins[p].net;
                if (!validIndex(s.nets, next) || visited[next]) continue;
                visited[next] = 1;
                arrival[next] = Arrival{TraceHop{static_cast<int>(p), ref.pin, ref.component}, net};
                queue.emplace_back(next, depth + 1);
            }
        }
    }

    if (reached < 0) {
        r.message = "No path from " + fromLabel + " to " + toLabel +
                    " through passive components (max depth " + std::to_string(opt.max_depth) +
                    ")";
        return r;
    }

    // Each start net has previousNet -1, which ends the walk. A hop is recorded only for nets that
    // have a predecessor, so there is always one hop fewer than nets.
    for (int net = reached; net >= 0; net = arrival[net].previousNet) {
        r.nets.push_back(net);
        if (arrival[net].previousNet >= 0) r.hops.push_back(arrival[net].hop);
    }
    std::reverse(r.nets.begin(), r.nets.end());
    std::reverse(r.hops.begin(), r.hops.end());
    r.found = true;
    r.message = "Path from " + fromLabel + " to " + toLabel + ": " + std::to_string(r.nets.size()) +
                " net(s), " + std::to_string(r.hops.size()) + " component hop(s)";
    return r;
}

std::string formatTrace(const TraceResult& r, const Schematic& s) {
    std::string out = r.message + "\n";
    // Indices are checked so that a result from another design cannot read out of bounds.
    auto pinNumber = [&](const Component& c, int pin) -> std::string {
        const Pin* p = pinAt(c, pin);
        return p ? p->number : "?";
    };
    for (size_t i = 0; i < r.nets.size(); ++i) {
        if (const Net* n = netAt(s, r.nets[i]))
            out += "  [" + std::to_string(i + 1) + "] net " + n->name + " (" +
                   std::to_string(n->pins.size()) + " pins)\n";
        // hops[i] is the crossing from nets[i] to nets[i+1], so the last net prints no hop.
        if (i >= r.hops.size()) continue;
        const TraceHop& h = r.hops[i];
        const Component* hop = componentAt(s, h.component);
        if (!hop) continue;
        const Component& c = *hop;
        out += "      -> through " + c.reference + " (" + c.value + ") pin " +
               pinNumber(c, h.pinIn) + " -> pin " + pinNumber(c, h.pinOut) + "\n";
    }
    return out;
}

}  // namespace vq
