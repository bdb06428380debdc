#include "power_rails.h"

#include "classify.h"
#include "design_index.h"
#include "string_util.h"

#include <algorithm>

namespace vq {

std::vector<PowerRail> powerRails(const Schematic& s) {
    std::vector<PowerRail> rails;
    for (size_t i = 0; i < s.nets.size(); ++i) {
        const Net& n = s.nets[i];
        if (!n.power || n.bus) continue;
        PowerRail rail;
        rail.net = static_cast<int>(i);
        rail.name = n.name;
        rail.pinCount = static_cast<int>(n.pins.size());
        for (const PinRef& ref : n.pins) {
            const Component* owner = componentAt(s, ref.component);
            const Pin* found = owner && !owner->powerSymbol ? pinAt(*owner, ref.pin) : nullptr;
            if (!found) continue;
            const Component& c = *owner;
            const Pin& pin = *found;
            if (pin.type == "power_out") {
                rail.sources.push_back(ref);
            } else if (pin.type == "power_in") {
                rail.consumers.push_back(ref);
            } else if (toLower(classifyComponent(c)).find("regulator") != std::string::npos &&
                       (icontains(pin.name, "out") || icontains(pin.name, "vo"))) {
                // A regulator's output pin drawn as passive still feeds the rail.
                rail.sources.push_back(ref);
            }
        }
        rails.push_back(std::move(rail));
    }
    std::stable_sort(rails.begin(), rails.end(), [](const PowerRail& a, const PowerRail& b) {
        return a.pinCount > b.pinCount;
    });
    return rails;
}

}  // namespace vq
