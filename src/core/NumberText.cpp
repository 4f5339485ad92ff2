/*
 * Formats long doubles by decomposing them into a decimal digit string and an exponent through
 * snprintf, rounding that string half away from zero, then laying it out in exponent or positional
 * form with the shared separator g_separator. ParseNumber checks the text by hand, builds a copy
 * in C notation with '.', and converts it with strtold_l in the C locale, so the process locale
 * has no effect. ParseInt adds up the digits and keeps the result within the 32-bit range.
 */
#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace druvik {

namespace {

// Stays '.' until SetDecimalSeparator is called; formatting and the default ParseNumber both read
// it.
char g_separator = '.';

// The decimal digits of a non-zero magnitude: value = 0.d1 d2 ... * 10^(exponent + 1),
// i.e. d1 stands at the place 10^exponent. Eighteen significant digits, as the
// extended type carries, are taken before any rounding to fewer digits.
struct Digits {
    std::string digits; // without leading zeros; empty for 0
    int exponent = 0;   // place of the first digit
    bool negative = false;
};

Digits Decompose(long double value)
{
    Digits d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buf[64];
    // One digit before the point and 17 after: 1234.5 gives "1.23450000000000000e+03", so digits
    // "123450000000000000" and exponent 3.
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    // buf: d.ddddddddddddddddde[+-]XX (the point may be the C locale's other separator)
    std::string s(buf);
    const auto epos = s.find('e');
    // Index 1 is skipped, whatever separator the C library wrote there.
    d.digits = s.substr(0, 1) + s.substr(2, epos - 2);
    d.exponent = std::atoi(s.c_str() + epos + 1);
    return d;
}

// Keeps `keep` leading digits, rounding half away from zero on the next digit.
// keep 0 rounds at the place above the first digit; keep < 0 gives 0.
void RoundDigits(Digits& d, int keep)
{
    if (d.digits.empty())
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    // Example: digits "99" with keep 1 round up to "9" plus a carry, become "0", grow to "10" with
    // the exponent raised by one, and end as "1".
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            d.digits[i] += 1;
        }
    }
    // Trailing zeros are dropped so that the digit count is the significant count; the layout
    // functions pad with zeros again.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

std::string ExponentForm(const Digits& d, int minExpDigits)
{
    std::string out;
    if (d.negative)
        out += '-';
    // Callers pass only non-empty digits, because a zero never reaches this form.
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += g_separator;
        out += d.digits.substr(1);
    }
    out += 'E';
    int e = d.exponent;
    if (e < 0) {
        out += '-';
        e = -e;
    }
    std::string exp = std::to_string(e);
    // Pads the exponent, so exponent 3 with minExpDigits 3 gives "E003".
    while (static_cast<int>(exp.size()) < minExpDigits)
        exp.insert(exp.begin(), '0');
    out += exp;
    return out;
}

// Plain positional form with exactly `decimals` decimals (or as many as needed when negative).
std::string PositionalForm(const Digits& d, int decimals)
{
    std::string intPart, fracPart;
    if (d.digits.empty()) {
        intPart = "0";
        fracPart.assign(std::max(decimals, 0), '0');
    } else {
        const int n = static_cast<int>(d.digits.size());
        // The digit at place p is index exponent - p, and places outside the string are zeros.
        // Example: digits "12345" with exponent 1 (12.345) give the integer part "12".
        for (int place = std::max(d.exponent, 0); place >= 0; --place) {
            const int idx = d.exponent - place;
            intPart += (idx >= 0 && idx < n) ? d.digits[idx] : '0';
        }
        // With decimals < 0 the fraction runs to the last significant digit: for 12.345, min(1 - 5
        // + 1, 0) = -3 gives "345".
        const int lastPlace = decimals >= 0 ? -decimals : std::min(d.exponent - n + 1, 0);
        for (int place = -1; place >= lastPlace; --place) {
            const int idx = d.exponent - place;
            fracPart += (idx >= 0 && idx < n) ? d.digits[idx] : '0';
        }
    }
    std::string out;
    // A value rounded away to nothing, or a negative zero, prints without a sign.
    if (d.negative && !d.digits.empty())
        out += '-';
    out += intPart;
    if (!fracPart.empty()) {
        out += g_separator;
        out += fracPart;
    }
    return out;
}

} // namespace

char DecimalSeparator()
{
    return g_separator;
}

void SetDecimalSeparator(char separator)
{
    g_separator = separator;
}

std::string FormatFixed(long double value, int precision, int decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    Digits d = Decompose(value);
    if (!d.digits.empty())
        RoundDigits(d, std::min(precision, d.exponent + 1 + decimals));
    // More integer digits than P switch to the exponent form; minExpDigits is D only when D <= 4,
    // else 0.
    if (!d.digits.empty() && d.exponent + 1 > precision)
        return ExponentForm(d, decimals <= 4 ? decimals : 0);
    return PositionalForm(d, decimals);
}

std::string FormatGeneral(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    Digits d = Decompose(value);
    RoundDigits(d, 15);
    if (d.digits.empty())
        return "0";
    // Example: 1E15 has exponent 15 and 0.00001 has exponent -5, so both take the exponent form.
    if (d.exponent >= 15 || d.exponent < -4)
        return ExponentForm(d, 0);
    return PositionalForm(d, -1);
}

bool ParseNumber(const std::string& text, long double& value, char separator)
{
    size_t i = 0, n = text.size();
    // Only spaces are skipped, not tabs.
    while (i < n && text[i] == ' ')
        ++i;
    std::string c;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        c += text[i++];
    int mantDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        c += text[i++];
        ++mantDigits;
    }
    // Only the given separator counts: with ',' the text "1.5" stops at '.' and fails the end
    // check.
    if (i < n && text[i] == separator) {
        ++i;
        c += '.';
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            c += text[i++];
            ++mantDigits;
        }
    }
    // ",5" is accepted, while "," or "e5" alone is refused.
    if (mantDigits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        c += 'e';
        if (i < n && (text[i] == '+' || text[i] == '-'))
            c += text[i++];
        int expDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            c += text[i++];
            ++expDigits;
        }
        // An exponent mark with no digits, as in "1e", is refused.
        if (expDigits == 0)
            return false;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return false;
    errno = 0;
    char* end = nullptr;
    // Independent of the C library's current locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    long double v = strtold_l(c.c_str(), &end, cLocale);
    // An overflowing text converts to an infinity and is refused here.
    if (end == c.c_str() || *end != '\0' || std::isinf(v) || std::isnan(v))
        return false;
    value = v;
    return true;
}

bool ParseInt(const std::string& text, long long& value)
{
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    int digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        // Stopping once the value passes 2^31 keeps long digit runs from overflowing, while
        // 2147483648 still passes so that "-2147483648" parses.
        if (v > 2147483648LL)
            return false;
        ++digits;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (digits == 0 || i != n)
        return false;
    v = negative ? -v : v;
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    value = v;
    return true;
}

} // namespace druvik
