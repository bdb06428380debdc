// Pieces of the Eagle reader shared by its source files (eagle_library.cpp, eagle_sheets.cpp,
// eagle_nets.cpp, eagle_reader.cpp) and by its tests. Nothing outside the reader uses them.
//
// Everything here works in the file's own frame: millimetres, y up, angles in degrees
// counter-clockwise. The reader flips the y axis once, at the very end of a load.
// None of these functions throws on bad input: missing elements skip their step, missing or
// malformed attributes take their defaults. Only memory exhaustion can escape them.
#pragma once

#include "model.h"
#include "xml.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vq {

/// A parsed rotation string such as "MR90": rotate, then mirror about the y axis.
struct EagleRot {
    bool mirror = false;
    double angle = 0;  ///< degrees counter-clockwise
    bool spin = false; ///< a text drawn as turned, upside down included ("SR180")
};

/// One library symbol in symbol coordinates; its name is its key in the library's map.
struct EagleSymbol {
    std::vector<Graphic> graphics;  ///< in the order read
    /// The rotation each graphic was read with, one per graphic; a text's decides how it is
    /// drawn once its gate is placed (a mirrored or spinning text keeps its angle in `graphics`).
    std::vector<EagleRot> rots;
    std::vector<LibPin> pins;       ///< in the order read; shape carries the visibility suffix
};

/// One device (package variant) of a deviceset.
struct EagleDevice {
    /// The package the part is built in; empty for a device without one (a supply symbol,
    /// a frame), which never goes on the board.
    std::string package;
    /// gate name → (pin name → pad name)
    std::map<std::string, std::map<std::string, std::string>> connects;
};

/// One deviceset: its gates and its devices.
struct EagleDeviceSet {
    std::map<std::string, std::string> gates;     ///< gate name → symbol name, byte order
    std::map<std::string, EagleDevice> devices;   ///< device name → device
    /// Its parts take a value of the designer's ("uservalue" yes); otherwise a part without a
    /// value is valued by its device's name.
    bool userValue = false;
    /// Gates placed with the part (every addlevel but "request"); with more than one, a gate's
    /// drawn name is the part's name followed by the gate's.
    int namedGates = 0;
};

/// One library of the file.
struct EagleLibrary {
    std::map<std::string, EagleSymbol> symbols;
    std::map<std::string, EagleDeviceSet> devicesets;
};

/// One entry of the file's part list; its name is its key in the part table.
struct EaglePart {
    std::string library;
    std::string libraryUrn;  ///< tells apart libraries of the same name; empty when not given
    std::string deviceset;
    std::string device;
    std::string technology;
    std::string value;
    std::map<std::string, std::string> attributes;
};

/// The separator of the instance key: part name, 0x1F, gate name.
constexpr char kEagleKeySeparator = '\x1f';

/// State of one load, passed by reference from stage to stage; lives for one call of
/// loadEagleFromText.
struct EagleLoadContext {
    explicit EagleLoadContext(Schematic& into) : schematic(into) {}

    Schematic& schematic;                          ///< the schematic being filled (not owned)
    /// eagleLibraryKey(name, urn) → library. A library listed again under the same key
    /// replaces the earlier one whole.
    std::map<std::string, EagleLibrary> libraries;
    /// library name → key of the library read last under that name, whatever its urn
    std::map<std::string, std::string> lastLibraryKey;
    std::map<std::string, EaglePart> parts;        ///< part name → part
    int sheet = 0;                                 ///< index of the sheet being read
    /// Instance key (part, 0x1F, gate) → index of the component placed for it; a later
    /// instance of the same key replaces the entry.
    std::map<std::string, int> instances;
    /// Symbol → its body items (all but the field texts), shared by the gates placed from it.
    std::map<const EagleSymbol*, std::shared_ptr<const std::vector<Graphic>>> symbolBodies;
    /// The module instances of the sheets read so far, as "M1 (DIV)", in document order. The
    /// reader does not read modules; the load names them in one warning.
    std::vector<std::string> moduleInstances;
};

/// Parses "[S][M][R]angle" (R90, MR180, SMR270; 90 alone too). The empty string, a missing
/// angle or one that is not a finite number give angle 0; the spin and mirror flags are kept
/// either way.
EagleRot parseEagleRot(const std::string& rot);

/// The rotation of a text of rotation `inner` inside a gate placed with `outer`: mirrored when
/// one of them is, turned by both (the gate's turn reversed for a mirrored text), spinning when
/// the text does.
EagleRot composeEagleRot(const EagleRot& outer, const EagleRot& inner);

/// How Eagle draws a text of rotation `rot` and justification hjust/vjust (as parseEagleAlign
/// gives them, updated in place), readable: a mirrored text is drawn unmirrored with its
/// horizontal justification mirrored; then a text past a quarter turn up to three quarters is
/// drawn half a turn back with its justification turned (180 as 0, 270 as 90), unless it spins.
/// `angle` is set in [0, 360).
void eagleDrawnText(const EagleRot& rot, double& angle, int& hjust, int& vjust);

