// The components layer of the scene renderer: placed symbols drawn from their
// own sheet-coordinate data (body graphics, pins, fields, bounds). Library
// symbols are never consulted.
#include "render.h"

#include "design_index.h"

#include <cmath>

namespace vq {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool touchesHighlight(const Component& c, int index, const HighlightState& hl) {
    for (size_t k = 0; k < c.pins.size(); ++k) {
        const int net = c.pins[k].net;
        if (net >= 0 && hl.nets.count(net) > 0) return true;
        if (!hl.pinKeys.empty() && hl.hasPin(index, static_cast<int>(k))) return true;
    }
    return false;
}

struct BodyStyle {
    Color outline;
    double dimAlpha;
    bool selected;
    bool power;
};

// The fill of a body item filled with the background colour; the first pass of a symbol.
void drawBodyFill(Painter& p, const Graphic& g, const BodyStyle& b, const Theme& t) {
    p.noStroke();
    switch (g.kind) {
        case GraphicKind::Circle:
            if (g.points.empty()) return;  // no centre
            p.setFill(t.filledShape.withAlpha(b.dimAlpha));
            p.circle(g.points[0], g.radius);
            return;
        case GraphicKind::Polygon:
        case GraphicKind::Polyline:
            p.setFill(b.power ? t.power.withAlpha(0.15 * b.dimAlpha) : t.bodyFill.withAlpha(b.dimAlpha));
            p.polyline(g.points, g.kind == GraphicKind::Polygon);
            return;
        case GraphicKind::Text:
            return;
    }
}

// A body item over the fills: outlines (an item filled with the outline colour filled too), texts.
void drawBodyItem(const RenderContext& ctx, Painter& p, const Graphic& g, const BodyStyle& b) {
    const Theme& t = renderTheme(ctx);
    const double w = g.strokeWidth > 0 ? g.strokeWidth : 0.15;
    // Stroked in `c`; filled with it too when the item is filled with the outline colour.
    const auto outline = [&p, &g, w](const Color& c) {
        if (g.fillOutline && !g.fillBackground) p.setFill(c);
        else p.noFill();
        p.setStroke(c, w);
    };
    switch (g.kind) {
        case GraphicKind::Circle:
            if (g.points.empty()) return;  // no centre
            outline(b.outline);
            p.circle(g.points[0], g.radius);
            return;
        case GraphicKind::Polygon:
            outline(b.outline);
            p.polyline(g.points, true);
            return;
        case GraphicKind::Polyline:
            // An open line stays open when filled: the fill closes it, no stroke does.
            outline(b.power ? t.power.withAlpha(b.dimAlpha) : b.outline);
            p.polyline(g.points, false);
            return;
        case GraphicKind::Text: {
            if (g.points.empty()) return;  // no anchor
            if (g.hidden && !renderSettings(ctx).show_hidden_pins) return;
            const Color c = b.selected ? t.selection : t.symbolText.withAlpha(b.dimAlpha);
            const double size = (g.textSize > 0 ? g.textSize : 1.27) * renderSettings(ctx).font_scale;
            drawText(p, g.text, g.points[0], size, g.angle, g.hjust, vAlignOfJustify(g.vjust), g.bold, c,
                     g.lineSpacing);
            return;
        }
    }
}

// A pin name or number is drawn unless it is empty or the placeholder "~".
bool shownPinText(const std::string& s) { return !s.empty() && s != "~"; }

void drawPin(const RenderContext& ctx, Painter& p, const Pin& pin, bool lit, double dimAlpha) {
    const Theme& t = renderTheme(ctx);
    const Settings& st = renderSettings(ctx);
    const Point outer{pin.x, pin.y}, inner{pin.x2, pin.y2};
    const bool dashed = pin.noConnect && pin.net < 0;
    if (lit) {
        // The glow keeps whatever dash state an earlier item left.
        p.setStroke(t.highlight.withAlpha(0.4), 0.08 * st.glow + 0.28);
        p.line(outer, inner);
        p.setStroke(t.highlight, 0.28);
        p.setDashed(dashed);
        p.line(outer, inner);
        p.setFill(t.highlight);
        p.noStroke();
        p.circle(outer, 0.35);
    } else {
        p.setStroke(t.pin.withAlpha(dimAlpha), 0.12);
        p.setDashed(dashed);
        p.line(outer, inner);
    }
    if (st.show_pin_numbers && pin.numberShown && shownPinText(pin.number)) {
        const Point mid{(pin.x + pin.x2) / 2, (pin.y + pin.y2) / 2};
        const int vAlign = lit && st.number_highlighted_pins ? 1 : -1;
        p.text(pin.number, mid, 0.8 * st.font_scale, 0, 0, vAlign, false,
               lit ? t.highlight : t.pinNumber.withAlpha(dimAlpha));
    }
    const std::string& name = pin.drawnName.empty() ? pin.name : pin.drawnName;
    if (st.show_pin_names && pin.nameShown && shownPinText(name)) {
        // The name starts at the body end and runs into the body, away from the connection point:
        // a pin pointing left (d = 180) reads rightwards from its body end.
        const double d = std::atan2(pin.y - pin.y2, pin.x - pin.x2) * 180 / kPi;
        p.text(name, inner, 0.9 * st.font_scale, 0, std::fabs(d) >= 90 ? -1 : 1, 0, false,
               lit ? t.highlight : t.pinName.withAlpha(dimAlpha));
    }
}

}  // namespace

