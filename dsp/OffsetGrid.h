#pragma once

#include <array>

// The chances of the chips' true boundary lying at each offset from a line, in
// steps of a 32nd of a sample up to a sample either way. Where chips are cut at
// whole samples a Gaussian is a poor picture of what the samples tell: between
// two jumps of the cut every offset that gives the same cuts is as likely as the
// next, and those beyond are all but ruled out. The grid keeps that shape; a
// floor under each chance lets the line move again when the chips say so.
class COffsetGrid {
public:
    static constexpr int kOffsets = 65;
    static constexpr double kStep = 1.0 / 32.0;

    // Chances about the line, Gaussian with this standard deviation.
    void Start(double sigma);
    // The chances spread by this variance (the period may be a little off).
    void Spread(double variance);
    // A boundary whose line lies at position, in samples from the end of the newest
    // sample, is cut at the sample nearest the line, floor(position + 0.5), or one
    // either side. The samples about that cut may make a cut a sample earlier, at
    // it and a sample later more or less likely (likelihood): the cut the chances
    // and that favour, -1, 0 or 1 from the nearest.
    int Favoured(double position, const std::array<double, 3>& likelihood = {1.0, 1.0, 1.0}) const;
    // The chances take the likelihood in.
    void Weigh(double position, const std::array<double, 3>& likelihood);
    // Moves the grid by whole steps so that its chances stay about its middle;
    // returns how far it moved the line, in samples.
    double Recentre();
    // The mean of the offsets and their variance, in samples.
    void Moments(double* mean, double* variance) const;

private:
    static constexpr int kCentre = kOffsets / 2;

    class Shares;

    double chance_[kOffsets] = {};
};
