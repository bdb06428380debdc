// The in-memory model of one loaded schematic design.
//
// A design is a set of plain records held by value in vectors of one
// vq::Schematic; items refer to each other by int index into those vectors
// (for a pin: into its component's `pins`), -1 meaning none. A reader fills
// the model once; from then on every other component only reads it, so any
// number of threads may read one schematic without locking.
//
// Geometry is in millimetres with x to the right and y pointing down (sheet
// coordinates). Library symbols (LibSymbol, LibPin) are the one exception:
// they keep the symbol coordinates of the file, with y pointing up.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vq {

/// A point in millimetres.
struct Point {
    double x = 0;
    double y = 0;
};

/// An axis-aligned box; the default value is the empty box every accumulation starts from.
struct BBox {
    double minX = 1e9;
    double minY = 1e9;
    double maxX = -1e9;
    double maxY = -1e9;

    /// True when the box holds no point (a maximum below its minimum).
    bool empty() const { return maxX < minX || maxY < minY; }
    /// Grows the box to include (x, y).
    void add(double x, double y) {
        if (x < minX) minX = x;
        if (y < minY) minY = y;
        if (x > maxX) maxX = x;
        if (y > maxY) maxY = y;
    }
    /// Grows the box to include another box; an empty box adds nothing.
    void add(const BBox& b) {
        if (b.empty()) return;
        add(b.minX, b.minY);
        add(b.maxX, b.maxY);
    }
};

/// Baseline distance of a text of several lines, in text heights, unless its reader sets another.
constexpr double kTextLineSpacing = 1.62;

/// Where and how a text is drawn, as its reader placed it: anchor in sheet coordinates, angle
/// counter-clockwise on screen in degrees, justification about the anchor. Texts are turned and
/// justified by their reader as they are to be drawn, so the renderer draws them as they stand.
struct TextPlacement {
    Point at;
    double angle = 0;
    int hjust = -1;               ///< -1 left, 0 centre, 1 right
    int vjust = 0;                ///< -1 top, 0 centre, 1 bottom
    bool set = false;             ///< false: the reader placed nothing, the renderer's own rule applies
};

/// What a drawn item is. There is no kind 0.
enum class GraphicKind : int { Polyline = 1, Polygon = 2, Circle = 3, Text = 4 };

/// One drawn item: a symbol body item, a field text or a free drawing of a sheet.
/// Polyline/Polygon use `points` as vertices (arcs and curves arrive flattened),
/// Circle uses points[0] as centre, Text uses points[0] as anchor when it had one.
struct Graphic {
    GraphicKind kind = GraphicKind::Polyline;
    std::vector<Point> points;
    double radius = 0;
    double strokeWidth = 0;       ///< 0 = the renderer's default
    bool fillOutline = false;
    bool fillBackground = false;
    std::string text;
    double textSize = 1.27;
    double angle = 0;
    int hjust = 0;                ///< -1 left, 0 centre, 1 right
    int vjust = 0;                ///< -1 top, 0 centre, 1 bottom
    /// Distance between the baselines of a text of several lines ("\n" apart), in text heights.
    double lineSpacing = kTextLineSpacing;
    bool hidden = false;
    bool bold = false;
    int unit = 0;                 ///< 0 = all units; in Schematic::drawings the sheet index
    int bodyStyle = 0;            ///< 0 = all body styles
};

/// Mirrors `g` about the x axis (y becomes -y, 0 staying +0) and reverses a polygon's points,
/// so that its outline keeps its winding.
void flipGraphicY(Graphic& g);

/// How one placed symbol maps an item of its symbol into the sheet; see PlacedGraphics.
class GraphicPlacer {
public:
    virtual ~GraphicPlacer() = default;
    /// Sets `out` to `item` placed into the sheet; `out` may hold anything before (its storage
    /// is reused).
    virtual void place(const Graphic& item, Graphic& out) const = 0;
};