/// The baseline pitch of a text of several lines, in text heights, from the element's
/// "distance" (the gap between two lines in percent of the size, 50 when absent).
double eagleLineSpacing(const XmlNode& text);

/// The name of a device, a part's value when its device set takes no value of the designer's:
/// the device set's name with the technology in place of a "*" and the device (package
/// variant) in place of a "?", each appended when its mark is missing (74*00 with LS and N
/// gives 74LS00N, GND with the device "" gives GND).
std::string eagleDeviceName(const std::string& deviceset, const std::string& device, const std::string& technology);

/// Rotates `p` about the origin, then mirrors it about the y axis when `rot.mirror` is set, as
/// Eagle places a part: MR90 takes (1, 0) to (0, 1). MR0 and MR180 give the same either way.
Point eagleRotatePoint(Point p, const EagleRot& rot);

/// Maps an Eagle alignment ("bottom-left", "center", "top-right", ...) to justification values:
/// hjust -1 left, 0 centre, 1 right; vjust -1 top, 0 centre, 1 bottom. Case-sensitive; unknown
/// words leave bottom-left.
void parseEagleAlign(const std::string& align, int& hjust, int& vjust);

/// Replaces `out` with the points of a wire from p1 to p2 bent by `curve` degrees
/// (counter-clockwise when positive). A straight wire (|curve| < 0.01) gives {p1, p2}; so does
/// an arc with no meaningful geometry (coinciding ends, a whole turn or more, non-finite
/// input). Otherwise 4 to 62 segments, the first point on p1 and the last on p2.
void eagleArcToPolyline(Point p1, Point p2, double curve, std::vector<Point>& out);

/// Appends the graphics and pins of one "symbol" element to `into`.
void parseEagleSymbol(const XmlNode& symbol, EagleSymbol& into);

/// The key of a library in the library table: its name, followed by 0x1F and its urn when it
/// has one. Files of newer Eagle versions may hold two libraries of one name told apart only by
/// the urn, which the parts repeat as "library_urn".
std::string eagleLibraryKey(const std::string& name, const std::string& urn);

/// The library a part draws its deviceset from: the one of the part's name and urn, else the
/// last one read under the part's library name; null when there is none.
const EagleLibrary* findEagleLibrary(const EagleLoadContext& ctx, const EaglePart& part);

/// Where a part comes from: its library, its device set there and its device in that set; each
/// null when not found (and every later one with it).
struct EagleSource {
    const EagleLibrary* library = nullptr;
    const EagleDeviceSet* set = nullptr;
    const EagleDevice* device = nullptr;
};
EagleSource findEagleSource(const EagleLoadContext& ctx, const EaglePart& part);

/// The pin-to-pad map of one gate of `device`; null without a device or a map for that gate.
const std::map<std::string, std::string>* eagleGatePads(const EagleDevice* device, const std::string& gate);

/// A pin's number: its pad by the gate's pad map, else its name.
std::string eaglePinNumber(const std::map<std::string, std::string>* padMap, const std::string& pin);

/// Fills ctx.libraries from the "libraries" child of the "schematic" element, when present.
void readEagleLibraries(const XmlNode& schematic, EagleLoadContext& ctx);

/// Fills ctx.parts from the "parts" child of the "schematic" element, when present.
void readEagleParts(const XmlNode& schematic, EagleLoadContext& ctx);

/// The sheet name of a description: its trimmed text cut to at most 40 bytes, the cut moved
/// back to a character boundary so that UTF-8 text stays valid. Empty when the text is blank.
std::string eagleSheetName(const std::string& description);

/// Reads one "sheet" element as sheet ctx.sheet: appends the Sheet, its free texts and
/// drawings, its placed gates, then its nets and busses.
void readEagleSheet(const XmlNode& sheet, EagleLoadContext& ctx);

/// Reads the `tag` children ("net" or "bus") of a sheet's "nets" or "busses" element into nets,
/// wires, junctions and labels of sheet ctx.sheet, and gives every referenced pin its net.
/// A null `parent` does nothing.
void parseEagleNet(EagleLoadContext& ctx, const XmlNode* parent, const char* tag, bool bus);

/// After the last sheet: every power pin ("pwr") that no net segment names joins the net named
/// like the pin (its name up to an "@"), across the design, made as a power net when the file
/// has none. The power pins of gates that are not placed join as well, as hidden pins of the
/// part's first placed gate.
void joinEagleSupplyPins(EagleLoadContext& ctx);

/// The warning that names the module instances the load left out: the first ten and how many
/// more; empty when there are none.
std::string eagleModuleWarning(const std::vector<std::string>& instances);

/// The last step of a load: flips the y axis, sets pin angles, marks no-connect pins, gives
/// every pin without a net one of its own, sets net power flags by name and computes bounds.
void finishEagleLoad(Schematic& schematic);

}  // namespace vq
