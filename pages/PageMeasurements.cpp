/*
 * Describes the temperature and power pages as tables of fields. Each field names a byte, a rule
 * that turns it into a number, and a style that prints it. FormatMeasuredPage renders either table
 * with one loop: it writes a section heading whenever the section changes, then each field through
 * AppendFieldText, which takes its number from FieldValue. MeasurementColumns builds a named
 * column for every field of both pages once, and later calls reuse it. Small constexpr helpers
 * fill the FieldRule and MeasuredField entries, so the tables are fixed at compile time.
 */
#include "PageMeasurements.h"

#include "PageFormatter.h"

#include <iterator>
#include <map>
#include <set>

namespace {

// ---- building the lists ----

constexpr FieldRule Scaled(int byte, double scale, double offset)
{
    FieldRule rule;
    // The value is b * scale - offset, so the offset is given as a positive number and then
    // subtracted. Main Bat with b = 100 reads 15.48 - 1.484 = 14.00 V.
    rule.kind = FieldRule::Kind::Scaled;
    rule.byte = byte;
    rule.scale = scale;
    rule.offset = offset;
    return rule;
}

constexpr FieldRule ByKind(FieldRule::Kind kind, int byte)
{
    // For kinds whose formula is fixed inside FieldValue, the scale and offset keep their
    // defaults.
    FieldRule rule;
    rule.kind = kind;
    rule.byte = byte;
    return rule;
}

constexpr FieldRule Bits(int byte, uint8_t mask, int secondByte = 0, uint8_t secondMask = 0)
{
    FieldRule rule;
    // A zero second mask selects Bit. A two-bit rule therefore needs a nonzero second mask to
    // index four texts.
    rule.kind = secondMask == 0 ? FieldRule::Kind::Bit : FieldRule::Kind::TwoBits;
    rule.byte = byte;
    rule.mask = mask;
    rule.secondByte = secondByte;
    rule.secondMask = secondMask;
    return rule;
}

constexpr MeasuredField Field(int section, const char* label, FieldStyle style, FieldRule rule, const char* unit,
                              const char* after, const char* const* stateTexts = nullptr)
{
    MeasuredField field;
    field.section = section;
    field.label = label;
    field.style = style;
    field.rule = rule;
    field.unit = unit;
    field.after = after;
    // Stays null except for State fields, which are the only ones that read it.
    field.stateTexts = stateTexts;
    return field;
}

// ---- the temperature page: 45 readings on the common curve, two X-band ones on their own ----

constexpr const char* kDegrees = "\xC2\xB0"
                                 "C";

// The values index kTemperatureSections, so the two must list sections in the same order.
enum TemperatureSection {
    kHeatPipes,
    kFrame,
    kTanks,
    kBatteries,
    kSolarPanels,
    kBatteryRegs,
    kModules,
    kTransmitters,
    kReceivers
};

const MeasuredSection kTemperatureSections[] = {
    {"Heat Pipes", "--------------------- H E A T   P I P E S ------------------------\n"},
    {"S/C Frame", "\n---------------------- S / C   F R A M E -------------------------\n"},
    {"Tanks", "\n------------------------- T A N K S ------------------------------\n"},
    {"Batteries", "\n--------------------- B A T T E R I E S --------------------------\n"},
    {"Solar Panels", "\n------------------ S O L A R   P A N E L S -----------------------\n"},
    {"Battery Regs", "\n------------------ B A T T E R Y   R E G S -----------------------\n"},
    {"Modules", "\n---------------------- M O D U L E S -----------------------------\n"},
    {"Transmitters", "\n------------------ T R A N S M I T T E R S -----------------------\n"},
    {"Receivers", "\n--------------------- R E C E I V E R S --------------------------\n"},
};

// T(b) = b * 0.659 - 69.7
constexpr MeasuredField T(int section, const char* label, int byte, const char* after)
{
    // With b = 106 this gives 69.854 - 69.7 = 0.15 °C.
    return Field(section, label, FieldStyle::LeftReading, Scaled(byte, 0.659, 69.7), kDegrees, after);
}

// X(b) = 103.8 - b * 0.413
constexpr MeasuredField X(int section, const char* label, int byte, const char* after)
{
    FieldRule rule = Scaled(byte, 0.413, 103.8);
    // Reverses the direction, value = offset - b * scale: b = 0 reads 103.8 and higher raw values
    // read lower.
    rule.kind = FieldRule::Kind::FromTop;
    return Field(section, label, FieldStyle::LeftReading, rule, kDegrees, after);
}

// Every field of a line takes 18 columns up to the next: the spaces after each make up the rest.
const MeasuredField kTemperatureFields[] = {
    T(kHeatPipes, "HP1+X-Y", 361, "  "),
    T(kHeatPipes, "HP2+X+Y", 360, "  "),
    T(kHeatPipes, "HP2+X-Y", 339, "  "),
    T(kHeatPipes, "HP2-X", 340, "\n"),
    T(kHeatPipes, "HP3+X", 362, "    "),
    T(kHeatPipes, "HP3-X", 359, "    "),
    T(kHeatPipes, "HP4+X+Y", 358, "\n"),

    T(kFrame, "Top", 354, "      "),
    T(kFrame, "Bottom", 355, "   "),
    T(kFrame, "Back", 356, "     "),
    T(kFrame, "Side2", 365, "\n"),
    T(kFrame, "Side4", 357, "    "),
    T(kFrame, "S Ant", 366, "\n"),

    T(kTanks, "MMH B3", 325, "   "),
    T(kTanks, "N2O4+X+Y", 364, " "),
    T(kTanks, "N2O4-X-Y", 363, "\n"),
    T(kTanks, "NH3 B2", 328, "   "),
    T(kTanks, "Helium", 367, "\n"),

    T(kBatteries, "Main B2", 329, "  "),
    T(kBatteries, "Main B4", 330, "  "),
    T(kBatteries, "Main B6", 331, "\n"),
    T(kBatteries, "Aux B1", 327, "   "),
    T(kBatteries, "Aux B5", 326, "\n"),

    T(kSolarPanels, "Panel 1", 332, "  "),
    T(kSolarPanels, "Panel 2", 333, "  "),
    T(kSolarPanels, "Panel 3", 334, "\n"),
    T(kSolarPanels, "Panel 4", 335, "  "),
    T(kSolarPanels, "Panel 5", 336, "  "),
    T(kSolarPanels, "Panel 6", 337, "\n"),

    T(kBatteryRegs, "BCR 1", 322, "    "),
    T(kBatteryRegs, "BCR 2", 324, "    "),
    T(kBatteryRegs, "BCR 3", 323, "\n"),

    T(kModules, "IHU", 353, "      "),
    T(kModules, "SEU", 320, "      "),
    T(kModules, "EPU", 321, "\n"),

    T(kTransmitters, "V Tx", 350, "     "),
    T(kTransmitters, "U Tx", 344, "     "),
    T(kTransmitters, "U PA", 351, "     "),
    T(kTransmitters, "S1 Tx", 347, "\n"),
    T(kTransmitters, "S2 Tx", 348, "    "),
    X(kTransmitters, "X Tx", 299, "     "),
    X(kTransmitters, "TWTA X Tx", 300, "\n"),

    T(kReceivers, "U&V", 345, "      "),
    T(kReceivers, "L1", 346, "       "),
    T(kReceivers, "L2", 338, "\n"),
    T(kReceivers, "S1-HF", 343, "    "),
    T(kReceivers, "S2-C", 342, "\n"),
};

// The counts come from std::size, so they follow the arrays when fields are added.
const MeasuredPage kTemperaturePage = {
    "Temperature",
    "+=+=+=+=+=+=+=+=+=  T E M P E R A T U R E S   +=+=+=+=+=+=+=+=+=\n\n",
    "+=+=+Bad CRC+=+=+=  T E M P E R A T U R E S   +=+=+Bad CRC+=+=+=\n\n",
    kTemperatureSections,
    int(std::size(kTemperatureSections)),
    kTemperatureFields,
    int(std::size(kTemperatureFields)),
};

// ---- the power page: switches, voltages, currents, the three charge regulators, transmitters ----

enum PowerSection { kStatus, kVoltages, kCurrents, kRegulator1, kRegulator2, kRegulator3, kTxPower };

// The order matches the PowerSection enum, which supplies the indexes.
const MeasuredSection kPowerSections[] = {
    {"Status", "----------------------- S T A T U S ------------------------------\n"},
    {"Voltages", "\n---------------------- V O L T A G E S ---------------------------\n"},
    {"Currents", "\n---------------------- C U R R E N T S ---------------------------\n"},
    {"Battery Charge Regulator #1", "\n------ B A T T E R Y   C H A R G E   R E G U L A T O R  # 1 ------\n"},
    {"Battery Charge Regulator #2", "\n------ B A T T E R Y   C H A R G E   R E G U L A T O R  # 2 ------\n"},
    {"Battery Charge Regulator #3", "\n------ B A T T E R Y   C H A R G E   R E G U L A T O R  # 3 ------\n"},
    {"TX Power", "\n---------------------- T X   P O W E R ---------------------------\n"},
};

// Indexed by TwoBits, where bit 0x01 adds 1 and bit 0x02 adds 2. Byte 395 = 0x01 shows " Main On
// " and 0x03 shows "    -     ".
const char* const kBatteryChoice[] = {" Main+Aux ", " Main On  ", " Aux On   ", "    -     "};
// A plain pointer array built from the class's texts, because stateTexts is a const char* const*.
const char* const kOffOn[] = {CPageFormatter::kOffOn[0], CPageFormatter::kOffOn[1]};

constexpr MeasuredField Reading(int section, const char* label, FieldRule rule, const char* unit, const char* after)
{
    return Field(section, label, FieldStyle::Reading, rule, unit, after);
}

constexpr MeasuredField SolarCurrent(int section, const char* label, int byte, const char* after)
{
    // With b = 100 this gives 10.14 - 0.6212 = 9.52 A.
    return Reading(section, label, Scaled(byte, 0.1014, 0.6212), "A", after);
}

constexpr MeasuredField Count(int section, const char* label, int byte, const char* after)
{
    // Prints the raw byte as three digits without scaling.
    return Field(section, label, FieldStyle::Count, ByKind(FieldRule::Kind::Raw, byte), "", after);
}

constexpr MeasuredField State(int section, const char* label, FieldRule rule, const char* const* texts,
                              const char* after)
{
    return Field(section, label, FieldStyle::State, rule, "", after, texts);
}

const MeasuredField kPowerFields[] = {
    State(kStatus, "Batteries", Bits(395, 0x01, 395, 0x02), kBatteryChoice, ""),
    State(kStatus, "Charger", Bits(395, 0x04), kOffOn, ""),
    State(kStatus, "Aux Heater", Bits(395, 0x08), kOffOn, "\n"),
    State(kStatus, "Solar Array Release Unit", Bits(392, 0x01), kOffOn, ""),

    Reading(kVoltages, "Main Bat", Scaled(267, 0.1548, 1.484), "V", "   "),
    Reading(kVoltages, "Aux Bat", Scaled(268, 0.1548, 1.484), "V", "   "),
    Reading(kVoltages, "28V Bus", Scaled(269, 0.1548, 1.484), "V", "\n"),
    Reading(kVoltages, "Bat Voltage Offset", ByKind(FieldRule::Kind::BatteryOffset, 396), "V", "\n"),

    Reading(kCurrents, "Total Bat", Scaled(262, 0.241, 31.28), "A", "  "),
    Reading(kCurrents, "EPU", Scaled(263, 0.2035, 2.85), "A", "       "),
    Reading(kCurrents, "Main Bus", Scaled(264, 0.197, 0.739), "A", "\n"),
    Reading(kCurrents, "28v-S", Scaled(265, 0.0412, 0.76), "A", "      "),
    Reading(kCurrents, "BCR", Scaled(266, 0.1024, 0.653), "A", "       "),
    Count(kCurrents, "SEU", 368, "\n"),

    Reading(kRegulator1, "Vin", Scaled(270, 0.1522, 1.06), "V", "        "),
    SolarCurrent(kRegulator1, "I SA-1", 369, "    "),
    SolarCurrent(kRegulator1, "I SA-6", 370, "\n"),
    Reading(kRegulator1, "BCR-1 Array Voltage Offset", ByKind(FieldRule::Kind::ArrayOffset, 397), "V", "\n"),

    Reading(kRegulator2, "Vin", Scaled(273, 0.1318, 0.923), "V", "        "),
    Reading(kRegulator2, "10V-C1", Scaled(274, 0.0657, 0.712), "V", "\n"),
    SolarCurrent(kRegulator2, "I SA-4", 374, "     "),
    SolarCurrent(kRegulator2, "I SA-5", 375, "    "),
    Reading(kRegulator2, "I 10v-C1", Scaled(376, 0.0125, 0.0875), "A", "\n"),
    Reading(kRegulator2, "BCR-2 Array Voltage Offset", ByKind(FieldRule::Kind::ArrayOffset, 398), "V", "\n"),

    Reading(kRegulator3, "Vin", Scaled(271, 0.1318, 0.923), "V", "        "),
    Reading(kRegulator3, "10V-C2", Scaled(272, 0.0657, 0.712), "V", "\n"),
    SolarCurrent(kRegulator3, "I SA-2", 372, "     "),
    SolarCurrent(kRegulator3, "I SA-3", 371, "    "),
    Reading(kRegulator3, "I 10v-C2", Scaled(373, 0.0125, 0.0875), "A", "\n"),
    Reading(kRegulator3, "BCR-3 Array Voltage Offset", ByKind(FieldRule::Kind::ArrayOffset, 399), "V", "\n"),

    Count(kTxPower, "V-Tx", 291, "          "),
    Count(kTxPower, "U-Amp", 293, "        "),
    Reading(kTxPower, "I-28v-S", Scaled(378, 0.0429, 0.333), "A", "\n"),
    Count(kTxPower, "I-10v-S", 379, "       "),
    Count(kTxPower, "S1-A/mix", 290, "     "),
    Count(kTxPower, "S2 Pwr", 312, "\n"),
    Field(kTxPower, "CS X-Tx", FieldStyle::HexCount, ByKind(FieldRule::Kind::Raw, 280), "", "      "),
    Count(kTxPower, "Out X-Tx", 279, "     "),
    Reading(kTxPower, "Helix X Tx", Scaled(281, 0.103, 0.95), "mA", "\n"),
    Count(kTxPower, "K-Tx", 282, "          "),
    Count(kTxPower, "I-K-Tx", 377, "\n"),
};

const MeasuredPage kPowerPage = {
    "Power",
    "+=+=+=+=+=+=+=+=+=+=+=+=  P O W E R   +=+=+=+=+=+=+=+=+=+=+=+=+=\n\n",
    "+=+=+Bad CRC+=+=+=+=+=+=  P O W E R   +=+=+=+=+=+=+Bad CRC+=+=+=\n\n",
    kPowerSections,
    int(std::size(kPowerSections)),
    kPowerFields,
    int(std::size(kPowerFields)),
};

// Works on a raw block pointer, because the free functions here cannot use the formatter's private
// HasBits.
bool HasBits(const uint8_t* block, int index, uint8_t mask) { return (block[index] & mask) != 0; }

// Works in two passes over both pages. The first collects, for each label, the set of page/section
// pairs it appears in. The second prefixes the section name to any label found in more than one
// pair, so "SEU" becomes "Modules SEU" and "Currents SEU". A label repeated within a single
// section keeps its bare name.
std::vector<MeasurementColumn> NameColumns()
{
    const MeasuredPage* const pages[] = {&kTemperaturePage, &kPowerPage};
    // the sections each label appears in, over both pages
    std::map<std::string, std::set<std::string>> sectionsOfLabel;
    for (const MeasuredPage* page : pages) {
        for (int i = 0; i < page->fieldCount; ++i) {
            const MeasuredField& field = page->fields[i];
            // Including the page name keeps sections with the same name on different pages apart.
            sectionsOfLabel[field.label].insert(std::string(page->name) + '/' + page->SectionOf(field).name);
        }
    }
    std::vector<MeasurementColumn> columns;
    for (const MeasuredPage* page : pages) {
        for (int i = 0; i < page->fieldCount; ++i) {
            const MeasuredField& field = page->fields[i];
            std::string name = field.label;
            if (sectionsOfLabel[name].size() > 1) name = std::string(page->SectionOf(field).name) + ' ' + name;
            // Holds pointers into the static tables, which live as long as the program.
            columns.push_back({page, &field, name});
        }
    }
    return columns;
}

} // namespace

