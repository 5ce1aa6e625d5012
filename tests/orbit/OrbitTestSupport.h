#pragma once

#include "Tle.h"

#include <string>
#include <vector>

// Where the orbit tests find their data: the fixtures beside them, and the published
// SGP4 verification set and propagator that Debian's python3-sgp4 ships.
namespace orbittest {

const std::string kFixtures = ORBIT_FIXTURES;
const std::string kReferenceScript = ORBIT_REFERENCE_SCRIPT;
const std::string kSgp4Package = "/usr/lib/python3/dist-packages/sgp4/";
// Debian's own Python, which has the package; another python3 may come first on PATH.
const std::string kPython = "/usr/bin/python3";

// True when python3-sgp4 is there; else the message for a skipped test.
bool ReferenceAvailable(std::string* skipMessage);

// The first element set of a fixture.
orbit::Tle FixtureSet(const std::string& name);

// A line with its checksum column made right, to test one fault at a time.
std::string WithChecksum(std::string line);

// The output of a command's lines that begin with a word, split at blanks.
std::vector<std::vector<std::string>> RowsOf(const std::string& output, const std::string& firstWord);

} // namespace orbittest
