#include "theme.h"

#include "string_util.h"

#include <map>

namespace vq {

namespace {

Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }

Theme darkTheme() {
    Theme t;
    t.background = rgb(0.047, 0.055, 0.067);
    t.grid = rgb(0.16, 0.18, 0.21);
    t.graphic = rgb(0.35, 0.38, 0.42);
    t.wire = rgb(0, 0.75, 0.35);
    t.bus = rgb(0.25, 0.45, 0.95);
    t.junction = rgb(0, 0.85, 0.4);
    t.noConnect = rgb(0.85, 0.25, 0.25);
    t.bodyOutline = rgb(0.65, 0.72, 0.95);
    t.bodyFill = rgb(0.1, 0.12, 0.16);
    t.filledShape = rgb(0.85, 0.65, 0.15, 0.25);
    t.pin = rgb(0.65, 0.72, 0.95);
    t.pinName = rgb(0.95, 0.85, 0.4);
    t.pinNumber = rgb(0.5, 0.85, 0.95);
    t.reference = rgb(0.45, 0.85, 0.95);
    t.fieldText = rgb(0.95, 0.75, 0.35);
    t.symbolText = rgb(0.6, 0.65, 0.7);
    t.localLabel = rgb(0.3, 0.9, 0.5);
    t.sheetSymbol = rgb(0.95, 0.5, 0.9);
    t.sheetText = rgb(0.75, 0.78, 0.82);
    t.globalLabel = rgb(0.95, 0.45, 0.45);
    t.hierLabel = rgb(0.95, 0.5, 0.9);
    t.sheetPin = rgb(0.6, 0.45, 0.95);
    t.power = rgb(0.95, 0.35, 0.35);
    t.selection = rgb(0.3, 0.7, 1);
    t.highlight = rgb(1, 0.8, 0);
    t.hover = rgb(1, 0.55, 0);
    return t;
}

// "light" differs from "dark" in the roles set here.
Theme lightTheme() {
    Theme t = darkTheme();
    t.background = rgb(1, 1, 1);
    t.grid = rgb(0.88, 0.89, 0.91);
    t.graphic = rgb(0.3, 0.3, 0.3);
    t.wire = rgb(0, 0.45, 0.15);
    t.bus = rgb(0.1, 0.25, 0.75);
    t.junction = rgb(0, 0.5, 0.2);
    t.bodyOutline = rgb(0.1, 0.1, 0.4);
    t.bodyFill = rgb(1, 0.98, 0.88);
    t.filledShape = rgb(0.95, 0.75, 0.2, 0.3);
    t.pin = rgb(0.1, 0.1, 0.4);
    t.pinName = rgb(0.5, 0.35, 0);
    t.pinNumber = rgb(0, 0.35, 0.55);
    t.reference = rgb(0, 0.3, 0.55);
    t.fieldText = rgb(0.5, 0.3, 0);
    t.symbolText = rgb(0.35, 0.35, 0.35);
    t.sheetText = rgb(0.15, 0.15, 0.15);
    return t;
}

// "paper" is "light" on a warm background with darker ink.
Theme paperTheme() {
    Theme t = lightTheme();
    t.background = rgb(0.98, 0.96, 0.9);
    t.grid = rgb(0.88, 0.85, 0.75);
    t.wire = rgb(0.15, 0.1, 0.05);
    t.bodyOutline = rgb(0.1, 0.07, 0.03);
    t.bodyFill = rgb(0.98, 0.96, 0.9);
    t.sheetText = rgb(0.1, 0.07, 0.03);
    return t;
}

Theme blueprintTheme() {
    Theme t;
    t.background = rgb(0.055, 0.14, 0.33);
    t.grid = rgb(0.16, 0.26, 0.48);
    t.graphic = rgb(0.75, 0.82, 0.95);
    t.wire = rgb(0.95, 0.95, 0.9);
    t.bus = rgb(1, 0.85, 0.3);
    t.junction = rgb(1, 1, 1);
    t.noConnect = rgb(1, 0.5, 0.5);
    t.bodyOutline = rgb(0.95, 0.95, 1);
    t.bodyFill = rgb(0.09, 0.2, 0.42);
    t.filledShape = rgb(1, 0.85, 0.3, 0.15);
    t.pin = rgb(0.9, 0.93, 1);
    t.pinName = rgb(1, 0.9, 0.6);
    t.pinNumber = rgb(0.7, 0.95, 1);
    t.reference = rgb(0.8, 0.95, 1);
    t.fieldText = rgb(1, 0.85, 0.5);
    t.symbolText = rgb(0.7, 0.8, 0.9);
    t.localLabel = rgb(0.6, 1, 0.7);
    t.sheetSymbol = rgb(1, 0.75, 1);
    t.sheetText = rgb(0.9, 0.93, 1);
    t.globalLabel = rgb(1, 0.6, 0.6);
    t.hierLabel = rgb(1, 0.75, 1);
    t.sheetPin = rgb(0.8, 0.7, 1);
    t.power = rgb(1, 0.55, 0.55);
    t.selection = rgb(1, 1, 0.3);
    t.highlight = rgb(1, 0.75, 0);
    t.hover = rgb(1, 0.5, 0);
    return t;
}

}  // namespace

const Theme& themeByName(const std::string& name) {
    static const std::map<std::string, Theme> themes = {
        {"dark", darkTheme()},
        {"light", lightTheme()},
        {"blueprint", blueprintTheme()},
        {"paper", paperTheme()},
    };
    auto it = themes.find(toLower(name));
    return it != themes.end() ? it->second : themes.at("dark");
}

}  // namespace vq
