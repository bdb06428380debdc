#include "model.h"

namespace vq {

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
