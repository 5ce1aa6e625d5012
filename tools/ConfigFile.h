#pragma once

#include <string>
#include <vector>

// A configuration file of "key = value" lines; '#' starts a comment, blank lines are
// skipped. The keys are the long options of the command line without their dashes,
// so each line becomes one option ("--key value") and the same code reads both.
struct ConfigLine {
    int number = 0;
    std::string key;
    std::string value;
};

// The lines of the file; false with "FILE: reason" or "FILE:LINE: reason".
bool ReadConfigFile(const std::string& path, std::vector<ConfigLine>* lines, std::string* error);

// The arguments a line stands for: "--key value", or "--key" alone for an option
// that takes no value when the value says yes (and nothing when it says no); false
// with the reason when such an option has a value that is neither.
bool ConfigLineArguments(const ConfigLine& line, const std::vector<std::string>& flags,
                         std::vector<std::string>* arguments, std::string* error);
