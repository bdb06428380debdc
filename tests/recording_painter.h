// A painter that records every drawing call together with the drawing state it
// was made in, for the renderer tests. State calls are recorded too, so tests
// can also check the order in which a layer sets things up.
#pragma once

#include "painter.h"

#include <string>
#include <vector>

namespace vqtest {

struct Call {
    std::string op;                ///< the operation's name: "line", "text", "setStroke", ...
    std::vector<vq::Point> pts;    ///< line: a, b; rect: a, b; circle: centre; text: anchor
    double size = 0;               ///< circle radius, text size, setStroke width
    std::string text;
    double angle = 0;
    int hAlign = 0;
    int vAlign = 0;
    bool bold = false;
    bool on = false;               ///< setDashed's argument
    vq::Color colour;              ///< the text colour, or the colour a state call sets
    // The state in force at a drawing call.
    bool stroke = false;
    vq::Color strokeColour;
    double strokeWidth = 0;
    bool fill = false;
    vq::Color fillColour;
    bool dashed = false;
};

class RecordingPainter : public vq::Painter {
public:
    std::vector<Call> calls;

    void setStroke(const vq::Color& c, double width) override {
        stroke_ = true;
        strokeColour_ = c;
        strokeWidth_ = width;
        Call k = state("setStroke");
        k.colour = c;
        k.size = width;
        calls.push_back(k);
    }
    void setFill(const vq::Color& c) override {
        fill_ = true;
        fillColour_ = c;
        Call k = state("setFill");
        k.colour = c;
        calls.push_back(k);
    }
    void noFill() override {
        fill_ = false;
        calls.push_back(state("noFill"));
    }
    void noStroke() override {
        stroke_ = false;
        calls.push_back(state("noStroke"));
    }
    void line(const vq::Point& a, const vq::Point& b) override {
        Call k = state("line");
        k.pts = {a, b};
        calls.push_back(k);
    }
    void polyline(const std::vector<vq::Point>& pts, bool closed) override {
        Call k = state(closed ? "polygon" : "polyline");
        k.pts = pts;
        calls.push_back(k);
    }
    void circle(const vq::Point& c, double r) override {
        Call k = state("circle");
        k.pts = {c};
        k.size = r;
        calls.push_back(k);
    }
    void rect(const vq::Point& a, const vq::Point& b) override {
        Call k = state("rect");
        k.pts = {a, b};
        calls.push_back(k);
    }
    void text(const std::string& s, const vq::Point& at, double size, double angle, int h, int v, bool bold,
              const vq::Color& colour) override {
        Call k = state("text");
        k.text = s;
        k.pts = {at};
        k.size = size;
        k.angle = angle;
        k.hAlign = h;
        k.vAlign = v;
        k.bold = bold;
        k.colour = colour;
        calls.push_back(k);
    }
    void setDashed(bool on) override {
        dashed_ = on;
        Call k = state("setDashed");
        k.on = on;
        calls.push_back(k);
    }

    /// The recorded calls of one operation, in order.
    std::vector<Call> only(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    /// The text calls drawing exactly `s`.
    std::vector<Call> texts(const std::string& s) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == "text" && c.text == s) out.push_back(c);
        return out;
    }

private:
    Call state(const char* op) const {
        Call k;
        k.op = op;
        k.stroke = stroke_;
        k.strokeColour = strokeColour_;
        k.strokeWidth = strokeWidth_;
        k.fill = fill_;
        k.fillColour = fillColour_;
        k.dashed = dashed_;
        return k;
    }

    bool stroke_ = false;
    vq::Color strokeColour_;
    double strokeWidth_ = 0.15;
    bool fill_ = false;
    vq::Color fillColour_;
    bool dashed_ = false;
};

}  // namespace vqtest
