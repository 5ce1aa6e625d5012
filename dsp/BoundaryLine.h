#pragma once

// The line of chip boundaries as a Kalman filter sees it: how far the boundary
// the clock keeps may be off (samples) and how far the chip period it keeps may
// be off (samples per chip), with their covariance. The boundary itself lives
// with the clock, which moves it by the shifts this class hands back.
class CBoundaryLine {
public:
    static constexpr double kSamplesPerChip = 10.0;
    static constexpr double kLargestErrorPpm = 1000.0;

    // Knows nothing yet: the boundary anywhere in a chip, the period within 500 ppm
    // of the one it keeps.
    void Open();
    void Reset();

    // A chip on: the boundary has moved on by the period's error too.
    void Predict();
    // A measurement of how far the boundary lies beyond the line, in samples, whose
    // expectation grows by slope per sample of error; returns the boundary's shift.
    double Update(double error, double slope, double variance);
    // The boundary moved by shift to where another estimate puts it, with this
    // variance; the period follows through its covariance with the boundary.
    void Follow(double shift, double variance);

    double Period() const { return period_; }
    double BoundaryVariance() const { return boundaryVariance_; }
    double PeriodVariance() const { return periodVariance_; }
    // How much the boundary's variance grows in a chip.
    double Growth() const;
    // The chip rate's error, in ppm (positive: chips faster than 800 a second).
    double ChipRateErrorPpm() const { return (kSamplesPerChip / period_ - 1.0) * 1e6; }

private:
    void MovePeriod(double change);

    double period_ = kSamplesPerChip;
    double boundaryVariance_ = 0.0;
    double covariance_ = 0.0;
    double periodVariance_ = 0.0;
};
