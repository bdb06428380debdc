// State of one KiCad load, passed by reference through the sheet recursion.
#pragma once

#include "model.h"

#include <map>
#include <string>

namespace vq {

/// What one path of a root file's `symbol_instances` says of the symbol it names.
struct LegacyInstance {
    std::string reference;
    int unit = 0;           ///< 0 when the path gives none
    std::string value;      ///< empty when the path gives none, or gives "~" (KiCad's empty)
    std::string footprint;  ///< likewise
};

/// Lives for one call of loadKicadFromText; `depth` rises before and falls after each sub-sheet.
struct KicadLoadContext {
    Schematic* schematic = nullptr;  ///< the schematic being filled (not owned)
    std::string rootDir;             ///< directory of the root file, with its trailing separator
    std::string rootUuid;            ///< the root file's uuid, used to pick instance data
    /// Legacy instance table of root files written before symbols carried instance data of their
    /// own (KiCad 6, and the 2022 development versions, whose symbols hold placeholder references
    /// such as "R"): instance key → what its path says. Keys are both the full path as written
    /// ("/<sheet uuid>/…/<symbol uuid>", without the root uuid) and the bare symbol uuid.
    std::map<std::string, LegacyInstance> symbolInstances;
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
