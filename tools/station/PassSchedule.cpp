/*
 * Answers when the station should receive: it asks the tracker for the first pass above the
 * minimum elevation within seven days from the given time, and reports a prediction error, no
 * pass, or the pass and whether it is already on. Describe formats a pass as one log line.
 */
#include "PassSchedule.h"

#include <cstdio>

CPassSchedule::Next CPassSchedule::At(orbit::UtcTime now)
{
    Next next;
    std::optional<orbit::Pass> pass;
    const orbit::Sgp4Error error =
        tracker_.NextPass(now, orbit::AddSeconds(now, kSearchDays * 86400.0), minElevationDeg_, &pass);
    if (error != orbit::Sgp4Error::kNone) {
        next.problem = orbit::DescribeTle(tracker_.Elements()) + " cannot be predicted: " + orbit::Sgp4ErrorText(error);
        return next;
    }
    if (!pass) {
        char text[96];
        std::snprintf(text, sizeof text, "no pass above %.1f deg within %.0f days", minElevationDeg_, kSearchDays);
        next.problem = text;
        return next;
    }
    next.found = true;
    next.pass = *pass;
    // A pass counts as on when it was already running at the search start or its AOS is not later
    // than now.
    next.inPass = pass->inProgressAtStart || pass->aos <= now;
    return next;
}

std::string CPassSchedule::Describe(const orbit::Pass& pass)
{
    // Dropping the first 11 characters leaves the time of day, as in "10:27:10Z"; only AOS keeps
    // its date.
    const std::string tca = orbit::FormatIso8601(pass.tca).substr(11);
    const std::string los = orbit::FormatIso8601(pass.los).substr(11);
    char text[160];
    std::snprintf(text, sizeof text, "AOS %s, highest %.1f deg at %s, LOS %s", orbit::FormatIso8601(pass.aos).c_str(),
                  pass.maxElevationDeg, tca.c_str(), los.c_str());
    return text;
}
