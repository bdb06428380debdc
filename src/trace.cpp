#include "trace.h"

#include "classify.h"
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

bool crossable(const Component& c, const AnalysisSettings& opt) {
    if (c.pins.size() == 2) return true;
    const std::string prefix = refPrefix(c.reference);
    for (const std::string& p : opt.passthrough_prefixes)
        if (iequals(prefix, p)) return true;
    return opt.through_ics;
}

bool validNet(const Schematic& s, int net) {
    return net >= 0 && static_cast<size_t>(net) < s.nets.size();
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
    for (int n : ends)
        if (validNet(s, n)) isTarget[n] = 1;

    // A net is marked visited when it is discovered, so the queue never holds it twice.
    std::vector<char> visited(netCount, 0);
    std::vector<Arrival> arrival(netCount);
    std::deque<std::pair<int, int>> queue;  // (net, depth)
    for (int n : starts) {
        if (!validNet(s, n) || visited[n]) continue;
        visited[n] = 1;
        queue.emplace_back(n, 0);
    }

    int reached = -1;
    while (!queue.empty()) {
        const auto [net, depth] = queue.front();
        queue.pop_front();
        if (isTarget[net]) {
            reached = net;
            break;
        }
        const Net& n = s.nets[net];
        if (depth >= opt.max_depth || (n.power && depth > 0)) continue;
        for (const PinRef& ref : n.pins) {
            if (ref.component < 0 || static_cast<size_t>(ref.component) >= s.components.size())
                continue;
            const Component& c = s.components[ref.component];
            if (c.powerSymbol || !crossable(c, opt)) continue;
            for (size_t p = 0; p < c.pins.size(); ++p) {
                if (static_cast<int>(p) == ref.pin) continue;
                const int next = c.pins[p].net;
                if (!validNet(s, next) || visited[next]) continue;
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
        return pin >= 0 && static_cast<size_t>(pin) < c.pins.size() ? c.pins[pin].number : "?";
    };
    for (size_t i = 0; i < r.nets.size(); ++i) {
        const int net = r.nets[i];
        if (validNet(s, net)) {
            const Net& n = s.nets[net];
            out += "  [" + std::to_string(i + 1) + "] net " + n.name + " (" +
                   std::to_string(n.pins.size()) + " pins)\n";
        }
        if (i >= r.hops.size()) continue;
        const TraceHop& h = r.hops[i];
        if (h.component < 0 || static_cast<size_t>(h.component) >= s.components.size()) continue;
        const Component& c = s.components[h.component];
        out += "      -> through " + c.reference + " (" + c.value + ") pin " +
               pinNumber(c, h.pinIn) + " -> pin " + pinNumber(c, h.pinOut) + "\n";
    }
    return out;
}

}  // namespace vq
