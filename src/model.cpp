#include "model.h"

#include <algorithm>

namespace vq {

void flipGraphicY(Graphic& g) {
    for (Point& p : g.points) p.y = 0.0 - p.y;  // 0.0 - 0 is +0: never printed as "-0"
    if (g.kind == GraphicKind::Polygon) std::reverse(g.points.begin(), g.points.end());
}

void PlacedGraphics::flipY() {
    sharedFlipped_ = !sharedFlipped_;
    for (Graphic& g : own_) flipGraphicY(g);
}

const Graphic& PlacedGraphics::itemAt(std::size_t i, Graphic& scratch) const {
    const std::size_t shared = sharedCount();
    if (i >= shared) return own_[i - shared];
    placer_->place((*shared_)[i], scratch);
    if (sharedFlipped_) flipGraphicY(scratch);
    return scratch;
}

int Schematic::componentIndex(const std::string& ref) const {
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].reference == ref) return static_cast<int>(i);
    return -1;
}

int Schematic::netIndex(const std::string& name) const {
    for (size_t i = 0; i < nets.size(); ++i)
        if (nets[i].name == name) return static_cast<int>(i);
    for (size_t i = 0; i < nets.size(); ++i)
        for (const std::string& alias : nets[i].aliases)
            if (alias == name) return static_cast<int>(i);
    return -1;
}

}  // namespace vq
