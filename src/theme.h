// Colours and the four named palettes every drawing takes its colours from.
//
// A Theme holds one colour per drawing role. themeByName never fails: an
// unknown name gives the "dark" palette. The palettes are built once, on the
// first call, and are only read afterwards, so any thread may call it; the
// references it returns stay valid until the process ends.
#pragma once

#include <string>

namespace vq {

/// Red, green, blue and alpha, each from 0 to 1; the default is opaque black.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    /// This colour with its alpha replaced by `alpha`.
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
};

/// One palette: a colour per drawing role, in this fixed order.
struct Theme {
    Color background;   ///< sheet background, the first fill of every drawing
    Color grid;
    Color graphic;      ///< free sheet drawings
    Color wire;
    Color bus;          ///< bus wires and bus entries
    Color junction;
    Color noConnect;
    Color bodyOutline;
    Color bodyFill;     ///< closed body shapes filled with the background
    Color filledShape;  ///< background-filled circles and drawings; each use gives its own alpha
    Color pin;
    Color pinName;
    Color pinNumber;
    Color reference;    ///< the first field of a symbol
    Color fieldText;    ///< the other fields
    Color symbolText;   ///< texts inside a symbol body
    Color localLabel;   ///< local labels and any kind not named below
    Color sheetSymbol;  ///< sheet boxes and their name and file
    Color sheetText;    ///< free texts of the sheet
    Color globalLabel;
    Color hierLabel;
    Color sheetPin;
    Color power;        ///< power labels and power symbol bodies
    Color selection;
    Color highlight;
    Color hover;
};

/// The palette named `name` ("dark", "light", "blueprint", "paper"), compared after lowering
/// ASCII letters and without trimming; any other name, the empty one included, gives "dark".
const Theme& themeByName(const std::string& name);

}  // namespace vq
