#include "sample.h"

#include "kicad_reader.h"

namespace vq {

namespace {

// A 555 timer in astable mode blinking an LED, on one A4 sheet. The title holds an em dash,
// written as its UTF-8 bytes so the source stays ASCII.
const char kSampleText[] =
    R"kicad((kicad_sch (version 20230121) (generator "velloquin")

  (uuid 00000000-0000-0000-0000-000000000001)

  (paper "A4")

  (title_block
    (title "555 LED Blinker )kicad"
    "\xE2\x80\x94"
    R"kicad( Velloquin Demo")
    (date "2026-11-04")
    (rev "A")
    (company "Velloquin Studio")
    (comment 1 "Built-in sample schematic")
  )

  (lib_symbols
    (symbol "Device:R" (in_bom yes) (on_board yes)
      (property "Reference" "R" (at 2.032 0 90) (effects (font (size 1.27 1.27))))
      (property "Value" "R" (at 0 0 90) (effects (font (size 1.27 1.27))))
      (symbol "R_0_1"
        (rectangle (start -1.016 -2.54) (end 1.016 2.54) (stroke (width 0.254) (type default)) (fill (type none)))
      )
      (symbol "R_1_1"
        (pin passive line (at 0 3.81 270) (length 1.27) (name "~") (number "1"))
        (pin passive line (at 0 -3.81 90) (length 1.27) (name "~") (number "2"))
      )
    )
    (symbol "Device:C" (in_bom yes) (on_board yes)
      (property "Reference" "C" (at 0.635 2.54 0) (effects (font (size 1.27 1.27)) (justify left)))
      (property "Value" "C" (at 0.635 -2.54 0) (effects (font (size 1.27 1.27)) (justify left)))
      (symbol "C_0_1"
        (polyline (pts (xy -2.032 -0.635) (xy 2.032 -0.635)) (stroke (width 0.508) (type default)) (fill (type none)))
        (polyline (pts (xy -2.032 0.635) (xy 2.032 0.635)) (stroke (width 0.508) (type default)) (fill (type none)))
      )
      (symbol "C_1_1"
        (pin passive line (at 0 2.54 270) (length 1.905) (name "~") (number "1"))
        (pin passive line (at 0 -2.54 90) (length 1.905) (name "~") (number "2"))
      )
    )
    (symbol "Device:LED" (in_bom yes) (on_board yes)
      (property "Reference" "D" (at 0 2.54 0) (effects (font (size 1.27 1.27))))
      (property "Value" "LED" (at 0 -2.54 0) (effects (font (size 1.27 1.27))))
      (symbol "LED_0_1"
        (polyline (pts (xy -1.27 -1.27) (xy -1.27 1.27)) (stroke (width 0.254) (type default)) (fill (type none)))
        (polyline (pts (xy 1.27 -1.27) (xy 1.27 1.27) (xy -1.27 0) (xy 1.27 -1.27))
          (stroke (width 0.254) (type default)) (fill (type none)))
      )
      (symbol "LED_1_1"
        (pin passive line (at -3.81 0 0) (length 2.54) (name "K") (number "1"))
        (pin passive line (at 3.81 0 180) (length 2.54) (name "A") (number "2"))
      )
    )
    (symbol "Timer:NE555" (in_bom yes) (on_board yes)
      (property "Reference" "U" (at -7.62 8.89 0) (effects (font (size 1.27 1.27)) (justify left)))
      (property "Value" "NE555" (at 2.54 8.89 0) (effects (font (size 1.27 1.27)) (justify left)))
      (property "Datasheet" "https://www.ti.com/lit/ds/symlink/ne555.pdf" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
      (property "Description" "Single bipolar timer, astable/monostable" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
      (symbol "NE555_0_1"
        (rectangle (start -7.62 7.62) (end 7.62 -7.62) (stroke (width 0.254) (type default)) (fill (type background)))
      )
      (symbol "NE555_1_1"
        (pin input line (at -10.16 0 0) (length 2.54) (name "GND") (number "1"))
        (pin input line (at -10.16 2.54 0) (length 2.54) (name "TRIG") (number "2"))
        (pin output line (at 10.16 0 180) (length 2.54) (name "OUT") (number "3"))
        (pin input line (at -10.16 5.08 0) (length 2.54) (name "RESET") (number "4"))
        (pin input line (at 10.16 -5.08 180) (length 2.54) (name "CTRL") (number "5"))
        (pin input line (at -10.16 -2.54 0) (length 2.54) (name "THRES") (number "6"))
        (pin input line (at -10.16 -5.08 0) (length 2.54) (name "DIS") (number "7"))
        (pin power_in line (at 10.16 5.08 180) (length 2.54) (name "VCC") (number "8"))
      )
    )
    (symbol "power:GND" (power) (in_bom yes) (on_board yes)
      (property "Reference" "#PWR" (at 0 -6.35 0) (effects (font (size 1.27 1.27)) hide))
      (property "Value" "GND" (at 0 -3.81 0) (effects (font (size 1.27 1.27))))
      (symbol "GND_0_1"
        (polyline (pts (xy 0 0) (xy 0 -1.27) (xy 1.27 -1.27) (xy 0 -2.54) (xy -1.27 -1.27) (xy 0 -1.27)) (stroke (width 0) (type default)) (fill (type none)))
      )
      (symbol "GND_1_1"
        (pin power_in line (at 0 0 270) (length 0)
          (name "GND" (effects (font (size 1.27 1.27)) hide)) (number "1" (effects (font (size 1.27 1.27)) hide)))
      )
    )
    (symbol "power:VCC" (power) (in_bom yes) (on_board yes)
      (property "Reference" "#PWR" (at 0 -3.81 0) (effects (font (size 1.27 1.27)) hide))
      (property "Value" "VCC" (at 0 3.556 0) (effects (font (size 1.27 1.27))))
      (symbol "VCC_0_1"
        (circle (center 0 1.905) (radius 0.635) (stroke (width 0) (type default)) (fill (type none)))
      )
      (symbol "VCC_1_1"
        (pin power_in line (at 0 0 90) (length 1.27)
          (name "VCC" (effects (font (size 1.27 1.27)) hide)) (number "1" (effects (font (size 1.27 1.27)) hide)))
      )
    )
  )

  (junction (at 100 50) (diameter 0) (color 0 0 0 0))
  (junction (at 80 50) (diameter 0) (color 0 0 0 0))
  (junction (at 80 70) (diameter 0) (color 0 0 0 0))
  (junction (at 70 70) (diameter 0) (color 0 0 0 0))
  (junction (at 70 90) (diameter 0) (color 0 0 0 0))
  (junction (at 140 80) (diameter 0) (color 0 0 0 0))
  (junction (at 100 106) (diameter 0) (color 0 0 0 0))

  (wire (pts (xy 70 56.19) (xy 70 50) (xy 80 50) (xy 100 50))
    (stroke (width 0) (type default)))
  (wire (pts (xy 100 50) (xy 150 50) (xy 150 56.19))
    (stroke (width 0) (type default)))
  (wire (pts (xy 100 50) (xy 100 62) (xy 115 62) (xy 115 74.92) (xy 110.16 74.92))
    (stroke (width 0) (type default)))
  (wire (pts (xy 70 63.81) (xy 70 70) (xy 70 76.19))
    (stroke (width 0) (type default)))
  (wire (pts (xy 70 70) (xy 89.84 70) (xy 89.84 74.92))
    (stroke (width 0) (type default)))
  (wire (pts (xy 89.84 74.92) (xy 89.84 77.46) (xy 89.84 80))
    (stroke (width 0) (type default)))
  (wire (pts (xy 80 50) (xy 80 70))
    (stroke (width 0) (type default)))
  (wire (pts (xy 89.84 82.54) (xy 89.84 85.08) (xy 89.84 90) (xy 70 90))
    (stroke (width 0) (type default)))
  (wire (pts (xy 70 83.81) (xy 70 90) (xy 70 97.46))
    (stroke (width 0) (type default)))
  (wire (pts (xy 110.16 85.08) (xy 130 85.08) (xy 130 92.46))
    (stroke (width 0) (type default)))
  (wire (pts (xy 110.16 80) (xy 146.19 80))
    (stroke (width 0) (type default)))
  (wire (pts (xy 150 63.81) (xy 150 70) (xy 140 70) (xy 140 80))
    (stroke (width 0) (type default)))
  (wire (pts (xy 70 102.54) (xy 70 106) (xy 100 106))
    (stroke (width 0) (type default)))
  (wire (pts (xy 100 106) (xy 100 110))
    (stroke (width 0) (type default)))
  (wire (pts (xy 100 106) (xy 130 106) (xy 130 97.54))
    (stroke (width 0) (type default)))
  (wire (pts (xy 130 97.54) (xy 160 97.54) (xy 160 80) (xy 153.81 80))
    (stroke (width 0) (type default)))

  (text "R1+R2 set the astable period: T = 0.693*(R1+2*R2)*C1" (at 55 115 0)
    (effects (font (size 1.524 1.524)) (justify left bottom))
    (uuid 00000000-0000-0000-0000-000000000301)
  )

  (symbol (lib_id "Timer:NE555") (at 100 80 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000010)
    (property "Reference" "U1" (at 102.54 70.49 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "NE555" (at 102.54 89.51 0) (effects (font (size 1.27 1.27)) (justify left)))
  )
  (symbol (lib_id "Device:R") (at 70 60 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000011)
    (property "Reference" "R1" (at 72.54 58.73 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "10k" (at 72.54 61.27 0) (effects (font (size 1.27 1.27)) (justify left)))
  )
  (symbol (lib_id "Device:R") (at 70 80 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000012)
    (property "Reference" "R2" (at 72.54 78.73 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "4.7k" (at 72.54 81.27 0) (effects (font (size 1.27 1.27)) (justify left)))
  )
  (symbol (lib_id "Device:C") (at 70 100 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000013)
    (property "Reference" "C1" (at 72.54 98.73 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "10uF" (at 72.54 101.27 0) (effects (font (size 1.27 1.27)) (justify left)))
  )
  (symbol (lib_id "Device:C") (at 130 95 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000014)
    (property "Reference" "C2" (at 132.54 93.73 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "0.01uF" (at 132.54 96.27 0) (effects (font (size 1.27 1.27)) (justify left)))
  )
  (symbol (lib_id "Device:R") (at 150 60 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000015)
    (property "Reference" "R3" (at 152.54 58.73 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "330" (at 152.54 61.27 0) (effects (font (size 1.27 1.27)) (justify left)))
  )
  (symbol (lib_id "Device:LED") (at 150 80 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000016)
    (property "Reference" "D1" (at 150 75.565 0) (effects (font (size 1.27 1.27))))
    (property "Value" "LED" (at 150 84.455 0) (effects (font (size 1.27 1.27))))
  )
  (symbol (lib_id "power:GND") (at 100 110 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000017)
    (property "Reference" "#PWR01" (at 100 116.35 0) (effects (font (size 1.27 1.27)) hide))
    (property "Value" "GND" (at 100 113.81 0) (effects (font (size 1.27 1.27))))
  )
  (symbol (lib_id "power:VCC") (at 100 50 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000018)
    (property "Reference" "#PWR02" (at 100 53.81 0) (effects (font (size 1.27 1.27)) hide))
    (property "Value" "VCC" (at 100 46.19 0) (effects (font (size 1.27 1.27))))
  )
  (symbol (lib_id "power:VCC") (at 150 50 0) (unit 1)
    (in_bom yes) (on_board yes) (dnp no)
    (uuid 00000000-0000-0000-0000-000000000019)
    (property "Reference" "#PWR03" (at 150 53.81 0) (effects (font (size 1.27 1.27)) hide))
    (property "Value" "VCC" (at 150 46.19 0) (effects (font (size 1.27 1.27))))
  )
)
)kicad";

}  // namespace

const char* sampleSchematicText() { return kSampleText; }

std::shared_ptr<Schematic> loadBuiltInSample() {
    std::shared_ptr<Schematic> sch =
        loadKicadTextWithoutFile(kSampleText, "<built-in sample>/555_blinker.kicad_sch", nullptr);
    if (sch) sch->path = "<built-in sample>";
    return sch;
}

}  // namespace vq
