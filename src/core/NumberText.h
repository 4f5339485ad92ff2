#pragma once
// The program's number texts: the fixed and the general format, and parsing,
// always with the decimal separator of the locale and without group separators.
#include <string>

namespace druvik {

// The decimal separator in use: set once at start from the system locale
// (a comma in a Russian locale); tests set it explicitly.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Fixed format with precision P and D decimals: the value rounded, halves away
// from zero, to at most P significant digits and D decimals. A value whose integer
// part has more than P digits is written in the exponent form (1,23E003).
std::string FormatFixed(long double value, int precision, int decimals);

// General format: up to 15 significant digits, no trailing zeros; the exponent
// form for magnitudes of 10^15 and more and for non-zero magnitudes below 0.0001.
std::string FormatGeneral(long double value);

// Parses a number written with the given decimal separator: optional spaces, sign,
// digits with at most one separator, an optional exponent. Group separators,
// infinities, NaN and values out of range are refused (false).
bool ParseNumber(const std::string& text, long double& value, char separator);
inline bool ParseNumber(const std::string& text, long double& value)
{
    return ParseNumber(text, value, DecimalSeparator());
}

// Parses a whole 32-bit signed number (optional spaces and sign, decimal digits).
bool ParseInt(const std::string& text, long long& value);

} // namespace druvik
