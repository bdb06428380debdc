#include "kicad_sheet_items.h"

#include "kicad_symbols.h"
#include "text_layout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace vq {

namespace {

const std::string kEmpty;

// KiCad keeps schematic lengths in whole internal units of 100 nm, and the lengths it derives
// from a text's size are rounded to them as it rounds (half away from zero).
long long toIu(double mm) {
    if (!std::isfinite(mm)) return 0;
    return std::llround(std::clamp(mm, -1e6, 1e6) * 1e4);
}
double toMm(long long iu) { return static_cast<double>(iu) / 1e4; }
long long kiRound(double v) { return std::llround(v); }

// Position and angle from the item's `at` child; left as they are without one.
template <typename T>
void readAt(const SExpr& item, T& target) {
    if (const SExpr* at = item.findChild("at")) {
        target.x = at->numberAt(1, 0);
        target.y = at->numberAt(2, 0);
        target.angle = at->numberAt(3, 0);
    }
}

// How KiCad draws a text at `angle`: level or reading upward. From 135 up to 225 degrees (and
// within 45 of 0) it is level, otherwise upright; the justification is left as it is.
double uprightAngle(double angle) {
    const double a = normalizedAngle(angle);
    return a <= 45 || a >= 315 || (a > 135 && a <= 225) ? 0 : 90;
}

// What a text's effects say.
struct TextLook {
    double size = 1.27;
    double thickness = 0;    ///< pen width the font names; 0 none
    double lineSpacing = 1;  ///< the font's line spacing factor
    bool bold = false;
    bool hidden = false;
    int hjust = 0;
    int vjust = 0;
};

// Reads `effects` (may be null). Effects centre the justification before naming their own, as
// KiCad reads them; an item without effects keeps `hjust` and `vjust`, the ones its kind gives.
TextLook readLook(const SExpr* effects, int hjust, int vjust) {
    Graphic g;
    g.hjust = effects ? 0 : hjust;
    g.vjust = effects ? 0 : vjust;
    parseEffects(effects, g);
    TextLook look;
    look.size = g.textSize;
    look.bold = g.bold;
    look.hidden = g.hidden;
    look.hjust = g.hjust;
    look.vjust = g.vjust;
    if (const SExpr* font = effects ? effects->findChild("font") : nullptr) {
        if (const SExpr* t = font->findChild("thickness")) look.thickness = t->numberAt(1, 0);
        if (const SExpr* s = font->findChild("line_spacing")) {
            const double factor = s->numberAt(1, 1);
            if (factor > 0 && factor < 100) look.lineSpacing = factor;
        }
    }
    return look;
}

// Which way a label's text runs from its anchor.
enum class Spin { Right, Up, Left, Bottom };

// The way an angle of the file turns a label: a quarter turn gives its own way (0 right, 90 up,
// 180 left, 270 down), any other angle the way of the angle it is drawn at.
Spin spinOfAngle(double angle) {
    const double a = normalizedAngle(angle);
    if (a == 0) return Spin::Right;
    if (a == 90) return Spin::Up;
    if (a == 180) return Spin::Left;
    if (a == 270) return Spin::Bottom;
    return uprightAngle(a) == 90 ? Spin::Up : Spin::Right;
}

// The pen KiCad draws a text with: the thickness its font names, else a fifth of its size when
// bold and an eighth otherwise; never more than a quarter of its size.
long long penIu(const TextLook& look, long long size) {
    long long pen = toIu(look.thickness);
    if (pen <= 1) pen = kiRound(static_cast<double>(size) / (look.bold ? 5.0 : 8.0));
    return std::min(pen, kiRound(static_cast<double>(size) * 0.25));
}

// The outlines of these global label shapes end in a point past the text.
bool pointedGlobalShape(const std::string& shape) {
    return shape.empty() || shape == "input" || shape == "bidirectional" || shape == "tri_state";
}

// Places label `l`'s text (its kind, shape and anchor set): `spin` is the way its angle turns
// it, which gives the drawn angle and, for a label without effects, its justification; with
// effects the file's justification says again which way it runs. Sets l.textSize and l.drawn.
void placeLabelText(Label& l, Spin spin, const SExpr* effects, const KicadTextSettings& settings) {
    const bool vertical = spin == Spin::Up || spin == Spin::Bottom;
    const bool towardsStart = spin == Spin::Left || spin == Spin::Bottom;
    const TextLook look = readLook(effects, towardsStart ? 1 : -1, l.kind == LabelKind::Local ? 1 : 0);
    l.textSize = look.size;
    const Spin runs = vertical ? (look.hjust > 0 ? Spin::Bottom : Spin::Up)
                               : (look.hjust > 0 ? Spin::Left : Spin::Right);

    const long long size = toIu(look.size);
    const long long gap = kiRound(settings.textOffsetRatio * static_cast<double>(size));
    long long dx = 0;
    long long dy = 0;
    if (l.kind == LabelKind::Local) {
        // Off the wire: above a level one, left of an upright one.
        const long long dist = gap + penIu(look, size);
        (vertical ? dx : dy) = -dist;
    } else if (l.kind == LabelKind::Global) {
        // Past the outline along the text, and a little down or right across it.
        long long along = kiRound(settings.labelSizeRatio * static_cast<double>(size));
        if (pointedGlobalShape(l.shape)) along += size * 3 / 4;
        const long long across = static_cast<long long>(static_cast<double>(size) * 0.0715);
        switch (runs) {
            case Spin::Left: dx = -along, dy = across; break;
            case Spin::Up: dx = across, dy = -along; break;
            case Spin::Right: dx = along, dy = across; break;
            case Spin::Bottom: dx = across, dy = along; break;
        }
    } else {
        // Hierarchical labels and sheet pins: past their flag, one text width long.
        const long long dist = gap + size;
        switch (runs) {
            case Spin::Left: dx = -dist; break;
            case Spin::Up: dy = -dist; break;
            case Spin::Right: dx = dist; break;
            case Spin::Bottom: dy = dist; break;
        }
    }
    TextPlacement& d = l.drawn;
    d.at = {l.x + toMm(dx), l.y + toMm(dy)};
    d.angle = vertical ? 90 : 0;
    d.hjust = look.hjust;
    d.vjust = look.vjust;
    d.set = true;
}

// The point a text box's text is drawn from: inside the box `b`, its margins away from the
// edges the text is justified to (a centred text on the box's middle line).
Point textBoxAnchor(const BBox& b, double angle, int hjust, int vjust, const double margins[4]) {
    const double left = margins[0], top = margins[1], right = margins[2], bottom = margins[3];
    const double midX = (b.minX + b.maxX) / 2, midY = (b.minY + b.maxY) / 2;
    if (angle == 90) {
        // Reading upward: the text starts at the bottom and its top faces the left edge.
        const double y = hjust < 0 ? b.maxY - bottom : (hjust > 0 ? b.minY + top : midY);
        const double x = vjust < 0 ? b.minX + left : (vjust > 0 ? b.maxX - right : midX);
        return {x, y};
    }
    const double x = hjust < 0 ? b.minX + left : (hjust > 0 ? b.maxX - right : midX);
    const double y = vjust < 0 ? b.minY + top : (vjust > 0 ? b.maxY - bottom : midY);
    return {x, y};
}

}  // namespace