// Only the two reading styles get two decimals; counts, hex counts and states are whole numbers.
int MeasuredField::Decimals() const { return style == FieldStyle::LeftReading || style == FieldStyle::Reading ? 2 : 0; }

const MeasuredPage& TemperatureMeasurements() { return kTemperaturePage; }

const MeasuredPage& PowerMeasurements() { return kPowerPage; }

const std::vector<MeasurementColumn>& MeasurementColumns()
{
    // Built on the first call only; C++ makes the initialisation of a function-local static happen
    // once, even across threads.
    static const std::vector<MeasurementColumn> columns = NameColumns();
    return columns;
}

double FieldValue(const MeasuredField& field, const uint8_t* block)
{
    const FieldRule& rule = field.rule;
    // Only TwoBits reads a second byte.
    int b = block[rule.byte];
    switch (rule.kind) {
    case FieldRule::Kind::Scaled:
        return b * rule.scale - rule.offset;
    case FieldRule::Kind::FromTop:
        return rule.offset - b * rule.scale;
    case FieldRule::Kind::BatteryOffset:
        // the offset readings wrap: low raw values stand for the top of the range
        if (b < 64) b += 256;
        // Raw values 64 to 319 cover 20.32 V to 30.52 V; a raw 10 becomes 266 and reads 28.40 V.
        return b * 0.04 + 17.76;
    case FieldRule::Kind::ArrayOffset:
        // Raw values 128 to 383 cover 7.2 V to 32.7 V; a raw 0 becomes 256 and reads 20.0 V.
        if (b < 128) b += 256;
        return b * 0.1 - 5.6;
    case FieldRule::Kind::Raw:
        return b;
    case FieldRule::Kind::Bit:
        return HasBits(block, rule.byte, rule.mask) ? 1 : 0;
    case FieldRule::Kind::TwoBits:
        // Gives 0 to 3, which is used as an index into four state texts.
        return (HasBits(block, rule.byte, rule.mask) ? 1 : 0) +
               (HasBits(block, rule.secondByte, rule.secondMask) ? 2 : 0);
    }
    // Returned for any kind not handled above.
    return 0.0;
}