/// The body graphics of a placed symbol, in sheet coordinates, read like a vector of Graphic.
/// Items that all placements of one symbol share are kept once, in symbol coordinates, with
/// the placement's GraphicPlacer, and are placed as they are read: a design that places one
/// symbol many times then holds its items once. The component's own items (push_back) follow
/// the shared ones. Reading gives placed copies: operator[] returns a Graphic by value, and an
/// iterator's item lives until the iterator moves on (enough for a range-for).
class PlacedGraphics {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Graphic;
        using difference_type = std::ptrdiff_t;
        using pointer = const Graphic*;
        using reference = const Graphic&;

        const_iterator(const PlacedGraphics* list, std::size_t index) : list_(list), index_(index) {}
        const Graphic& operator*() const { return list_->itemAt(index_, item_); }
        const Graphic* operator->() const { return &**this; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }
        bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

    private:
        const PlacedGraphics* list_;
        std::size_t index_;
        mutable Graphic item_;  // the last shared item placed
    };

    PlacedGraphics() = default;
    /// Own items only, as a vector of them would hold them.
    PlacedGraphics(std::initializer_list<Graphic> items) : own_(items) {}
    PlacedGraphics(std::vector<Graphic> items) : own_(std::move(items)) {}

    std::size_t size() const { return sharedCount() + own_.size(); }
    bool empty() const { return size() == 0; }
    /// Item i (less than size()), placed.
    Graphic operator[](std::size_t i) const {
        Graphic g;
        return itemAt(i, g);
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    /// Whether item i (less than size()) is filled with the background colour, read without
    /// placing it: placing never changes a fill.
    bool fillsBackground(std::size_t i) const {
        const std::size_t shared = sharedCount();
        return i < shared ? (*shared_)[i].fillBackground : own_[i - shared].fillBackground;
    }
    /// Appends an item of the component's own, already in sheet coordinates.
    void push_back(Graphic g) { own_.push_back(std::move(g)); }
    /// Room for `n` items in all, so that the own items up to that count never reallocate.
    void reserve(std::size_t n) { own_.reserve(n > sharedCount() ? n - sharedCount() : 0); }
    /// Makes `items` (symbol coordinates, never changed afterwards) the first items, placed by
    /// `placer`; replaces any shared items set before.
    void share(std::shared_ptr<const std::vector<Graphic>> items, std::shared_ptr<const GraphicPlacer> placer) {
        shared_ = std::move(items);
        placer_ = std::move(placer);
    }
    /// flipGraphicY on every item, the shared ones as they are read.
    void flipY();

private:
    std::size_t sharedCount() const { return shared_ && placer_ ? shared_->size() : 0; }
    /// Item i: a reference to an own item, or the shared item placed into `scratch`.
    const Graphic& itemAt(std::size_t i, Graphic& scratch) const;

    std::shared_ptr<const std::vector<Graphic>> shared_;
    std::shared_ptr<const GraphicPlacer> placer_;
    bool sharedFlipped_ = false;
    std::vector<Graphic> own_;
};

/// A library pin in symbol coordinates (y up).
struct LibPin {
    std::string name;
    std::string number;
    std::string type = "passive";
    std::string shape = "line";
    double x = 0;
    double y = 0;
    double angle = 0;             ///< from the connection point towards the body
    double length = 2.54;
    int unit = 0;                 ///< 0 = common to all units
    int bodyStyle = 0;            ///< 0 = common to all body styles
    bool hidden = false;
    bool nameShown = true;        ///< false when the library draws its name at font size 0
    bool numberShown = true;      ///< false when the library draws its number at font size 0
};

