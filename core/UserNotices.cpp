/*
 * StderrNotices routes all three kinds of notice through Print, which writes lead_ and then the
 * text as one stderr line.
 */
#include "UserNotices.h"

#include <cstdio>

void StderrNotices::ShowError(const QString& text) { Print(text); }

void StderrNotices::ShowStatusNotice(const QString& text) { Print(text); }

void StderrNotices::ShowNetNotice(const QString& text) { Print(text); }

void StderrNotices::Print(const QString& text) const { std::fprintf(stderr, "%s\n", qPrintable(lead_ + text)); }
