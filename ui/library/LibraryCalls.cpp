/*
 * Keeps one call table for the whole program; a ScopedLibraryCalls copies it aside when built and
 * writes that copy back when destroyed.
 */
#include "LibraryCalls.h"

namespace {

LibraryCalls& Table()
{
    static LibraryCalls calls;
    return calls;
}

} // namespace

LibraryCalls& Library() { return Table(); }

ScopedLibraryCalls::ScopedLibraryCalls(const LibraryCalls& calls) : saved_(Table()) { Table() = calls; }

ScopedLibraryCalls::~ScopedLibraryCalls() { Table() = saved_; }
