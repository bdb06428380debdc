#include "kicad_symbol_text.h"

#include "text_layout.h"

#include <algorithm>
#include <cmath>

namespace vq {

namespace {

// Quarter turns (0..3) of an angle in degrees, to the nearest one.
int quarterTurns(double degrees) {
    return static_cast<int>(std::lround(normalizedAngle(degrees) / 90)) % 4;
}

// A symbol's matrix turns it a quarter (90 or 270 degrees) when it swaps the axes.
bool turnsAQuarter(const SymbolMatrix& m) { return m.b != 0; }

}  // namespace

void orientSymbolText(const SymbolMatrix& m, Graphic& text) {
    // Along the text and across it, from the top of its glyphs to their foot, in the symbol's
    // frame with y pointing down (KiCad's), turned counter-clockwise on screen by the text's
    // quarter turns.
    static const Point kAlong[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    static const Point kAcross[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    const int q = quarterTurns(text.angle);
    // The matrix maps symbol coordinates with y up; a frame with y down is its second column
    // negated.
    auto toSheet = [&m](const Point& p) { return Point{m.a * p.x - m.b * p.y, m.c * p.x - m.d * p.y}; };
    const Point along = toSheet(kAlong[q]);
    const Point across = toSheet(kAcross[q]);
    // Drawn across, the text reads along +x with its foot towards +y; drawn upward, it reads
    // along -y with its foot towards +x.
    const bool upward = std::fabs(along.y) > std::fabs(along.x);
    const double alongSign = upward ? -along.y : along.x;
    const double acrossSign = upward ? across.x : across.y;
    text.angle = upward ? 90 : 0;
    if (alongSign < 0) text.hjust = -text.hjust;
    if (acrossSign < 0) text.vjust = -text.vjust;
}

void anchorTextBoxText(const SymbolMatrix& m, Graphic& text) {
    if (text.points.size() != 2) return;
    const Point& a = text.points[0];
    const Point& b = text.points[1];
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    const bool upward = (quarterTurns(text.angle) % 2 == 1) != turnsAQuarter(m);
    // Left-justified text starts at the area's left edge, or at its foot when it reads upward;
    // top-justified text hangs from the top edge, or from the left edge when it reads upward.
    auto pick = [](int justify, double low, double high) {
        return justify < 0 ? low : (justify > 0 ? high : (low + high) / 2);
    };
    Point at;
    if (upward) {
        at = {pick(text.vjust, left, right), pick(text.hjust, bottom, top)};
    } else {
        at = {pick(text.hjust, left, right), pick(text.vjust, top, bottom)};
    }
    text.points = {at};
    text.angle = upward ? 90 : 0;
}

std::string unitLetters(int unit) {
    std::string letters;
    while (unit > 0) {
        const int u = (unit - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + u));
        unit = (unit - u) / 26;
    }
    return letters;
}

}  // namespace vq