void readKicadLabel(Schematic& sch, const SExpr& item, int sheet, LabelKind kind,
                    const KicadTextSettings& settings) {
    Label l;
    l.kind = kind;
    l.text = unescapeKicadText(item.textAt(1, kEmpty));
    l.shape = item.childText("shape", 1, kEmpty);
    readAt(item, l);
    l.sheet = sheet;
    placeLabelText(l, spinOfAngle(l.angle), item.findChild("effects"), settings);
    sch.labels.push_back(std::move(l));
}

Label readKicadSheetPin(const SExpr& pin, int sheet, int sheetSymbol, const KicadTextSettings& settings) {
    Label l;
    l.kind = LabelKind::SheetPin;
    l.text = unescapeKicadText(pin.textAt(1, kEmpty));
    l.shape = pin.textAt(2, kEmpty);
    readAt(pin, l);
    l.sheet = sheet;
    l.sheetSymbol = sheetSymbol;
    // The angle names the edge the pin sits on (0 right, 90 top, 180 left, 270 bottom); its
    // text runs from there into the box, the opposite way.
    placeLabelText(l, spinOfAngle(l.angle + 180), pin.findChild("effects"), settings);
    return l;
}

void readKicadText(Schematic& sch, const SExpr& item, int sheet, bool box) {
    Text t;
    t.text = unescapeKicadText(item.textAt(1, kEmpty));
    readAt(item, t);
    t.sheet = sheet;
    // A text box without effects hangs from its top left corner; a text is centred.
    const TextLook look = readLook(item.findChild("effects"), box ? -1 : 0, box ? -1 : 0);
    t.textSize = look.size;
    t.hjust = look.hjust;
    t.vjust = look.vjust;
    t.angle = uprightAngle(t.angle);
    t.lineSpacing = kKicadLinePitch * look.lineSpacing;
    const SExpr* size = box ? item.findChild("size") : nullptr;
    if (size) {
        const double w = size->numberAt(1, 0);
        const double h = size->numberAt(2, 0);
        Graphic frame;
        frame.kind = GraphicKind::Polygon;
        frame.points = {{t.x, t.y}, {t.x + w, t.y}, {t.x + w, t.y + h}, {t.x, t.y + h}};
        frame.unit = sheet;

        double margins[4];
        if (const SExpr* m = item.findChild("margins")) {
            for (int i = 0; i < 4; ++i) margins[i] = m->numberAt(static_cast<std::size_t>(i) + 1, 0);
        } else {
            // Half the border (6 mil unless the file gives its width) and three quarters of the
            // text height.
            double border = 0.1524;
            if (const SExpr* stroke = item.findChild("stroke"))
                if (const SExpr* width = stroke->findChild("width")) border = width->numberAt(1, 0);
            const double margin = toMm(kiRound(static_cast<double>(toIu(border)) / 2.0) +
                                       kiRound(static_cast<double>(toIu(look.size)) * 0.75));
            std::fill(margins, margins + 4, margin);
        }
        BBox b;
        for (const Point& p : frame.points) b.add(p.x, p.y);
        const Point at = textBoxAnchor(b, t.angle, t.hjust, t.vjust, margins);
        t.x = at.x;
        t.y = at.y;
        sch.drawings.push_back(std::move(frame));
    }
    sch.texts.push_back(std::move(t));
}

Graphic readKicadSheetField(const SExpr& property) {
    Graphic g;
    g.kind = GraphicKind::Text;
    g.text = property.textAt(2, kEmpty);
    const TextLook look = readLook(property.findChild("effects"), 0, 0);
    g.textSize = look.size;
    g.bold = look.bold;
    g.hidden = look.hidden || isHidden(&property);
    g.hjust = look.hjust;
    g.vjust = look.vjust;
    g.lineSpacing = kKicadLinePitch * look.lineSpacing;
    if (const SExpr* at = property.findChild("at")) {
        g.points.push_back({at->numberAt(1, 0), at->numberAt(2, 0)});
        g.angle = at->numberAt(3, 0);
    }
    makeUpright(g.angle, g.hjust, g.vjust);
    return g;
}

}  // namespace vq