void drawComponents(const RenderContext& ctx, Painter& p, const Schematic& s, int sheet,
                    const HighlightState* hl) {
    for (size_t i = 0; i < s.components.size(); ++i) {
        const Component& c = s.components[i];
        if (c.sheet != sheet) continue;
        const int index = static_cast<int>(i);
        bool selected = false, dim = false;
        if (hl) {
            selected = hl->components.count(index) > 0;
            dim = hl->dim && !hl->nets.empty() && !selected && !touchesHighlight(c, index, *hl);
        }
        drawComponent(ctx, p, s, index, dim, selected, hl);
    }
}

void drawComponent(const RenderContext& ctx, Painter& p, const Schematic& s, int index, bool dim,
                   bool selected, const HighlightState* hl) {
    const Component* found = componentAt(s, index);
    if (!found) return;
    const Component& c = *found;
    const Theme& t = renderTheme(ctx);
    const Settings& st = renderSettings(ctx);
    const double dimAlpha = dim ? 0.25 : 1.0;

    const BodyStyle body{selected ? t.selection : t.bodyOutline.withAlpha(dimAlpha), dimAlpha, selected,
                         c.powerSymbol};
    // Every background fill first, then the outlines and texts over them: a fill listed after
    // an item of the symbol never hides it.
    for (std::size_t i = 0; i < c.graphics.size(); ++i)
        if (c.graphics.fillsBackground(i)) drawBodyFill(p, c.graphics[i], body, t);
    for (const Graphic& g : c.graphics) drawBodyItem(ctx, p, g, body);

    for (size_t k = 0; k < c.pins.size(); ++k) {
        const Pin& pin = c.pins[k];
        if (pin.hidden && !st.show_hidden_pins) continue;
        const bool lit = hl && (selected || hl->hasPin(index, static_cast<int>(k)) ||
                                isHighlighted(ctx, hl, pin.net));
        drawPin(ctx, p, pin, lit, dimAlpha);
    }

    for (size_t f = 0; f < c.fields.size(); ++f) {
        const Graphic& g = c.fields[f];
        if (g.hidden || g.points.empty()) continue;
        Color colour = f == 0 ? t.reference : t.fieldText;
        if (dim) colour.a = 0.25;
        if (selected) colour = t.selection;
        const double size = (g.textSize > 0 ? g.textSize : 1.27) * st.font_scale;
        drawText(p, g.text, g.points[0], size, g.angle, g.hjust, vAlignOfJustify(g.vjust), g.bold, colour,
                 g.lineSpacing);
    }

    if (selected) {
        p.noFill();
        p.setStroke(t.selection, 0.25);
        p.setDashed(true);
        p.rect({c.bounds.minX, c.bounds.minY}, {c.bounds.maxX, c.bounds.maxY});
        p.setDashed(false);
    }
}

}  // namespace vq
