// State of one KiCad load, passed by reference through the sheet recursion.
#pragma once

#include "model.h"

#include <map>
#include <string>

namespace vq {

/// Lives for one call of loadKicadFromText; `depth` rises before and falls after each sub-sheet.
struct KicadLoadContext {
    Schematic* schematic = nullptr;  ///< the schematic being filled (not owned)
    std::string rootDir;             ///< directory of the root file, with its trailing separator
    std::string rootUuid;            ///< the root file's uuid, used to pick instance data
    /// Legacy reference table of KiCad 6 root files: instance key → reference. Keys are both
    /// the full path as written ("/<sheet uuid>/…/<symbol uuid>") and the bare symbol uuid.
    std::map<std::string, std::string> symbolInstances;
    /// Units of the same legacy table, under the same keys, for entries that give one. KiCad 6
    /// sub-sheets may leave a placed symbol's unit to this table alone.
    std::map<std::string, int> symbolUnits;
    int depth = 0;                   ///< sub-sheet nesting, 0 while the root is read
    /// The root file's format version (its `version`, such as 20211123), 0 when it gives none.
    /// Files older than 20230221 name a global power symbol's net by its hidden pin.
    int rootVersion = 0;
    /// Hierarchical path of the sheet instance being read: "/" + root uuid, then "/" + the uuid
    /// of each sheet symbol on the way down. A sheet file used several times has one instance
    /// path per use, and each use picks its own references by it.
    std::string instancePath;
};

}  // namespace vq
