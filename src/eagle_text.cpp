// How the Eagle reader turns Eagle's texts into texts as they are drawn. Eagle keeps every text
// readable: a text whose rotation (its own, and its gate's for a text of a symbol) comes to half
// a turn is drawn unturned, one at three quarters reads upwards, each justified at its other
// end and side so that it covers the same place; a mirrored text is drawn unmirrored with its
// alignment mirrored. Only a text with the spin flag is drawn as turned, upside down included.
#include "eagle_internal.h"
#include "text_layout.h"

namespace vq {

EagleRot composeEagleRot(const EagleRot& outer, const EagleRot& inner) {
    EagleRot r;
    // Mirroring reverses the sense of every turn that follows it: (M R_a) R_b = M R_(a + b),
    // but R_a M = M R_-a.
    r.mirror = outer.mirror != inner.mirror;
    r.angle = inner.angle + (inner.mirror ? -outer.angle : outer.angle);
    r.spin = inner.spin;
    return r;
}

void eagleDrawnText(const EagleRot& rot, double& angle, int& hjust, int& vjust) {
    // A mirrored text occupies the mirror image of its box: read the other way along the same
    // line, it starts where it ended.
    angle = rot.mirror ? -rot.angle : rot.angle;
    if (rot.mirror) hjust = -hjust;
    if (!rot.spin) makeUpright(angle, hjust, vjust);
    angle = normalizedAngle(angle);
}

double eagleLineSpacing(const XmlNode& text) { return 1 + text.attrNumber("distance", 50) / 100; }

std::string eagleDeviceName(const std::string& deviceset, const std::string& device, const std::string& technology) {
    std::string name = deviceset;
    const size_t star = name.find('*');
    if (star == std::string::npos) name += technology;
    else name.replace(star, 1, technology);
    const size_t mark = name.find('?');
    if (mark == std::string::npos) name += device;
    else name.replace(mark, 1, device);
    return name;
}

}  // namespace vq
