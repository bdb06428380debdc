/*
 * Checks three classification helpers by tables: refPrefix, classifyComponent and pinTypeLabel.
 * Each row goes through the function and is compared with the expected text. The row's input is
 * streamed into the failure message, so a failing row names itself. The part helper fills only
 * reference, value and libId and leaves every other Component field at its default, which is why
 * the power-symbol test sets powerSymbol itself after building.
 */
#include "classify.h"

#include <gtest/gtest.h>

namespace {

// value and libId default to empty, so a row with only a reference tests classification by its
// prefix alone.
vq::Component part(const std::string& ref, const std::string& value = "",
                   const std::string& libId = "") {
    vq::Component c;
    c.reference = ref;
    c.value = value;
    c.libId = libId;
    return c;
}

TEST(Classify, RefPrefix) {
    struct Row { const char* ref; const char* prefix; };
    // The prefix is the leading run of characters before the first digit. "U1A" gives "U", not
    // "UA", and text that starts with a digit gives an empty prefix.
    const Row rows[] = {
        {"R12", "R"},
        {"#PWR01", "#PWR"},
        {"rv3", "rv"},      // case kept
        {"TP", "TP"},       // no digit: the whole text
        {"1R5", ""},        // leading digit
        {"", ""},
        {"U1A", "U"},       // stops at the first digit
    };
    for (const Row& r : rows) EXPECT_EQ(vq::refPrefix(r.ref), r.prefix) << r.ref;
}

TEST(Classify, KindByPrefixValueAndLibrary) {
    struct Row { const char* ref; const char* value; const char* libId; const char* kind; };
    // The rows fix how prefix, value and library id rank against each other. The same
    // "U4"/"LM7805" pair changes from "integrated circuit" to "voltage regulator" only when the
    // libId changes, so keep such pairs together when editing.
    const Row rows[] = {
        {"R", "", "", "resistor"},
        {"R12", "10k", "", "resistor"},
        {"r12", "10k", "", "component"},               // prefixes match in their exact case
        {"RN1", "", "", "resistor"},
        {"RV1", "", "", "resistor"},
        {"C3", "", "", "capacitor"},
        {"FB1", "", "", "inductor / ferrite"},
        {"LED1", "", "", "component"},                 // LED is no prefix of the table
        {"X1", "", "", "connector"},                   // X is a connector, not a crystal
        {"Y1", "", "", "crystal / oscillator"},
        {"D3", "LED_Red", "", "LED"},
        {"D4", "SMBJ5.0A", "Diode:SMBJ5.0A", "diode"},
        {"D5", "TVS 5V", "", "TVS diode"},
        {"D6", "1N4148", "LED:LED_Small", "LED"},      // the library id alone says LED
        {"D7", "TVS", "Device:LED", "LED"},            // LED is tested before TVS
        {"U1", "NE555", "Timer:NE555P", "integrated circuit"},
        {"U2", "AMS1117-3.3", "", "voltage regulator"},
        {"U3", "7805", "", "voltage regulator"},
        {"U4", "LM7805", "Device:U", "integrated circuit"},  // "78" not at the start
        {"U4", "LM7805", "Regulator_Linear:LM7805_TO220", "voltage regulator"},
        {"IC1", "TPS7A LDO", "", "voltage regulator"},
        {"Q1", "", "", "transistor"},
        {"SW1", "", "", "switch"},
        {"S2", "", "", "switch"},
        {"F1", "", "", "fuse"},
        {"TR1", "", "", "transformer"},
        {"K1", "", "", "relay"},
        {"TP1", "", "", "test point"},
        {"JP1", "", "", "jumper"},
        {"J1", "", "", "connector"},
        {"CN2", "", "", "connector"},
        {"BT1", "", "", "battery"},
        {"M1", "", "", "motor"},
        {"LS1", "", "", "speaker / buzzer"},
        {"SP1", "", "", "speaker / buzzer"},
        {"1R5", "", "", "component"},
        {"", "", "", "component"},
    };
    // Every row goes through part(), so fields outside the three columns keep their defaults.
    for (const Row& r : rows)
        EXPECT_EQ(vq::classifyComponent(part(r.ref, r.value, r.libId)), r.kind)
            << r.ref << " " << r.value << " " << r.libId;
}

TEST(Classify, PowerSymbolWinsOverEverything) {
    // The references include an empty one and an ordinary resistor's, so the flag must decide the
    // kind whatever the reference says.
    for (const char* ref : {"#PWR01", "GND", "", "R1"}) {
        vq::Component c = part(ref, "GND");
        c.powerSymbol = true;
        EXPECT_EQ(vq::classifyComponent(c), "power symbol") << ref;
    }
}

TEST(Classify, PinTypeLabels) {
    struct Row { const char* type; const char* label; };
    // Only the exact lower-case snake_case names map to labels. Any other text, the empty string
    // included, is expected back unchanged.
    const Row rows[] = {
        {"input", "Input"},
        {"output", "Output"},
        {"bidirectional", "Bidirectional"},
        {"tri_state", "Tri-state"},
        {"passive", "Passive"},
        {"free", "Free"},
        {"unspecified", "Unspecified"},
        {"power_in", "Power input"},
        {"power_out", "Power output"},
        {"open_collector", "Open collector"},
        {"open_emitter", "Open emitter"},
        {"no_connect", "No connect"},
        {"Power_In", "Power_In"},   // case-sensitive: unknown text comes back unchanged
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(vq::pinTypeLabel(r.type), r.label) << r.type;
}

}  // namespace
