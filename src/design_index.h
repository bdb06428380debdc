// Checked access to the items of a design by a stored index.
//
// Items of a vq::Schematic refer to each other by int index, -1 meaning none. A reader
// fills those indices and they are valid in every design it returns, but the reports,
// the JSON dump and the rule check never rely on that: they look every stored index up
// through these functions, which give nullptr for -1 and for any index out of range. A
// caller then treats a missing item the way it treats "none" (no net, no sheet name, a
// left-out entry), so a damaged index can never read outside the model.
#pragma once

#include "model.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vq {

/// The item at `index` of `items`, or nullptr when `index` is negative or past the end.
template <typename T>
const T* itemAt(const std::vector<T>& items, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return &items[static_cast<std::size_t>(index)];
}

/// True when `index` names an item of `items`.
template <typename T>
bool validIndex(const std::vector<T>& items, int index) {
    return itemAt(items, index) != nullptr;
}

/// Net `index` of the design, or nullptr (no net).
inline const Net* netAt(const Schematic& s, int index) { return itemAt(s.nets, index); }

/// Component `index` of the design, or nullptr.
inline const Component* componentAt(const Schematic& s, int index) { return itemAt(s.components, index); }

/// Sheet `index` of the design, or nullptr.
inline const Sheet* sheetAt(const Schematic& s, int index) { return itemAt(s.sheets, index); }

/// Label (or sheet pin) `index` of the design, or nullptr.
inline const Label* labelAt(const Schematic& s, int index) { return itemAt(s.labels, index); }

/// Wire `index` of the design, or nullptr.
inline const Wire* wireAt(const Schematic& s, int index) { return itemAt(s.wires, index); }

/// Pin `index` of one component, or nullptr.
inline const Pin* pinAt(const Component& c, int index) { return itemAt(c.pins, index); }

/// Pin `pin` of component `component`, or nullptr when either index is out of range.
inline const Pin* pinAt(const Schematic& s, int component, int pin) {
    const Component* c = componentAt(s, component);
    return c ? pinAt(*c, pin) : nullptr;
}

/// The pin a net's pin reference names, or nullptr when either index is out of range.
inline const Pin* pinAt(const Schematic& s, const PinRef& ref) { return pinAt(s, ref.component, ref.pin); }

/// The name of net `index`; empty for no net.
inline std::string netNameAt(const Schematic& s, int index) {
    const Net* n = netAt(s, index);
    return n ? n->name : std::string();
}

/// The name of sheet `index`; empty for no sheet.
inline std::string sheetNameAt(const Schematic& s, int index) {
    const Sheet* sh = sheetAt(s, index);
    return sh ? sh->name : std::string();
}

}  // namespace vq
