/*
 * Helpers the orbit tests share. They check whether the reference package and its interpreter are
 * installed, load the first element set of a fixture, set a line's checksum column right, and
 * split command output into rows of words.
 */
#include "OrbitTestSupport.h"

#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace orbittest {

bool ReferenceAvailable(std::string* skipMessage)
{
    struct stat info {};
    // stat only checks that both paths exist; it says nothing of whether they run.
    if (stat((kSgp4Package + "SGP4-VER.TLE").c_str(), &info) == 0 && stat(kPython.c_str(), &info) == 0) return true;
    *skipMessage =
        "python3-sgp4 is not installed (scripts/bootstrap installs it): no verification set in " + kSgp4Package;
    return false;
}

orbit::Tle FixtureSet(const std::string& name)
{
    std::vector<orbit::Tle> tles;
    orbit::TleError error;
    if (!orbit::ReadTleFile(kFixtures + "/" + name, &tles, &error)) {
        // The read error is thrown, and it fails the calling test with the file name and the
        // reason.
        throw std::runtime_error(name + ": " + error.Text());
    }
    return tles.front();
}

std::string WithChecksum(std::string line)
{
    // Column 69 is index 68; a line shorter than 69 characters comes back unchanged.
    if (line.size() >= 69) line[68] = static_cast<char>('0' + orbit::TleChecksum(line));
    return line;
}

std::vector<std::vector<std::string>> RowsOf(const std::string& output, const std::string& firstWord)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        if (!row.empty() && row[0] == firstWord) rows.push_back(row);
    }
    return rows;
}

} // namespace orbittest
