#pragma once

#include <optional>

// The station's place on the WGS-84 ellipsoid: latitude, longitude and altitude, the
// keys that sharing and the orbit both take.
struct StationPlace {
    std::optional<double> latitudeDeg;  // north positive
    std::optional<double> longitudeDeg; // east positive
    double altitudeM = 0.0;
};