std::string FieldNumberText(const MeasuredField& field, const uint8_t* block)
{
    std::string text;
    const double value = FieldValue(field, block);
    // Returns the bare number without label, unit or padding. Whole-number styles truncate toward
    // zero through int.
    if (field.Decimals() == 0) CPageFormatter::AppendFormat(text, "%d", int(value));
    else CPageFormatter::AppendFormat(text, "%.*f", field.Decimals(), value);
    return text;
}

void AppendFieldText(std::string& page, const MeasuredField& field, const uint8_t* block)
{
    const double value = FieldValue(field, block);
    switch (field.style) {
    case FieldStyle::LeftReading:
        // Left-aligned in seven characters after ": ", with no unit.
        CPageFormatter::AppendFormat(page, "%s: %-7.2f", field.label, value);
        break;
    case FieldStyle::Reading:
        // Right-aligned in seven characters, with the unit attached directly.
        CPageFormatter::AppendFormat(page, "%s:%7.2f%s", field.label, value, field.unit);
        break;
    case FieldStyle::Count:
        CPageFormatter::AppendFormat(page, "%s:[%3.3d]", field.label, int(value));
        break;
    case FieldStyle::HexCount:
        // A raw 0x1F prints as "[#1F]".
        CPageFormatter::AppendFormat(page, "%s:[#%2.2X]", field.label, unsigned(value));
        break;
    case FieldStyle::State:
        // The value is the index, 0 to 1 for Bit and 0 to 3 for TwoBits, so a TwoBits field needs
        // four texts.
        CPageFormatter::AppendFormat(page, "%s:%s", field.label, field.stateTexts[int(value)]);
        break;
    }
    // The after text supplies the padding to the next field or the line end, which keeps the
    // 18-column grid.
    page += field.after;
}

void FormatMeasuredPage(std::string& page, const MeasuredPage& layout, const uint8_t* block, bool good)
{
    page = good ? layout.goodBanner : layout.badBanner;
    // Starts at -1 so the first field always writes its heading.
    int section = -1;
    for (int i = 0; i < layout.fieldCount; ++i) {
        const MeasuredField& field = layout.fields[i];
        // A heading is written each time the section changes, so a section's fields must be
        // contiguous or the heading repeats.
        if (field.section != section) {
            section = field.section;
            page += layout.sections[section].heading;
        }
        AppendFieldText(page, field, block);
    }
}

void CPageFormatter::FormatTemperatures(std::string& page, bool good)
{
    // Reads the block copy that SetBlock last filled.
    FormatMeasuredPage(page, TemperatureMeasurements(), block_, good);
}

void CPageFormatter::FormatPower(std::string& page, bool good)
{
    FormatMeasuredPage(page, PowerMeasurements(), block_, good);
}
