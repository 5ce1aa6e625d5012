#include "Tle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orbit {
namespace {

// Lines must have exactly this many columns once trailing whitespace is removed.
constexpr size_t kLineColumns = 69;

struct Separator {
    size_t column; // 0-based
    char wanted;
    const char* what;
};

// Fixed characters checked before any field is read, so a shifted line is reported by column. For
// example, the epoch day field starts at 1-based column 21, putting its point at 0-based 23.
const Separator kLine1Separators[] = {
    {1, ' ', "the blank after the line number"},
    {8, ' ', "the blank after the classification"},
    {17, ' ', "the blank after the international designator"},
    {23, '.', "the epoch's decimal point"},
    {32, ' ', "the blank after the epoch"},
    {34, '.', "the decimal point of the mean motion's first derivative"},
    {43, ' ', "the blank after the mean motion's first derivative"},
    {52, ' ', "the blank after the mean motion's second derivative"},
    {61, ' ', "the blank after B*"},
    {63, ' ', "the blank after the ephemeris type"},
};

const Separator kLine2Separators[] = {
    {1, ' ', "the blank after the line number"},          {7, ' ', "the blank after the catalogue number"},
    {11, '.', "the inclination's decimal point"},         {16, ' ', "the blank after the inclination"},
    {20, '.', "the decimal point of the ascending node"}, {25, ' ', "the blank after the ascending node"},
    {33, ' ', "the blank after the eccentricity"},        {37, '.', "the decimal point of the argument of perigee"},
    {42, ' ', "the blank after the argument of perigee"}, {46, '.', "the decimal point of the mean anomaly"},
    {51, ' ', "the blank after the mean anomaly"},        {54, '.', "the decimal point of the mean motion"},
};

// error may be null; returning false lets callers write return Fail(...).
bool Fail(TleError* error, TleProblem problem, int lineNumber, const std::string& what)
{
    if (error) {
        error->problem = problem;
        error->lineNumber = lineNumber;
        error->what = what;
    }
    return false;
}

std::string Shown(char c)
{
    // Unprintable bytes are shown in hex, so a tab reads as byte 0x09 in the message.
    if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned char>(c));
    return text;
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string TrimmedEnd(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(0, end);
}

// The columns [first, first + count) of a line, 1-based as TLE documents count them.
std::string Columns(const std::string& line, size_t first, size_t count) { return line.substr(first - 1, count); }

std::string ColumnRange(size_t first, size_t count)
{
    // The range is inclusive: first 3 with count 5 gives "columns 3-7".
    return "columns " + std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// A decimal number with optional sign, blanks around it allowed; not locale-bound.
bool ParseDecimal(const std::string& field, double* value)
{
    std::string text = Trimmed(field);
    // One leading '+' is dropped because from_chars does not accept it.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    if (text.empty()) return false;
    // Only digits, points and minus signs get through, so exponents, "inf" and "nan" are refused
    // before from_chars.
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    double v = 0.0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used, so "1.2.3" or "1-2" fails where from_chars stops early.
    if (status != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Digits, blanks before them allowed; all blanks read as blankValue when that is allowed.
bool ParseWhole(const std::string& field, bool blankAllowed, int* value)
{
    const std::string text = Trimmed(field);
    // A blank field reads as 0 when blankAllowed is set.
    if (text.empty()) {
        if (!blankAllowed) return false;
        *value = 0;
        return true;
    }
    // Leading blanks pass but trailing ones do not: " 12" reads 12, "12 " fails. No sign is
    // accepted.
    if (TrimmedEnd(field).size() != field.size()) return false; // digits end the field
    int v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// The "assumed decimal point" form of the second derivative and B*: sign, five
// digits of mantissa, signed exponent digit; " 12345-3" is 0.12345e-3.
bool ParseExponential(const std::string& field, double* value)
{
    if (field.size() != 8) return false;
    const char sign = field[0];
    if (sign != ' ' && sign != '-' && sign != '+') return false;
    int mantissa = 0;
    for (size_t i = 1; i < 6; ++i) {
        // Blanks inside the mantissa read as zeros.
        const char c = field[i] == ' ' ? '0' : field[i];
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        mantissa = mantissa * 10 + (c - '0');
    }
    const char expSign = field[6];
    const char expDigit = field[7];
    if ((expSign != '-' && expSign != '+' && expSign != ' ') || !std::isdigit(static_cast<unsigned char>(expDigit))) {
        return false;
    }
    const int exponent = (expSign == '-' ? -1 : 1) * (expDigit - '0');
    *value = (sign == '-' ? -1.0 : 1.0) * mantissa * 1e-5 * std::pow(10.0, exponent);
    return true;
}

// Five digits, or the "alpha-5" form of numbers from 100000 on: a letter (I and O
// skipped) for the ten-thousands, A0000 being 100000.
bool ParseCatalogueNumber(const std::string& field, int* number)
{
    if (field.size() != 5) return false;
    const char first = field[0];
    if (std::isupper(static_cast<unsigned char>(first))) {
        if (first == 'I' || first == 'O') return false;
        int rest = 0;
        // The four digits after the letter may not contain blanks, although ParseWhole alone would
        // allow leading ones.
        if (!ParseWhole(field.substr(1), false, &rest) || field.find(' ') != std::string::npos) return false;
        const int letter = first - 'A' + 10 - (first > 'I') - (first > 'O');
        *number = letter * 10000 + rest;
        return true;
    }
    // Otherwise five digits with leading blanks allowed: "  123" is 123.
    return ParseWhole(field, false, number);
}

bool CheckShape(const std::string& line, int lineNumber, char which, const Separator* separators, size_t count,
                TleError* error)
{
    const std::string name = std::string("line ") + which + " of the set";
    // The checks run in this order: length, line number, separators, checksum digit, checksum. A
    // shifted line is therefore reported by the column that moved, not as a bad checksum.
    if (line.size() < kLineColumns) {
        return Fail(error, TleProblem::kTruncatedLine, lineNumber,
                    name + " is cut short: " + std::to_string(line.size()) + " columns where there are 69");
    }
    if (line.size() > kLineColumns) {
        return Fail(error, TleProblem::kWrongColumns, lineNumber,
                    name + " has " + std::to_string(line.size()) + " columns where there are 69");
    }
    if (line[0] != which) {
        return Fail(error, TleProblem::kWrongColumns, lineNumber,
                    std::string("column 1 should be the line number ") + which + ", found " + Shown(line[0]));
    }
    for (size_t i = 0; i < count; ++i) {
        const Separator& s = separators[i];
        if (line[s.column] != s.wanted) {
            return Fail(error, TleProblem::kWrongColumns, lineNumber,
                        "column " + std::to_string(s.column + 1) + " should be " + s.what + " '" + s.wanted +
                            "', found " + Shown(line[s.column]) + " (are the columns shifted?)");
        }
    }
    const char last = line[kLineColumns - 1];
    if (!std::isdigit(static_cast<unsigned char>(last))) {
        return Fail(error, TleProblem::kBadChecksum, lineNumber,
                    "column 69 should be the checksum digit, found " + Shown(last));
    }
    const int sum = TleChecksum(line);
    if (sum != last - '0') {
        return Fail(error, TleProblem::kBadChecksum, lineNumber,
                    std::string("bad checksum: column 69 says ") + last + ", the line's digits add up to " +
                        std::to_string(sum) + " (modulo 10, '-' counting 1)");
    }
    return true;
}

bool BadField(TleError* error, int lineNumber, size_t first, size_t count, const std::string& what,
              const std::string& line)
{
    return Fail(error, TleProblem::kBadField, lineNumber,
                what + " (" + ColumnRange(first, count) + ") is not valid: '" + Columns(line, first, count) + "'");
}

bool ParseAngle(const std::string& line, int lineNumber, size_t first, size_t count, const char* what, double high,
                double* value, TleError* error)
{
    // Both ends are allowed, and the message shows high as a whole number ("from 0 to 360").
    if (!ParseDecimal(Columns(line, first, count), value) || *value < 0.0 || *value > high) {
        return BadField(error, lineNumber, first, count,
                        std::string(what) + " in degrees from 0 to " + std::to_string(static_cast<int>(high)), line);
    }
    return true;
}

bool ParseLine1(const std::string& line, int lineNumber, Tle* tle, TleError* error)
{
    if (!ParseCatalogueNumber(Columns(line, 3, 5), &tle->catalogueNumber)) {
        return BadField(error, lineNumber, 3, 5, "the catalogue number", line);
    }
    const char classification = line[7];
    if (classification != 'U' && classification != 'C' && classification != 'S' && classification != ' ') {
        return BadField(error, lineNumber, 8, 1, "the classification (U, C or S)", line);
    }
    // A blank classification is stored as 'U'.
    tle->classification = classification == ' ' ? 'U' : classification;
    // The designator may be blank, which gives an empty string.
    tle->internationalDesignator = Trimmed(Columns(line, 10, 8));
    int twoDigitYear = 0;
    const std::string year = Columns(line, 19, 2);
    // Blanks are refused in the year, which ParseWhole alone would allow before the digits.
    if (year.find(' ') != std::string::npos || !ParseWhole(year, false, &twoDigitYear)) {
        return BadField(error, lineNumber, 19, 2, "the epoch's year", line);
    }
    // The day must lie in [1, 367).
    if (!ParseDecimal(Columns(line, 21, 12), &tle->epochDayOfYear) || tle->epochDayOfYear < 1.0 ||
        tle->epochDayOfYear >= 367.0) {
        return BadField(error, lineNumber, 21, 12, "the epoch's day of the year", line);
    }
    tle->epochYear = TleEpochYear(twoDigitYear);
    tle->epoch = UtcFromTleEpoch(twoDigitYear, tle->epochDayOfYear);
    if (!ParseDecimal(Columns(line, 34, 10), &tle->meanMotionDotRevPerDay2)) {
        return BadField(error, lineNumber, 34, 10, "the mean motion's first derivative", line);
    }
    if (!ParseExponential(Columns(line, 45, 8), &tle->meanMotionDdotRevPerDay3)) {
        return BadField(error, lineNumber, 45, 8, "the mean motion's second derivative", line);
    }
    if (!ParseExponential(Columns(line, 54, 8), &tle->bstarPerEarthRadius)) {
        return BadField(error, lineNumber, 54, 8, "B*", line);
    }
    // A blank ephemeris type reads as 0, as does a blank element set number.
    if (!ParseWhole(Columns(line, 63, 1), true, &tle->ephemerisType)) {
        return BadField(error, lineNumber, 63, 1, "the ephemeris type", line);
    }
    if (!ParseWhole(Columns(line, 65, 4), true, &tle->elementSetNumber)) {
        return BadField(error, lineNumber, 65, 4, "the element set number", line);
    }
    return true;
}

bool ParseLine2(const std::string& line, int lineNumber, Tle* tle, TleError* error)
{
    int number = 0;
    if (!ParseCatalogueNumber(Columns(line, 3, 5), &number)) {
        return BadField(error, lineNumber, 3, 5, "the catalogue number", line);
    }
    // Numbers are compared, not text, so "01234" on one line matches " 1234" on the other.
    if (number != tle->catalogueNumber) {
        return Fail(error, TleProblem::kNumberMismatch, lineNumber,
                    "line 2 is of catalogue number " + Trimmed(Columns(line, 3, 5)) + ", its line 1 of " +
                        std::to_string(tle->catalogueNumber));
    }
    if (!ParseAngle(line, lineNumber, 9, 8, "the inclination", 180.0, &tle->inclinationDeg, error) ||
        !ParseAngle(line, lineNumber, 18, 8, "the ascending node", 360.0, &tle->raanDeg, error)) {
        return false;
    }
    // seven digits after an assumed "0."
    const std::string eccentricity = Columns(line, 27, 7);
    int digits = 0;
    // Blanks are refused, and "0001234" gives 1.234e-4.
    if (eccentricity.find_first_not_of("0123456789") != std::string::npos ||
        !ParseWhole(eccentricity, false, &digits)) {
        return BadField(error, lineNumber, 27, 7, "the eccentricity (seven digits after an assumed 0.)", line);
    }
    tle->eccentricity = digits * 1e-7;
    if (!ParseAngle(line, lineNumber, 35, 8, "the argument of perigee", 360.0, &tle->argumentOfPerigeeDeg, error) ||
        !ParseAngle(line, lineNumber, 44, 8, "the mean anomaly", 360.0, &tle->meanAnomalyDeg, error)) {
        return false;
    }
    if (!ParseDecimal(Columns(line, 53, 11), &tle->meanMotionRevPerDay) || tle->meanMotionRevPerDay <= 0.0) {
        return BadField(error, lineNumber, 53, 11, "the mean motion in revolutions a day, above 0", line);
    }
    if (!ParseWhole(Columns(line, 64, 5), true, &tle->revolutionNumber)) {
        return BadField(error, lineNumber, 64, 5, "the revolution number", line);
    }
    return true;
}

bool ParseNumberedLines(const std::string& line1, int lineNumber1, const std::string& line2, int lineNumber2, Tle* tle,
                        TleError* error)
{
    // Trailing whitespace, including a carriage return, is removed so that such a line still
    // counts 69 columns.
    const std::string first = TrimmedEnd(line1);
    const std::string second = TrimmedEnd(line2);
    return CheckShape(first, lineNumber1, '1', kLine1Separators, std::size(kLine1Separators), error) &&
           CheckShape(second, lineNumber2, '2', kLine2Separators, std::size(kLine2Separators), error) &&
           ParseLine1(first, lineNumber1, tle, error) && ParseLine2(second, lineNumber2, tle, error);
}

bool IsLine(const std::string& line, char which) { return line.size() >= 2 && line[0] == which && line[1] == ' '; }

std::string Lowered(const std::string& text)
{
    std::string lowered = text;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

} // namespace

std::string TleError::Text() const
{
    // lineNumber 0 marks problems with no line, such as an unreadable file, and gets no prefix.
    return lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " + what : what;
}

int TleChecksum(const std::string& line)
{
    int sum = 0;
    // Only the first 68 columns count, so the checksum digit leaves itself out. Letters, blanks
    // and '+' add 0; digits sum to 137 with two '-' gives 139, so the result is 9.
    for (size_t i = 0; i < line.size() && i < kLineColumns - 1; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') sum += c - '0';
        else if (c == '-') sum += 1;
    }
    return sum % 10;
}

bool ParseTleLines(const std::string& line1, const std::string& line2, Tle* tle, TleError* error)
{
    *tle = Tle();
    tle->firstLineNumber = 1;
    return ParseNumberedLines(line1, 1, line2, 2, tle, error);
}

bool ParseTleText(const std::string& text, std::vector<Tle>* tles, TleError* error)
{
    tles->clear();
    std::istringstream in(text);
    std::string name;
    int nameLine = 0;
    std::string pendingLine1;
    int line1Number = 0;
    int lineNumber = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++lineNumber;
        const std::string line = TrimmedEnd(raw);
        if (Trimmed(line).empty()) continue;
        if (line1Number != 0) {
            if (!IsLine(line, '2')) {
                return Fail(error, TleProblem::kMissingLine, lineNumber,
                            "line 2 of the set whose line 1 is line " + std::to_string(line1Number) +
                                " should come here, found another line");
            }
            Tle tle;
            tle.name = name;
            // The set starts at its name's line when it has one.
            tle.firstLineNumber = nameLine != 0 ? nameLine : line1Number;
            if (!ParseNumberedLines(pendingLine1, line1Number, line, lineNumber, &tle, error)) return false;
            tles->push_back(tle);
            name.clear();
            nameLine = 0;
            line1Number = 0;
        } else if (IsLine(line, '1')) {
            pendingLine1 = line;
            line1Number = lineNumber;
        } else if (IsLine(line, '2')) {
            return Fail(error, TleProblem::kMissingLine, lineNumber, "line 2 of a set without its line 1");
        } else {
            // Two names in a row fail, reported at the first.
            if (nameLine != 0) {
                return Fail(error, TleProblem::kMissingLine, nameLine,
                            "the name '" + name + "' has no element lines after it");
            }
            name = Trimmed(line);
            // A leading "0 " is dropped from a name.
            if (name.rfind("0 ", 0) == 0) name = Trimmed(name.substr(2));
            nameLine = lineNumber;
        }
    }
    if (line1Number != 0) {
        return Fail(error, TleProblem::kMissingLine, line1Number, "line 1 of a set without its line 2");
    }
    if (nameLine != 0) {
        return Fail(error, TleProblem::kMissingLine, nameLine, "the name '" + name + "' has no element lines after it");
    }
    // Empty or all-blank text is also an error, with no line number.
    if (tles->empty()) return Fail(error, TleProblem::kNoElementSets, 0, "no two-line element sets in it");
    return true;
}

bool ReadTleFile(const std::string& path, std::vector<Tle>* tles, TleError* error)
{
    tles->clear();
    // Opened in binary so that nothing is translated; carriage returns are removed later with the
    // trailing whitespace.
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, TleProblem::kUnreadableFile, 0, std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return Fail(error, TleProblem::kUnreadableFile, 0, std::strerror(errno));
    return ParseTleText(text.str(), tles, error);
}

std::vector<const Tle*> FindTles(const std::vector<Tle>& tles, const std::string& nameOrNumber)
{
    std::vector<const Tle*> found;
    const std::string key = Trimmed(nameOrNumber);
    if (key.empty()) return found;
    int number = 0;
    // The key is padded to five characters, so "544" reads as 544. A key longer than five falls
    // straight through to the name search, as does one with no matching number.
    if (ParseCatalogueNumber(std::string(key.size() < 5 ? 5 - key.size() : 0, '0') + key, &number)) {
        for (const Tle& tle : tles) {
            if (tle.catalogueNumber == number) found.push_back(&tle);
        }
        if (!found.empty()) return found;
    }
    // Exact case-insensitive name matches win; only if there are none does any name containing the
    // key match. For example, "sat" finds "SAT-1" and "SAT-2" unless a set is named "Sat".
    const std::string lowered = Lowered(key);
    for (const Tle& tle : tles) {
        if (Lowered(tle.name) == lowered) found.push_back(&tle);
    }
    if (!found.empty()) return found;
    for (const Tle& tle : tles) {
        if (Lowered(tle.name).find(lowered) != std::string::npos) found.push_back(&tle);
    }
    return found;
}

std::string DescribeTle(const Tle& tle)
{
    const std::string number = std::to_string(tle.catalogueNumber);
    return tle.name.empty() ? number : tle.name + " (" + number + ")";
}

namespace {

std::string ListOf(const std::vector<const Tle*>& sets)
{
    std::string text;
    // At most 20 sets are listed: 23 give 20 names and "and 3 more".
    const size_t shown = std::min<size_t>(sets.size(), 20);
    for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + DescribeTle(*sets[i]);
    if (sets.size() > shown) text += " and " + std::to_string(sets.size() - shown) + " more";
    return text;
}

} // namespace

bool ChooseTle(const std::vector<Tle>& tles, const std::string& nameOrNumber, const std::string& source, Tle* tle,
               std::string* problem)
{
    std::vector<const Tle*> all;
    for (const Tle& t : tles) all.push_back(&t);
    // An empty nameOrNumber takes every set, so it succeeds only when the source holds exactly
    // one.
    const std::vector<const Tle*> chosen = nameOrNumber.empty() ? all : FindTles(tles, nameOrNumber);
    if (chosen.empty()) {
        *problem = source + " has no satellite '" + nameOrNumber + "'; it holds " + ListOf(all);
        return false;
    }
    // problem is written only on failure, and tle only on success.
    if (chosen.size() > 1) {
        *problem = nameOrNumber.empty()
                       ? source + " holds " + std::to_string(chosen.size()) +
                             " satellites; choose one with --satellite: " + ListOf(chosen)
                       : "'" + nameOrNumber + "' means more than one satellite in " + source + ": " + ListOf(chosen);
        return false;
    }
    *tle = *chosen.front();
    return true;
}

} // namespace orbit
