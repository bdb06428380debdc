#include "render.h"

#include "design_index.h"

#include <cmath>

namespace vq {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr double kGridPitch = 2.54;
// More grid lines than this on one axis means a view no one can see a grid in (or a broken
// rectangle); the grid is then left out instead of drawing millions of lines.
constexpr double kMaxGridLines = 20000;

// One axis of the grid: the multiples of the pitch from floor(lo / pitch) to ceil(hi / pitch).
// Counted by index, so the last line is never lost to rounding.
template <typename DrawAt>
void gridAxis(double lo, double hi, DrawAt drawAt) {
    const double first = std::floor(lo / kGridPitch);
    const double last = std::ceil(hi / kGridPitch);
    if (!(last >= first) || last - first > kMaxGridLines) return;  // also refuses NaN
    for (double i = first; i <= last; i += 1) drawAt(i * kGridPitch);
}

void drawGrid(const RenderContext& ctx, Painter& p, const BBox& r) {
    if (!renderSettings(ctx).show_grid) return;
    p.setStroke(renderTheme(ctx).grid, 0.03);
    gridAxis(r.minX, r.maxX, [&](double x) { p.line({x, r.minY}, {x, r.maxY}); });
    gridAxis(r.minY, r.maxY, [&](double y) { p.line({r.minX, y}, {r.maxX, y}); });
}

// Free drawings keep their sheet index in `unit`.
void drawGraphics(const RenderContext& ctx, Painter& p, const Schematic& s, int sheet) {
    const Theme& t = renderTheme(ctx);
    for (const Graphic& g : s.drawings) {
        if (g.unit != sheet) continue;
        if (g.kind == GraphicKind::Circle && g.points.empty()) continue;  // no centre
        p.setStroke(t.graphic, g.strokeWidth > 0 ? g.strokeWidth : 0.1);
        if (g.fillBackground) p.setFill(t.filledShape.withAlpha(1));
        else p.noFill();
        if (g.kind == GraphicKind::Circle) p.circle(g.points[0], g.radius);
        else p.polyline(g.points, g.kind == GraphicKind::Polygon);
    }
}

// A sheet box's name or file: where, how large and how turned the file places it, unless it
// hides it; at the box's default place (left-justified, above `fallback`) when the file gives no place.
void drawSheetField(Painter& p, const Graphic& field, const std::string& text, const Point& fallback,
                    double fallbackSize, bool bold, const Color& c, double fs) {
    if (field.points.empty()) {
        p.text(text, fallback, fallbackSize * fs, 0, -1, -1, bold, c);
        return;
    }
    if (field.hidden) return;
    const double size = (field.textSize > 0 ? field.textSize : fallbackSize) * fs;
    drawText(p, text, field.points[0], size, field.angle, field.hjust, vAlignOfJustify(field.vjust),
             bold || field.bold, c, field.lineSpacing);
}

// A label's text where its reader placed it.
void drawLabelText(Painter& p, const Label& l, double fs, bool bold, const Color& c) {
    const TextPlacement& d = l.drawn;
    drawText(p, l.text, d.at, l.textSize * fs, d.angle, d.hjust, vAlignOfJustify(d.vjust), bold, c,
             kTextLineSpacing);
}

// Sheet boxes are never faded; their pins light up with their nets.
void drawSheetSymbols(const RenderContext& ctx, Painter& p, const Schematic& s, int sheet,
                      const HighlightState* hl) {
    const Theme& t = renderTheme(ctx);
    const double fs = renderSettings(ctx).font_scale;
    for (const SheetSymbol& b : s.sheetSymbols) {
        if (b.sheet != sheet) continue;
        p.noFill();
        p.setStroke(t.sheetSymbol, 0.2);
        p.rect({b.x, b.y}, {b.x + b.width, b.y + b.height});
        drawSheetField(p, b.nameField, b.name, {b.x, b.y - 0.6}, 1.3, true, t.sheetSymbol, fs);
        drawSheetField(p, b.fileField, b.file, {b.x, b.y + b.height + 1.0}, 1.0, false,
                       t.sheetSymbol.withAlpha(0.7), fs);
        for (int li : b.pins) {
            const Label* pin = labelAt(s, li);
            if (!pin) continue;
            const Label& l = *pin;
            const bool lit = isHighlighted(ctx, hl, l.net);
            const Color& c = lit ? t.highlight : t.sheetPin;
            p.setStroke(c, lit ? 0.3 : 0.15);
            if (l.drawn.set) drawLabelText(p, l, fs, false, c);
            else p.text(l.text, {l.x, l.y}, l.textSize * fs, 0, l.angle == 180 ? 1 : -1, 0, false, c);
        }
    }
}

void drawWires(const RenderContext& ctx, Painter& p, const Schematic& s, int sheet,
               const HighlightState* hl) {
    const Theme& t = renderTheme(ctx);
    const Settings& st = renderSettings(ctx);
    for (const Wire& w : s.wires) {
        if (w.sheet != sheet) continue;
        const Point a{w.x1, w.y1}, b{w.x2, w.y2};
        Color c = w.bus ? t.bus : t.wire;
        double width = w.width > 0 ? w.width : 0.2 * st.wire_width;
        if (shouldDim(ctx, hl, w.net)) c.a = 0.25;
        if (isHighlighted(ctx, hl, w.net)) {
            // The glow keeps whatever dash state an earlier item left.
            p.setStroke(t.highlight.withAlpha(0.35), 0.1 * st.glow + width);
            p.line(a, b);
            c = t.highlight;
            if (width < 0.25) width = 0.25;
        }
        p.setStroke(c, width);
        p.setDashed(false);
        p.line(a, b);
    }
}

void drawJunctions(const RenderContext& ctx, Painter& p, const Schematic& s, int sheet,
                   const HighlightState* hl) {
    const Theme& t = renderTheme(ctx);
    for (const Junction& j : s.junctions) {
        if (j.sheet != sheet) continue;
        const bool lit = isHighlighted(ctx, hl, j.net);
        Color c = lit ? t.highlight : t.junction;
        if (shouldDim(ctx, hl, j.net)) c.a = 0.25;
        p.setFill(c);
        p.noStroke();
        p.circle({j.x, j.y}, lit ? 0.5 : 0.35);
    }
    for (const NoConnect& n : s.noConnects) {
        if (n.sheet != sheet) continue;
        p.setStroke(t.noConnect, 0.2);
        p.line({n.x - 0.6, n.y - 0.6}, {n.x + 0.6, n.y + 0.6});
        p.line({n.x - 0.6, n.y + 0.6}, {n.x + 0.6, n.y - 0.6});
    }
    for (const BusEntry& e : s.busEntries) {
        if (e.sheet != sheet) continue;
        p.setStroke(t.bus, 0.15);
        p.line({e.x, e.y}, {e.x + e.dx, e.y + e.dy});
    }
}

const Color& labelColour(const Theme& t, LabelKind kind) {
    switch (kind) {
        case LabelKind::Global: return t.globalLabel;
        case LabelKind::Hierarchical: return t.hierLabel;
        case LabelKind::SheetPin: return t.sheetPin;
        case LabelKind::Power: return t.power;
        default: return t.localLabel;
    }
}

// The stub of a global or hierarchical label points away from the text.
Point labelStub(double angle) {
    if (angle == 0) return {-1.2, 0};
    if (angle == 180) return {1.2, 0};
    if (angle == 90) return {0, -1.2};
    if (angle == 270) return {0, 1.2};
    return {0, 0};
}

void drawLabels(const RenderContext& ctx, Painter& p, const Schematic& s, int sheet,
                const HighlightState* hl) {
    const Theme& t = renderTheme(ctx);
    const double fs = renderSettings(ctx).font_scale;
    for (const Label& l : s.labels) {
        if (l.sheet != sheet) continue;
        Color c = isHighlighted(ctx, hl, l.net) ? t.highlight : labelColour(t, l.kind);
        if (shouldDim(ctx, hl, l.net)) c.a = 0.3;
        if (l.drawn.set) {
            drawLabelText(p, l, fs, l.kind != LabelKind::Local, c);
        } else {
            // A label turned half round reads left to right, ending at its anchor.
            const bool flipped = l.angle == 180;
            p.text(l.text, {l.x, l.y}, l.textSize * fs, flipped ? 0 : l.angle, flipped ? 1 : -1, 0,
                   l.kind != LabelKind::Local, c);
        }
        if (l.kind == LabelKind::Global || l.kind == LabelKind::Hierarchical) {
            const Point d = labelStub(l.angle);
            p.setStroke(c, 0.12);
            p.line({l.x, l.y}, {l.x + d.x, l.y + d.y});
        }
    }
    for (const Text& x : s.texts) {
        if (x.sheet != sheet) continue;
        drawText(p, x.text, {x.x, x.y}, x.textSize * fs, x.angle, x.hjust, vAlignOfJustify(x.vjust), false,
                 t.sheetText, x.lineSpacing);
    }
}

}  // namespace

