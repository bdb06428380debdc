#include "power_names.h"

#include <gtest/gtest.h>

namespace {

struct PowerNameCase {
    const char* name;
    bool power;
};

const PowerNameCase kCases[] = {
    // empty and blank names are never rails
    {"", false},
    {"   \t", false},
    // the list of names, with case and blanks ignored
    {"gnd", true},
    {"  GND  ", true},
    {"Gnd", true},
    {"\tVCC\r\n", true},  // every kind of white space is trimmed
    {"earth", true},
    {"Chassis", true},
    {"v+", true},
    {"V-", true},
    {"pwr", true},
    {"VIN", true},
    {"VOUT", true},
    {"3.3V", true},
    // voltages: digits and points with exactly one v
    {"3V3", true},
    {"3v3", true},
    {"1.8V", true},
    {"0v", true},
    {"24V", true},
    {"v", true},
    {"3.3", false},    // no v
    {"12", false},
    {"3v3v", false},   // two v
    {"3,3v", false},   // comma is not a point
    {"3V3A", false},
    // a leading sign alone is enough
    {"+", true},
    {"-", true},
    {"+BATT", true},
    {"-VE", true},
    {" +5V", true},    // trimmed before the sign test
    // prefix followed by '_' or '-'
    {"VCC_IO", true},
    {"vdd-core", true},
    {"GND_ISO", true},
    {"AVDD_1V2", true},
    {"vref-", true},
    // '_' + prefix at the end, with something before the underscore
    {"IO_VCC", true},
    {"SENSE_GND", true},
    {"_vcc", false},
    {"x_vbus", true},
    // prefix plus at most two characters ending in a digit
    {"VCC1", true},
    {"VDD12", true},
    {"VBAT2", true},
    {"GNDA1", true},
    {"vccx1", true},
    {"AVCC3", true},
    {"VCC123", false},
    {"VCCA", false},
    {"GNDA", false},
    {"XVCC", false},
    {"VCCIO1X", false},
    // automatic and foreign net names, signals
    {"Net-(R1-Pad1)", false},
    {"Net-floating-3", false},
    {"Bus-2", false},
    {"N$5", false},
    {"SDA", false},
    {"RESET", false},
    {"OUT", false},
};

TEST(PowerNames, Table) {
    for (const PowerNameCase& c : kCases)
        EXPECT_EQ(vq::looksLikePowerNet(c.name), c.power) << '"' << c.name << '"';
}

}  // namespace
