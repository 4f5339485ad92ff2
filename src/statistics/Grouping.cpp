#include "Grouping.h"

#include "core/CheckedMath.h"

#include <algorithm>
#include <vector>

namespace druvik {

namespace {

constexpr const char* TooManyClasses = "Слишком много классов для одной выборки";
constexpr const char* NoClasses = "Группировка не дает ни одного класса";
constexpr const char* ClassTooFull = "В классе больше частиц, чем вмещает запись выборки";
constexpr uint64_t MaxEntryCount = 65535; // the largest count an entry holds

// The sample's entries sorted by size with the running totals of their counts,
// so that the particles of a class (lo, hi] are counted without a pass per class.
class SortedCounts {
public:
    explicit SortedCounts(const TSizeSample& s)
    {
        const int n = std::min<int>(s.Count, MaxSampleEntries);
        FValues.reserve(n);
        std::vector<std::pair<double, uint16_t>> entries;
        entries.reserve(n);
        for (int i = 1; i <= n; ++i)
            entries.emplace_back(s.Values[i].value(), s.Counts[i]);
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        FTotals.assign(1, 0);
        for (const auto& [v, c] : entries) {
            FValues.push_back(v);
            FTotals.push_back(FTotals.back() + c);
        }
    }
    // Entries whose size is at most x.
    size_t AtMost(double x) const
    {
        return static_cast<size_t>(std::upper_bound(FValues.begin(), FValues.end(), x) - FValues.begin());
    }
    // Entries whose size is below x.
    size_t Below(double x) const
    {
        return static_cast<size_t>(std::lower_bound(FValues.begin(), FValues.end(), x) - FValues.begin());
    }
    // The true sum of the counts of the sorted entries [from, to).
    uint64_t Sum(size_t from, size_t to) const
    {
        if (to <= from)
            return 0;
        return FTotals[to] - FTotals[from];
    }

private:
    std::vector<double> FValues;
    std::vector<uint64_t> FTotals;
};

// Writes the classes (lower, bound 1], (bound 1, bound 2], ... into the sample.
// The first class also takes a size of exactly mn when the stored lower bound
// could not lie below it (a step of 0, or one lost in rounding mn - step), so
// that the smallest particle always lands in a class; sizes of 0 and below
// land in none. A class of more particles than its 16-bit count field holds
// is refused before anything is written.
void FillClasses(TSizeSample& Sample, const std::vector<Real48>& bounds, Real48 mn, Real48 lower)
{
    const SortedCounts sorted(Sample);
    std::vector<uint16_t> counts(bounds.size());
    size_t from = (mn > 0 && lower >= mn) ? sorted.Below(mn.value()) : sorted.AtMost(lower.value());
    for (size_t k = 0; k < bounds.size(); ++k) {
        const size_t to = std::max(from, sorted.AtMost(bounds[k].value()));
        const uint64_t particles = sorted.Sum(from, to);
        if (particles > MaxEntryCount)
            throw GroupingError(ClassTooFull);
        counts[k] = static_cast<uint16_t>(particles);
        from = to;
    }
    Sample.Count = static_cast<uint16_t>(bounds.size());
    for (size_t k = 0; k < bounds.size(); ++k) {
        Sample.Values[k + 1] = bounds[k];
        Sample.Counts[k + 1] = counts[k];
    }
}

void CheckClassCount(int64_t n)
{
    if (n > MaxSampleEntries)
        throw GroupingError(TooManyClasses);
    if (n < 1)
        throw GroupingError(NoClasses);
}

// Bounds mn + step*k for k = 1..n, each stored as Real48.
std::vector<Real48> Bounds(Real48 mn, Real48 step, int n)
{
    std::vector<Real48> bounds;
    bounds.reserve(n);
    for (int k = 1; k <= n; ++k)
        bounds.push_back(Real48(Add(mn, Mul(step, k))));
    return bounds;
}

Real48 LowerBound(Real48 mn, Real48 step)
{
    const Real48 lower = Sub(mn, step);
    return lower > 0 ? lower : Real48(0);
}

} // namespace

GroupingSuggestion SuggestGrouping(const TSizeSample& Sample)
{
    const int n = std::min<int>(Sample.Count, MaxSampleEntries);
    int32_t total = 0;
    for (int i = 1; i <= n; ++i)
        total += Sample.Counts[i];
    GroupingSuggestion s;
    s.Intervals = static_cast<int32_t>(Round(Sqrt(total)));
    Real48 largest = 0;
    for (int i = 1; i <= n; ++i)
        if (Sample.Values[i] > largest)
            largest = Sample.Values[i];
    s.Length = Div(largest, s.Intervals);
    s.Particles = static_cast<int32_t>(IntDiv(total, s.Intervals));
    return s;
}

void GroupByIntervals(TSizeSample& Sample, int32_t n)
{
    const Real48 mn = SampleMin(Sample.Count, Sample.Values);
    const Real48 mx = SampleMax(Sample.Count, Sample.Values);
    const Real48 step = Div(Sub(mx, mn), n);
    CheckClassCount(n);
    const Real48 lower = LowerBound(mn, step);
    std::vector<Real48> bounds = Bounds(mn, step, n);
    // The step is stored rounded, so n steps can end just short of the largest
    // size; the last class reaches it whatever the rounding.
    if (bounds.back() < mx)
        bounds.back() = mx;
    FillClasses(Sample, bounds, mn, lower);
}

void GroupByLength(TSizeSample& Sample, Real48 Length)
{
    const Real48 mn = SampleMin(Sample.Count, Sample.Values);
    const Real48 mx = SampleMax(Sample.Count, Sample.Values);
    const int64_t n = Round(Div(mx, Length));
    CheckClassCount(n);
    const Real48 lower = LowerBound(mn, Length);
    FillClasses(Sample, Bounds(mn, Length, static_cast<int>(n)), mn, lower);
}

void GroupByParticles(TSizeSample& Sample, int32_t K)
{
    const int count = std::min<int>(Sample.Count, MaxSampleEntries);
    std::vector<std::pair<Real48, uint16_t>> entries;
    entries.reserve(count);
    for (int i = 1; i <= count; ++i)
        entries.emplace_back(Sample.Values[i], Sample.Counts[i]);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 1; i <= count; ++i) {
        Sample.Values[i] = entries[i - 1].first;
        Sample.Counts[i] = entries[i - 1].second;
    }
    if (K <= 0)
        throw GroupingError(NoClasses);
    const int groups = count / K;
    CheckClassCount(groups);
    for (int k = 1; k <= groups; ++k) {
        Sample.Values[k] = entries[static_cast<size_t>(K) * k - 1].first;
        Sample.Counts[k] = static_cast<uint16_t>(K);
    }
    Sample.Count = static_cast<uint16_t>(groups);
}

} // namespace druvik
