#pragma once

#include <cstdint>
#include <string>

// Free bytes available to this user on the file system that holds path; for a path
// that does not exist yet, its nearest existing folder is asked. 0 when unknown.
int64_t FreeDiskBytes(const std::string& path);

// Tests replace the figure the file system would give; a negative value restores
// the real query.
void SetFreeDiskBytesForTesting(int64_t bytes);
