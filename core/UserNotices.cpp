#include "UserNotices.h"

#include <cstdio>

void StderrNotices::ShowError(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

void StderrNotices::ShowNetNotice(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
