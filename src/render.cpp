#include "render.h"

#include "design_index.h"

#include <cmath>

namespace vq {

namespace {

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
        p.text(b.name, {b.x, b.y - 0.6}, 1.3 * fs, 0, -1, -1, true, t.sheetSymbol);
        p.text(b.file, {b.x, b.y + b.height + 1.0}, 1.0 * fs, 0, -1, -1, false, t.sheetSymbol.withAlpha(0.7));
        for (int li : b.pins) {
            const Label* pin = labelAt(s, li);
            if (!pin) continue;
            const Label& l = *pin;
            const bool lit = isHighlighted(ctx, hl, l.net);
            const Color& c = lit ? t.highlight : t.sheetPin;
            p.setStroke(c, lit ? 0.3 : 0.15);
            p.text(l.text, {l.x, l.y}, l.textSize * fs, 0, l.angle == 180 ? 1 : -1, 0, false, c);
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
        // A label turned half round reads left to right, ending at its anchor.
        const bool flipped = l.angle == 180;
        p.text(l.text, {l.x, l.y}, l.textSize * fs, flipped ? 0 : l.angle, flipped ? 1 : -1, 0,
               l.kind != LabelKind::Local, c);
        if (l.kind == LabelKind::Global || l.kind == LabelKind::Hierarchical) {
            const Point d = labelStub(l.angle);
            p.setStroke(c, 0.12);
            p.line({l.x, l.y}, {l.x + d.x, l.y + d.y});
        }
    }
    for (const Text& x : s.texts) {
        if (x.sheet != sheet) continue;
        p.text(x.text, {x.x, x.y}, x.textSize * fs, x.angle, x.hjust, vAlignOfJustify(x.vjust), false,
               t.sheetText);
    }
}

}  // namespace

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
