#pragma once
// Grouping a size sample into classes: entry k of a grouped sample is class k,
// its size the class's upper bound, its count the number of particles in it.
// Sizes, steps and bounds are Real48 values, compared as stored.
#include "core/SizeSample.h"

#include <cstdint>
#include <stdexcept>

namespace druvik {

// A grouping refused because its result would be no sound sample (more classes
// than a sample holds, no class at all, a class size that is not positive, a
// class of more than 65535 particles).
class GroupingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GroupingSuggestion {
    int32_t Intervals = 0;     // Round(Sqrt(total of particles))
    Real48 Length;             // the largest size / Intervals
    int32_t Particles = 0;     // total of particles div Intervals
};

// The suggested parameters; a sample without particles raises the floating-point
// error of dividing by 0 intervals (invalid operation or division by zero).
GroupingSuggestion SuggestGrouping(const TSizeSample& Sample);

// n classes of equal width from the smallest to the largest size. n = 0 raises the
// floating-point error of the step; n < 1 or n > 10000 is refused, and so is a
// class that would hold more than 65535 particles. Nothing is changed when it
// fails.
void GroupByIntervals(TSizeSample& Sample, int32_t n);

// Classes of the given width from the smallest size; their number is
// Round(largest / length). A length of 0 raises the floating-point error; fewer
// than 1 or more than 10000 classes, or a class of more than 65535 particles,
// are refused. Nothing is changed when it fails.
void GroupByLength(TSizeSample& Sample, Real48 Length);

// Sorts the entries by ascending size, then makes classes of K entries each,
// counted K particles, sized by their largest entry. K of 0 or below, or larger
// than the number of entries, is refused after the sort: the sample stays sorted.
void GroupByParticles(TSizeSample& Sample, int32_t K);

} // namespace druvik