/// A library symbol in symbol coordinates (KiCad designs), shared through std::shared_ptr.
struct LibSymbol {
    std::string name;
    std::vector<Graphic> graphics;
    std::vector<LibPin> pins;
    std::map<std::string, std::string> properties;
    bool power = false;
    bool localPower = false;      ///< marked (power local): its name is a net name of its own sheet only
    std::string extends;
    bool pinNamesHidden = false;
    bool pinNumbersHidden = false;
    double pinNameOffset = 0.508;
    /// Jumper pins (KiCad 10): the symbol joins, inside each placed part, all its pins of one
    /// number when this is set, and the pins of each of `jumperPinGroups` (pin numbers).
    bool duplicatePinsAreJumpers = false;
    std::vector<std::vector<std::string>> jumperPinGroups;
    int unitCount = 1;            ///< the highest unit of its sub-symbols; above 1 its units are lettered
};

/// One sheet. In a KiCad design sheet 0 is the root and every sub-sheet follows its parent.
struct Sheet {
    std::string name;
    std::string file;
    std::string uuid;
    std::string paper;
    int parent = -1;
    BBox bounds;
};

/// The box of a sub-sheet drawn on its parent sheet.
struct SheetSymbol {
    std::string name;
    std::string file;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int sheet = 0;                ///< the sheet the box is drawn on
    int childSheet = -1;          ///< the loaded sub-sheet, -1 when none was loaded
    std::vector<int> pins;        ///< indices into Schematic::labels, in file order
    /// The name and file texts as the file places them (kind Text, sheet coordinates); an item
    /// without points was not placed by the file and is drawn at the box's default places.
    Graphic nameField;
    Graphic fileField;
};

/// One pin of a placed component, in sheet coordinates.
struct Pin {
    std::string name;
    std::string number;
    std::string type;
    std::string shape;
    double x = 0;                 ///< connection point (outer end)
    double y = 0;
    double x2 = 0;                ///< inner end, at the body
    double y2 = 0;
    double angle = 0;             ///< atan2 direction from connection point to body, -180..180
    double length = 0;
    int net = -1;
    bool noConnect = false;
    bool hidden = false;
    bool hiddenPower = false;     ///< hidden power-input pin of a non-power part: joins the net named like the pin
    bool nameShown = true;        ///< the drawing shows the name (its symbol may hide pin names)
    bool numberShown = true;      ///< the drawing shows the number
    std::string drawnName;        ///< the name as drawn where it differs from `name`; empty: `name`
};

/// One component pin: index into Schematic::components, then into that component's pins.
struct PinRef {
    int component = -1;
    int pin = -1;
};

inline bool operator==(const PinRef& a, const PinRef& b) {
    return a.component == b.component && a.pin == b.pin;
}
inline bool operator!=(const PinRef& a, const PinRef& b) { return !(a == b); }
inline bool operator<(const PinRef& a, const PinRef& b) {
    return a.component != b.component ? a.component < b.component : a.pin < b.pin;
}

/// One placed symbol: a part or a power symbol.
struct Component {
    std::string reference;
    std::string value;
    std::string footprint;
    std::string datasheet;
    std::string description;
    std::string libId;
    std::string uuid;
    double x = 0;
    double y = 0;
    double angle = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    int unit = 1;
    int bodyStyle = 1;
    bool dnp = false;
    bool powerSymbol = false;
    bool localPower = false;        ///< a power symbol whose value names a net of its own sheet only
    bool inBom = true;
    /// The name a power symbol's power-input pins join as a supply where it is not `value`: a
    /// power symbol of an older KiCad file goes by its hidden pin's name. Empty: `value`.
    std::string supplyName;
    std::map<std::string, std::string> properties;
    PlacedGraphics graphics;        ///< body, in sheet coordinates
    std::vector<Graphic> fields;    ///< property texts (kind Text), in sheet coordinates
    std::vector<Pin> pins;
    /// Sets of two or more pins (indices into `pins`) that the part joins inside itself: the
    /// jumper pins of its library symbol. Sets may share a pin.
    std::vector<std::vector<int>> jumpers;
    int sheet = 0;
    BBox bounds;
};

/// One straight wire or bus segment.
struct Wire {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int net = -1;
    int sheet = 0;
    bool bus = false;
    double width = 0;
    bool namedSegment = false;    ///< Eagle: its net segment carries a label or a module port, which join it
};

