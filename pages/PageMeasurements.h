#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The values of the Temperature and Power pages as one list: every field with the label
// and section the page shows it under, the rule that makes its number from the block and
// the way the page prints it. The pages are printed from this list and the telemetry
// history takes its columns from it, so a page and a history row cannot disagree.

// How a field's number is made from the block's bytes (unsigned), in double precision and
// in the order written here.
struct FieldRule {
    enum class Kind {
        Scaled,        // byte * scale - offset
        FromTop,       // offset - byte * scale
        BatteryOffset, // b * 0.04 + 17.76, where b is the byte, or the byte + 256 below 64
        ArrayOffset,   // b * 0.1 - 5.6, where b is the byte, or the byte + 256 below 128
        Raw,           // the byte itself
        Bit,           // 1 when the byte has a bit of the mask, else 0
        TwoBits        // Bit of (byte, mask) + 2 * Bit of (secondByte, secondMask)
    };
    Kind kind = Kind::Raw;
    int byte = 0;
    double scale = 0.0;
    double offset = 0.0;
    uint8_t mask = 0;
    int secondByte = 0;
    uint8_t secondMask = 0;
};

// How the page prints a field.
enum class FieldStyle {
    LeftReading, // "label: " then the number left-aligned in 7 columns, 2 decimals
    Reading,     // "label:" then the number right-aligned in 7 columns, 2 decimals, then the unit
    Count,       // "label:[" then the number in 3 digits with leading zeros, "]"
    HexCount,    // "label:[#" then the number in 2 hexadecimal digits, "]"
    State        // "label:" then the 10-character text the number picks
};

struct MeasuredField {
    int section = 0; // index into the page's sections
    const char* label = "";
    FieldStyle style = FieldStyle::Count;
    FieldRule rule;
    const char* unit = "";                   // printed by Reading; for the others only a hint
    const char* const* stateTexts = nullptr; // State: the texts, by the rule's number
    const char* after = "";                  // spaces to the next field, or the line's end

    // Decimals the page shows: 2 for readings, 0 for counts and states.
    int Decimals() const;
};

struct MeasuredSection {
    const char* name;    // "Heat Pipes", as a person would write the heading
    const char* heading; // the heading line as the page prints it, line ends included
};

struct MeasuredPage {
    const char* name; // "Temperature", "Power": the page's tab without its key
    const char* goodBanner;
    const char* badBanner;
    const MeasuredSection* sections;
    int sectionCount;
    const MeasuredField* fields; // in page order, grouped by section
    int fieldCount;

    const MeasuredSection& SectionOf(const MeasuredField& field) const { return sections[field.section]; }
};

const MeasuredPage& TemperatureMeasurements();
const MeasuredPage& PowerMeasurements();

// Every field of both pages under a name of its own: the label the page shows it under,
// with its section before it (and a space) where the label appears in more than one
// section, as "Modules SEU" and "Currents SEU".
struct MeasurementColumn {
    const MeasuredPage* page;
    const MeasuredField* field;
    std::string name;
};
const std::vector<MeasurementColumn>& MeasurementColumns();

// The field's number from 512 block bytes.
double FieldValue(const MeasuredField& field, const uint8_t* block);

// The number as the page shows it, without padding, brackets or unit: "-3.80", "7";
// a hexadecimal count and a state as their number in decimal.
std::string FieldNumberText(const MeasuredField& field, const uint8_t* block);

// The field as the page prints it, from its label up to the next field.
void AppendFieldText(std::string& page, const MeasuredField& field, const uint8_t* block);

// The whole page: its banner (by the good flag), then each section's heading and fields.
void FormatMeasuredPage(std::string& page, const MeasuredPage& layout, const uint8_t* block, bool good);
