// Reading two-line element sets: fields, names, several sets, and the faults a
// file brings, each named with its line.
#include "Tle.h"
#include "OrbitTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orbit;
using namespace orbittest;

namespace {

// Three pairs of element lines read whole by ParseTleLines; the tests below alter single columns
// of them with Replaced.
const std::string kIss1 = "1 25544U 98067A   19366.82137887  .00016717  00000-0  10270-3 0  9129";
const std::string kIss2 = "2 25544  51.6392  96.6358 0005156  88.7140 271.4601 15.49497216  6061";
const std::string kSl6a = "1 16925U 86065D   06151.67415771  .02550794 -30915-6  18784-3 0  4486";
const std::string kSl6b = "2 16925  62.0906 295.0239 5596327 245.1593  47.9690  4.88511875148616";
const std::string kMolniya1 = "1 21897U 92011A   06176.02341244 -.00001273  00000-0 -13525-3 0  3044";
const std::string kMolniya2 = "2 21897  62.1749 198.0096 7421690 253.0462  20.1561  2.01269994104880";

// The column is 1-based as in the TLE layout, and the text overwrites as many characters as it
// has, keeping the length: Replaced(kIss2, 69, "2") changes only the last character.
std::string Replaced(std::string line, size_t column, const std::string& text)
{
    return line.replace(column - 1, text.size(), text);
}

TEST(TleReading, FieldsOfASet)
{
    Tle tle;
    TleError error;
    ASSERT_TRUE(ParseTleLines(kIss1, kIss2, &tle, &error)) << error.Text();
    EXPECT_EQ(tle.catalogueNumber, 25544);
    EXPECT_EQ(tle.classification, 'U');
    EXPECT_EQ(tle.internationalDesignator, "98067A");
    EXPECT_EQ(tle.epochYear, 2019);
    EXPECT_DOUBLE_EQ(tle.epochDayOfYear, 366.82137887);
    // day 366 of 2019 is the first of 2020
    EXPECT_EQ(FormatIso8601(tle.epoch, 6), "2020-01-01T19:42:47.134368Z");
    EXPECT_DOUBLE_EQ(tle.meanMotionDotRevPerDay2, 0.00016717);
    EXPECT_DOUBLE_EQ(tle.meanMotionDdotRevPerDay3, 0.0);
    // B* is written " 10270-3": an implied leading decimal point and an exponent, 0.10270 × 10^-3.
    EXPECT_DOUBLE_EQ(tle.bstarPerEarthRadius, 0.10270e-3);
    EXPECT_EQ(tle.ephemerisType, 0);
    EXPECT_EQ(tle.elementSetNumber, 912);
    EXPECT_DOUBLE_EQ(tle.inclinationDeg, 51.6392);
    EXPECT_DOUBLE_EQ(tle.raanDeg, 96.6358);
    EXPECT_DOUBLE_EQ(tle.eccentricity, 0.0005156);
    EXPECT_DOUBLE_EQ(tle.argumentOfPerigeeDeg, 88.7140);
    EXPECT_DOUBLE_EQ(tle.meanAnomalyDeg, 271.4601);
    EXPECT_DOUBLE_EQ(tle.meanMotionRevPerDay, 15.49497216);
    // Likewise "  6061" ends in checksum 1, leaving revolution 606.
    EXPECT_EQ(tle.revolutionNumber, 606);

    // signed exponents, a negative B*, a negative first derivative
    ASSERT_TRUE(ParseTleLines(kSl6a, kSl6b, &tle, &error)) << error.Text();
    // "-30915-6" reads as -0.30915 × 10^-6.
    EXPECT_DOUBLE_EQ(tle.meanMotionDdotRevPerDay3, -0.30915e-6);
    EXPECT_DOUBLE_EQ(tle.bstarPerEarthRadius, 0.18784e-3);
    EXPECT_DOUBLE_EQ(tle.eccentricity, 0.5596327);
    ASSERT_TRUE(ParseTleLines(kMolniya1, kMolniya2, &tle, &error)) << error.Text();
    EXPECT_DOUBLE_EQ(tle.bstarPerEarthRadius, -0.13525e-3);
    EXPECT_DOUBLE_EQ(tle.meanMotionDotRevPerDay2, -0.00001273);
}

TEST(TleReading, NamedAndBareSetsWithWindowsLineEndsAndBlankLines)
{
    const std::string text = "ISS (ZARYA)\r\n" + kIss1 + "\r\n" + kIss2 + "\r\n\r\n" + kSl6a + "\n" + kSl6b +
                             "\n   \n0 MOLNIYA 1-83\n" + kMolniya1 + "   \n" + kMolniya2;
    std::vector<Tle> tles;
    TleError error;
    ASSERT_TRUE(ParseTleText(text, &tles, &error)) << error.Text();
    ASSERT_EQ(tles.size(), 3u);
    EXPECT_EQ(tles[0].name, "ISS (ZARYA)");
    EXPECT_EQ(tles[0].firstLineNumber, 1);
    EXPECT_EQ(tles[1].name, "");
    EXPECT_EQ(tles[1].catalogueNumber, 16925);
    EXPECT_EQ(tles[1].firstLineNumber, 5);
    EXPECT_EQ(tles[2].name, "MOLNIYA 1-83"); // the "0 " of three-line sets dropped
    EXPECT_EQ(tles[2].firstLineNumber, 8);
    EXPECT_EQ(DescribeTle(tles[0]), "ISS (ZARYA) (25544)");
    // An unnamed set is described by its catalogue number alone.
    EXPECT_EQ(DescribeTle(tles[1]), "16925");
}

TEST(TleReading, AlphaFiveCatalogueNumbers)
{
    Tle tle;
    TleError error;
    // Both lines get the same Alpha-5 number and a recomputed checksum, so neither the mismatch
    // check nor the checksum check fires.
    ASSERT_TRUE(ParseTleLines(WithChecksum(Replaced(kIss1, 3, "A0001")), WithChecksum(Replaced(kIss2, 3, "A0001")),
                              &tle, &error))
        << error.Text();
    // The letter stands for the leading digits: A0001 is 100001 and Z9999 is 339999.
    EXPECT_EQ(tle.catalogueNumber, 100001);
    ASSERT_TRUE(ParseTleLines(WithChecksum(Replaced(kIss1, 3, "Z9999")), WithChecksum(Replaced(kIss2, 3, "Z9999")),
                              &tle, &error));
    EXPECT_EQ(tle.catalogueNumber, 339999);
}

// One refused text: a label for the trace, the expected problem and 1-based line, and a part of
// the message. The line is 0 where no line is to blame.
struct BadText {
    const char* fault;
    std::string text;
    TleProblem problem;
    int lineNumber;
    const char* told; // a part of the message
};

TEST(TleReading, FaultsAreRefusedWithTheirLine)
{
    const std::string name = "ISS (ZARYA)\n";
    const BadText cases[] = {
        {"checksum column changed", name + kIss1 + "\n" + Replaced(kIss2, 69, "2") + "\n", TleProblem::kBadChecksum, 3,
         "column 69 says 2, the line's digits add up to 1"},
        {"a digit changed", name + Replaced(kIss1, 20, "8") + "\n" + kIss2 + "\n", TleProblem::kBadChecksum, 2,
         "bad checksum"},
        {"no checksum digit", name + kIss1 + "\n" + Replaced(kIss2, 69, "x") + "\n", TleProblem::kBadChecksum, 3,
         "checksum digit"},
        {"line cut short", name + kIss1.substr(0, 60) + "\n" + kIss2 + "\n", TleProblem::kTruncatedLine, 2,
         "60 columns where there are 69"},
        {"a column too many", name + kIss1 + "\n" + kIss2 + "0\n", TleProblem::kWrongColumns, 3,
         "70 columns where there are 69"},
        {"columns shifted", name + WithChecksum(kIss1.substr(0, 17) + kIss1.substr(18) + " ") + "\n" + kIss2,
         TleProblem::kWrongColumns, 2, "column 18 should be the blank after the international designator"},
        {"decimal point moved", name + kIss1 + "\n" + WithChecksum(Replaced(kIss2, 11, " 5.")) + "\n",
         TleProblem::kWrongColumns, 3, "column 12 should be the inclination's decimal point"},
        {"line 2's columns in line 1", name + Replaced(kIss2, 1, "1") + "\n" + kIss2, TleProblem::kWrongColumns, 2,
         "column 24 should be the epoch's decimal point"},
        {"catalogue numbers differ", name + kIss1 + "\n" + WithChecksum(Replaced(kIss2, 3, "25545")) + "\n",
         TleProblem::kNumberMismatch, 3, "line 2 is of catalogue number 25545, its line 1 of 25544"},
        {"letter in the inclination", name + kIss1 + "\n" + WithChecksum(Replaced(kIss2, 9, " 51.6a92")),
         TleProblem::kBadField, 3, "the inclination in degrees from 0 to 180 (columns 9-16) is not valid: ' 51.6a92'"},
        {"inclination out of range", name + kIss1 + "\n" + WithChecksum(Replaced(kIss2, 9, "251.6392")),
         TleProblem::kBadField, 3, "inclination"},
        {"blank in the eccentricity", name + kIss1 + "\n" + WithChecksum(Replaced(kIss2, 27, "00 5156")),
         TleProblem::kBadField, 3, "eccentricity"},
        {"no mean motion", name + kIss1 + "\n" + WithChecksum(Replaced(kIss2, 53, " 0.00000000")),
         TleProblem::kBadField, 3, "mean motion"},
        {"bad B*", name + WithChecksum(Replaced(kIss1, 54, " 1027x-3")) + "\n" + kIss2, TleProblem::kBadField, 2,
         "B* (columns 54-61)"},
        {"epoch day 0", name + WithChecksum(Replaced(kIss1, 19, "19000.82137887")) + "\n" + kIss2,
         TleProblem::kBadField, 2, "the epoch's day of the year"},
        {"bad classification", name + WithChecksum(Replaced(kIss1, 8, "X")) + "\n" + kIss2, TleProblem::kBadField, 2,
         "classification"},
        {"line 2 missing", name + kIss1 + "\n", TleProblem::kMissingLine, 2, "line 1 of a set without its line 2"},
        {"line 2 missing before the next set", name + kIss1 + "\nCBERS 2\n", TleProblem::kMissingLine, 3,
         "line 2 of the set whose line 1 is line 2"},
        {"line 2 alone", kIss2 + "\n", TleProblem::kMissingLine, 1, "line 2 of a set without its line 1"},
        {"a name without its lines", "ISS (ZARYA)\nCBERS 2\n" + kIss1 + "\n" + kIss2, TleProblem::kMissingLine, 1,
         "the name 'ISS (ZARYA)' has no element lines"},
        {"a name at the end", kIss1 + "\n" + kIss2 + "\nCBERS 2\n", TleProblem::kMissingLine, 3, "CBERS 2"},
        {"nothing", "\n\n", TleProblem::kNoElementSets, 0, "no two-line element sets"},
        {"a web page", "<html>\n<body>Not found</body>\n</html>\n", TleProblem::kMissingLine, 1, "<html>"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<Tle> tles;
        TleError error;
        EXPECT_FALSE(ParseTleText(c.text, &tles, &error));
        EXPECT_EQ(error.problem, c.problem) << error.Text();
        EXPECT_EQ(error.lineNumber, c.lineNumber) << error.Text();
        EXPECT_NE(error.what.find(c.told), std::string::npos) << error.Text();
        if (c.lineNumber > 0) {
            EXPECT_EQ(error.Text().rfind("line " + std::to_string(c.lineNumber) + ": ", 0), 0u);
        }
    }
}

TEST(TleReading, Files)
{
    std::vector<Tle> tles;
    TleError error;
    ASSERT_TRUE(ReadTleFile(kFixtures + "/satellites.tle", &tles, &error)) << error.Text();
    EXPECT_EQ(tles.size(), 3u);
    // A failed read after a successful one leaves tles empty, not holding the three earlier sets.
    EXPECT_FALSE(ReadTleFile(kFixtures + "/no-such.tle", &tles, &error));
    EXPECT_EQ(error.problem, TleProblem::kUnreadableFile);
    // With no line to blame, Text() is the system's message alone, with no line prefix.
    EXPECT_EQ(error.Text(), "No such file or directory");
    EXPECT_TRUE(tles.empty());
}

TEST(TleReading, ChoosingASatellite)
{
    std::vector<Tle> tles;
    TleError error;
    ASSERT_TRUE(ReadTleFile(kFixtures + "/satellites.tle", &tles, &error)) << error.Text();
    // Joins the found names with '|' in the order FindTles gives them.
    const auto names = [](const std::vector<const Tle*>& found) {
        std::string text;
        for (const Tle* tle : found) text += (text.empty() ? "" : "|") + tle->name;
        return text;
    };
    // Numbers match exactly; names match ignoring case, by part, and with surrounding blanks
    // trimmed.
    EXPECT_EQ(names(FindTles(tles, "25544")), "ISS (ZARYA)");
    EXPECT_EQ(names(FindTles(tles, "28057")), "CBERS 2");
    EXPECT_EQ(names(FindTles(tles, "iss (zarya)")), "ISS (ZARYA)");
    EXPECT_EQ(names(FindTles(tles, "molniya")), "MOLNIYA 1-83");
    EXPECT_EQ(names(FindTles(tles, " cbers 2 ")), "CBERS 2");
    // "a" is in ISS (ZARYA) and MOLNIYA 1-83 but not in CBERS 2, so two sets come back.
    EXPECT_EQ(names(FindTles(tles, "a")), "ISS (ZARYA)|MOLNIYA 1-83");
    EXPECT_EQ(names(FindTles(tles, "99999")), "");
    // An empty query matches nothing rather than every set.
    EXPECT_EQ(names(FindTles(tles, "")), "");
}

} // namespace