void drawText(Painter& p, const std::string& s, const Point& at, double size, double angleDeg, int hAlign,
              int vAlign, bool bold, const Color& colour, double spacing) {
    if (s.find('\n') == std::string::npos) {
        p.text(s, at, size, angleDeg, hAlign, vAlign, bold, colour);
        return;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = s.find('\n', start);
        std::string line = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Across the text, from the top of its glyphs to their foot: (0, 1) for a level text, turned
    // with it (counter-clockwise on screen, y pointing down).
    const double a = angleDeg * kPi / 180;
    const double downX = std::sin(a), downY = std::cos(a);
    const double pitch = (spacing > 0 ? spacing : kTextLineSpacing) * size;
    const double last = static_cast<double>(lines.size() - 1);
    const double first = vAlign < 0 ? -last : (vAlign == 0 ? -last / 2 : 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const double k = (first + static_cast<double>(i)) * pitch;
        p.text(lines[i], {at.x + k * downX, at.y + k * downY}, size, angleDeg, hAlign, vAlign, bold, colour);
    }
}

const Settings& renderSettings(const RenderContext& ctx) {
    static const Settings defaults;
    return ctx.settings ? *ctx.settings : defaults;
}

const Theme& renderTheme(const RenderContext& ctx) { return ctx.theme ? *ctx.theme : themeByName("dark"); }

bool shouldDim(const RenderContext&, const HighlightState* hl, int net) {
    return hl && hl->dim && !hl->nets.empty() && (net < 0 || hl->nets.count(net) == 0);
}

bool isHighlighted(const RenderContext&, const HighlightState* hl, int net) {
    return hl && net >= 0 && hl->nets.count(net) > 0;
}

void renderSheet(const RenderContext& ctx, Painter& p, const Schematic& s, const View& view,
                 const BBox& viewRect, const HighlightState* hl) {
    const int sheet = view.sheet;
    p.setFill(renderTheme(ctx).background);
    p.noStroke();
    p.rect({viewRect.minX, viewRect.minY}, {viewRect.maxX, viewRect.maxY});
    drawGrid(ctx, p, viewRect);
    drawGraphics(ctx, p, s, sheet);
    drawSheetSymbols(ctx, p, s, sheet, hl);
    drawWires(ctx, p, s, sheet, hl);
    drawJunctions(ctx, p, s, sheet, hl);
    drawComponents(ctx, p, s, sheet, hl);
    drawLabels(ctx, p, s, sheet, hl);
}

}  // namespace vq
