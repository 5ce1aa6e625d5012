#pragma once

#include <string>

// Walks the arguments of a command-line program: options as "--name value" or
// "--name=value", and plain arguments.
class CArgumentReader {
public:
    CArgumentReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

    bool AtEnd() const { return next_ >= argc_; }
    // The next argument; of "--name=value" only "--name", the value waits for Value.
    std::string Next();
    // The value of the option just read; false when there is none.
    bool Value(std::string* value);

private:
    int argc_;
    char** argv_;
    int next_ = 1;
    bool havePending_ = false;
    std::string pending_;
};

// Lets a write beyond a file-size limit (ulimit -f) fail with EFBIG, reported like a
// full disk, instead of ending the program without a word.
void IgnoreFileSizeSignal();

// Prints "program: message" and a hint to --help on stderr; returns the exit status 1.
int ReportUsageError(const char* program, const std::string& message);
// Prints "program 1.40 (Moravel 1.28)"; returns the exit status 0.
int PrintVersion(const char* program);

// Whole text as a finite number; false for anything else.
bool ParseNumber(const std::string& text, double* value);
// Whole text as an integer within [low, high]; false for anything else.
bool ParseInteger(const std::string& text, long long low, long long high, long long* value);
