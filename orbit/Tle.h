#pragma once

#include "UtcTime.h"

#include <string>
#include <vector>

// Two-line element sets: the mean elements of one satellite at one epoch, as
// published for SGP4, with an optional name line before them ("0 " before the
// name is dropped). Fields keep the units of the lines.
namespace orbit {

struct Tle {
    std::string name; // empty when the set came without a name line
    int catalogueNumber = 0;
    char classification = 'U';
    std::string internationalDesignator;
    int epochYear = 2000;        // four digits
    double epochDayOfYear = 1.0; // 1.0 is 1 January at 0 h UTC
    UtcTime epoch;
    double meanMotionDotRevPerDay2 = 0.0;  // first derivative of the mean motion over 2
    double meanMotionDdotRevPerDay3 = 0.0; // second derivative over 6
    double bstarPerEarthRadius = 0.0;      // drag term B*
    int ephemerisType = 0;
    int elementSetNumber = 0;
    double inclinationDeg = 0.0;
    double raanDeg = 0.0; // right ascension of the ascending node
    double eccentricity = 0.0;
    double argumentOfPerigeeDeg = 0.0;
    double meanAnomalyDeg = 0.0;
    double meanMotionRevPerDay = 0.0;
    int revolutionNumber = 0;
    int firstLineNumber = 0; // where the set begins in its text: the name line, else line 1
};

enum class TleProblem {
    kNone,
    kUnreadableFile,
    kNoElementSets,
    kTruncatedLine,  // fewer than 69 columns
    kWrongColumns,   // more than 69 columns, or a separator or decimal point out of place
    kBadChecksum,    // column 69 disagrees with the line's digits
    kNumberMismatch, // line 2 names another catalogue number than line 1
    kBadField,       // a field is no number of its kind or out of its range
    kMissingLine,    // a name without lines, line 1 without line 2 or line 2 alone
};

struct TleError {
    TleProblem problem = TleProblem::kNone;
    int lineNumber = 0; // 1 for the first line of the text; 0 when no line is to blame
    std::string what;

    // "line 7: checksum ..." (or only what, without a line)
    std::string Text() const;
};

// Every element set of a text, in order; false at the first problem, which *error names.
bool ParseTleText(const std::string& text, std::vector<Tle>* tles, TleError* error);
bool ReadTleFile(const std::string& path, std::vector<Tle>* tles, TleError* error);
// One set from its two lines (numbered 1 and 2 in an error).
bool ParseTleLines(const std::string& line1, const std::string& line2, Tle* tle, TleError* error);

// The checksum of a line: its digits added, '-' counting 1, modulo 10 (column 69 excluded).
int TleChecksum(const std::string& line);

// The sets a user means by a catalogue number ("25544") or a name: the sets with that
// number; else those named so exactly (case ignored); else those whose name contains it.
std::vector<const Tle*> FindTles(const std::vector<Tle>& tles, const std::string& nameOrNumber);

// The one set a user means in the sets read from `source` (a file's name): with an
// empty key the only set there is. False with what is wrong (none or several meant,
// each named) in *problem.
bool ChooseTle(const std::vector<Tle>& tles, const std::string& nameOrNumber, const std::string& source, Tle* tle,
               std::string* problem);

// "ISS (ZARYA) (25544)", or "25544" for a set without a name.
std::string DescribeTle(const Tle& tle);

} // namespace orbit
