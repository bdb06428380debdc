#include "svg.h"

#include "render.h"
#include "sheet_view.h"
#include "string_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>

namespace vq {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at s[i] encoding a character XML allows, or 0.
size_t xmlCharLength(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    size_t len;
    unsigned long cp, min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (cp < min || cp > 0x10FFFF || surrogate || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return len;
}

// `s` as XML character data: & < > escaped, everything XML cannot hold as U+FFFD.
std::string xmlText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t len = xmlCharLength(s, i);
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        const char c = s[i];
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out.append(s, i, len);
        i += len;
    }
    return out;
}

std::string printf1(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

std::string svgColor(const Color& c) {
    auto channel = [](double v) { return static_cast<int>(255 * std::clamp(v, 0.0, 1.0) + 0.5); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return buf;
}

SvgPainter::SvgPainter(double scale_, double originX_, double originY_)
    : scale(scale_), originX(originX_), originY(originY_) {
    body.imbue(std::locale::classic());
}

void SvgPainter::setStroke(const Color& c, double width) {
    strokeColor = c;
    strokeWidth = width;
    hasStroke = true;
}

void SvgPainter::setFill(const Color& c) {
    fillColor = c;
    hasFill = true;
}

void SvgPainter::noFill() { hasFill = false; }
void SvgPainter::noStroke() { hasStroke = false; }
void SvgPainter::setDashed(bool on) { dashed = on; }

std::string SvgPainter::fillAttr() const {
    if (!hasFill) return "fill=\"none\"";
    return "fill=\"" + svgColor(fillColor) + "\" fill-opacity=\"" + printf1("%.3f", fillColor.a) + "\"";
}

std::string SvgPainter::strokeAttr() const {
    if (!hasStroke) return "stroke=\"none\"";
    const double w = strokeWidth * scale;
    return "stroke=\"" + svgColor(strokeColor) + "\" stroke-opacity=\"" + printf1("%.3f", strokeColor.a) +
           "\" stroke-width=\"" + printf1("%.4f", w > 0.05 ? w : 0.05) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"" + (dashed ? " stroke-dasharray=\"4,3\"" : "");
}

void SvgPainter::line(const Point& a, const Point& b) {
    body << "<line x1=\"" << X(a.x) << "\" y1=\"" << Y(a.y) << "\" x2=\"" << X(b.x) << "\" y2=\"" << Y(b.y)
         << "\" " << strokeAttr() << "/>\n";
}

void SvgPainter::polyline(const std::vector<Point>& pts, bool closed) {
    if (pts.size() < 2) return;
    body << (closed ? "<polygon points=\"" : "<polyline points=\"");
    for (const Point& pt : pts) body << X(pt.x) << "," << Y(pt.y) << " ";
    body << "\" " << strokeAttr() << " " << fillAttr() << "/>\n";
}

void SvgPainter::circle(const Point& centre, double radius) {
    body << "<circle cx=\"" << X(centre.x) << "\" cy=\"" << Y(centre.y) << "\" r=\"" << radius * scale << "\" "
         << strokeAttr() << " " << fillAttr() << "/>\n";
}

void SvgPainter::rect(const Point& a, const Point& b) {
    body << "<rect x=\"" << std::min(X(a.x), X(b.x)) << "\" y=\"" << std::min(Y(a.y), Y(b.y))
         << "\" width=\"" << std::fabs(X(b.x) - X(a.x)) << "\" height=\"" << std::fabs(Y(b.y) - Y(a.y))
         << "\" " << strokeAttr() << " " << fillAttr() << "/>\n";
}

void SvgPainter::text(const std::string& s, const Point& at, double size, double angleDeg, int hAlign,
                      int vAlign, bool bold, const Color& colour) {
    if (s.empty()) return;
    const double x = X(at.x), y = Y(at.y);
    const double h = size * scale;
    const double dy = vAlign < 0 ? -0.25 * h : (vAlign == 0 ? 0.33 * h : 0.9 * h);
    const char* anchor = hAlign < 0 ? "start" : (hAlign == 0 ? "middle" : "end");
    body << "<text x=\"" << x << "\" y=\"" << y + dy << "\" font-size=\"" << h << "\" fill=\"" << svgColor(colour)
         << "\" fill-opacity=\"" << colour.a << "\" text-anchor=\"" << anchor << "\" font-family=\"monospace\"";
    if (bold) body << " font-weight=\"bold\"";
    if (angleDeg != 0) {
        body << " transform=\"rotate(" << formatNumber(-angleDeg, 2) << " " << formatNumber(x, 2) << " "
             << formatNumber(y, 2) << ")\"";
    }
    body << ">" << xmlText(s) << "</text>\n";
}

std::string exportSvg(const Schematic& s, int sheet, const Settings& settings, const HighlightState* hl,
                      int widthPx) {
    RenderContext ctx;
    ctx.settings = &settings;
    ctx.theme = &themeByName(settings.theme);
    const BBox b = sheetViewBounds(s, sheet);
    const double scale = widthPx / std::max(1.0, b.maxX - b.minX);
    const long long height = std::llround((b.maxY - b.minY) * scale);

    SvgPainter painter(scale, b.minX, b.minY);
    View view;
    view.sheet = sheet;
    renderSheet(ctx, painter, s, view, b, hl);

    const std::string w = std::to_string(widthPx), h = std::to_string(height);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " +
           w + " " + h + "\">\n" + painter.elements() + "</svg>\n";
}

}  // namespace vq