/// A junction dot.
struct Junction {
    double x = 0;
    double y = 0;
    int sheet = 0;
    int net = -1;
};

/// A no-connect marker.
struct NoConnect {
    double x = 0;
    double y = 0;
    int sheet = 0;
};

/// A KiCad directive label (a net-class flag): the point where it attaches to a wire. It
/// names no net and joins nothing; it only holds the wire end it sits on.
struct DirectiveLabel {
    double x = 0;
    double y = 0;
    int sheet = 0;
};

/// A bus entry: position and size.
struct BusEntry {
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
    int sheet = 0;
};

/// What a label is. The readers never produce Power.
enum class LabelKind : int { Local = 0, Global = 1, Hierarchical = 2, SheetPin = 3, Power = 4 };

/// A net label or a sheet pin.
struct Label {
    LabelKind kind = LabelKind::Local;
    std::string text;
    std::string shape;            ///< label shape, or a sheet pin's direction
    double x = 0;
    double y = 0;
    double angle = 0;
    double textSize = 1.27;
    int sheet = 0;
    int net = -1;
    int sheetSymbol = -1;         ///< a sheet pin's SheetSymbol, else -1
    TextPlacement drawn;          ///< where its text is drawn (the anchor stays at x, y)
};

/// A free text on a sheet.
struct Text {
    std::string text;
    double x = 0;
    double y = 0;
    double angle = 0;
    double textSize = 1.27;
    int sheet = 0;
    int hjust = -1;
    int vjust = 1;
    double lineSpacing = kTextLineSpacing;  ///< baseline distance of its lines, in text heights
};

/// One electrical net.
struct Net {
    std::string name;
    std::string nameSource;       ///< "power", "global_label", "hier_label", "sheet_pin", "label", "auto", "eagle"
    bool power = false;
    bool bus = false;
    std::vector<int> wires;
    std::vector<PinRef> pins;
    std::vector<int> labels;
    std::vector<int> junctions;
    std::vector<int> sheets;
    std::vector<std::string> aliases;
    /// The name as the design wrote it, when `name` had to be made unique: "BIAS_IN" for
    /// "/ch7/BIAS_IN". Empty when `name` is that text itself.
    std::string plainName;

    /// The name without what was added to make it unique: `plainName` when set, else `name`.
    const std::string& bareName() const { return plainName.empty() ? name : plainName; }
};

/// The loaded design; always held in std::shared_ptr and never changed after its load returns.
struct Schematic {
    std::string title;
    std::string company;
    std::string date;
    std::string rev;
    std::string comment;
    std::string format;           ///< "kicad" or "eagle"
    std::string path;
    std::vector<std::shared_ptr<LibSymbol>> libSymbols;
    std::map<std::string, int> libSymbolIndex;
    std::vector<Sheet> sheets;
    std::vector<SheetSymbol> sheetSymbols;
    std::vector<Component> components;
    std::vector<Wire> wires;
    std::vector<Junction> junctions;
    std::vector<NoConnect> noConnects;
    std::vector<DirectiveLabel> directiveLabels;
    std::vector<BusEntry> busEntries;
    std::vector<Label> labels;
    std::vector<Text> texts;
    std::vector<Graphic> drawings;
    std::vector<Net> nets;
    std::vector<std::string> warnings;
    /// KiCad bus aliases of the whole design: alias name -> member texts as written
    /// (a member may be a vector such as D[0..7]). The first definition of a name wins.
    std::map<std::string, std::vector<std::string>> busAliases;

    /// Index of the first component whose reference equals `ref` exactly (case-sensitive), else -1.
    int componentIndex(const std::string& ref) const;
    /// Index of the first net named `name` exactly; else of the first net carrying it as an alias; else -1.
    int netIndex(const std::string& name) const;
    /// Box over everything on `sheet`; empty for an invalid index or an empty sheet.
    BBox sheetBounds(int sheet) const;
};

}  // namespace vq
