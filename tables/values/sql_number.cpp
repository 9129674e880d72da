#include "sql_number.h"

#include <cmath>

#include "field_scan.h"

namespace dbfconv {

namespace {

// Integers below this are doubles exactly: SQLite's text-to-real conversion
// gives them unrounded.
constexpr uint64_t kExactInDouble = uint64_t{1} << 53;
constexpr size_t kMostDigits = 18;  // any such integer fits in 64 bits
// 5^25 fits in 64 bits; no fraction of more places divides 18 digits.
constexpr size_t kMostPlaces = 25;

}  // namespace

namespace {

// The common forms, known without the general scan: up to 18 digits with an
// optional minus (an integer); any text with a point whose last byte is a
// digit other than 0 and 5 (a fraction ending so is no real a double holds
// exactly, and any other such text is no number: text either way). False
// for every other text.
bool CommonForm(std::string_view text, SqlNumber *number) {
    if (text.empty()) return false;
    const bool negative = text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (!digits.empty() && digits.size() <= kMostDigits) {
        int64_t value = 0;
        size_t k = 0;
        for (; k < digits.size() && digits[k] >= '0' && digits[k] <= '9'; ++k) value = value * 10 + (digits[k] - '0');
        if (k == digits.size()) {
            number->kind = SqlNumber::Kind::Integer;
            number->integer = negative ? -value : value;
            return true;
        }
    }
    const char last = text.back();
    return last >= '1' && last <= '9' && last != '5' && text.find('.') != std::string_view::npos;
}

}  // namespace

SqlNumber NumericAffinityOf(std::string_view text) {
    SqlNumber number;
    if (CommonForm(text, &number)) return number;
    size_t i = 0, n = text.size();
    // SQLite ignores blanks on either side.
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    const bool negative = i < n && text[i] == '-';
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const size_t wholeBegin = i;
    i = field_scan::DigitsEnd(bytes, i, n);
    const size_t wholeEnd = i;
    const bool point = i < n && text[i] == '.';
    if (point) ++i;
    const size_t fractionBegin = i;
    i = field_scan::DigitsEnd(bytes, i, n);
    size_t fractionEnd = i;
    if (i != n || (wholeEnd == wholeBegin && fractionEnd == fractionBegin)) return number;

    // The value is digits / 10^scale: trailing zeros of the fraction and
    // leading zeros change nothing.
    while (fractionEnd > fractionBegin && text[fractionEnd - 1] == '0') --fractionEnd;
    // A fraction ending in another digit than 5 is no multiple of 5^scale
    // (below): most money and measures, known at once.
    if (fractionEnd > fractionBegin && text[fractionEnd - 1] != '5') return number;
    uint64_t digits = 0;
    size_t count = 0;
    for (size_t k = wholeBegin; k < fractionEnd; ++k) {
        if (k == wholeEnd) k = fractionBegin;  // past the point
        if (k >= fractionEnd) break;
        if (digits == 0 && text[k] == '0') continue;
        if (++count > kMostDigits) return number;
        digits = digits * 10 + static_cast<uint64_t>(text[k] - '0');
    }
    const size_t scale = fractionEnd - fractionBegin;
    if (scale > kMostPlaces) return number;
    if (scale == 0) {
        // "42" is stored as an integer; so is "42.0", which SQLite reads as a
        // real first: exact while it is below 2^53.
        if (point && digits >= kExactInDouble) return number;
        number.kind = SqlNumber::Kind::Integer;
        number.integer = negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
        return number;
    }
    // digits / 10^scale = (digits / 5^scale) / 2^scale: exact in a double when
    // 5^scale divides the digits and the quotient has at most 53 bits.
    uint64_t five = 1;
    for (size_t k = 0; k < scale; ++k) five *= 5;
    if (digits % five != 0 || digits / five >= kExactInDouble) return number;
    const double magnitude = std::ldexp(static_cast<double>(digits / five), -static_cast<int>(scale));
    number.kind = SqlNumber::Kind::Real;
    number.real = negative ? -magnitude : magnitude;
    return number;
}

}  // namespace dbfconv
