// The click measure of the sound tests: what a render carries above 3 kHz. A steady low guitar
// tone has almost nothing there, so a step, a corner or a zipper an edit makes stands out at once
// against the sound before and after it.
#pragma once

#include <initializer_list>
#include <vector>

namespace testkit {

// Eighth-order Butterworth high-pass at 3 kHz in double precision, run from the first sample: a
// 110 Hz tone lies some 230 dB down, far below the float noise of any rendered output.
std::vector<double> above_3k(const std::vector<float>& x, double rate);

// 20 log10(v), and -400 for nothing at all.
double db(double v);

// The content above 3 kHz of one or more channels of a render at `rate`, filtered once.
class HighBand {
public:
    HighBand(std::initializer_list<const std::vector<float>*> channels, double rate);
    // The largest magnitude over every channel in [from, to) seconds, dBFS.
    double peak_db(double from, double to) const;

private:
    std::vector<std::vector<double>> bands_;
    double rate_;
};

}  // namespace testkit
