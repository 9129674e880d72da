#include "pgsql_type.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cell_rules.h"
#include "field_scan.h"
#include "unknown_types.h"

namespace dbfconv {

namespace {

// The most digits an unconstrained numeric takes before and after the point.
constexpr int64_t kNumericWholeDigits = 131072;
constexpr int64_t kNumericFractionDigits = 16383;

constexpr uint64_t ExponentMarks(uint64_t word) { return cells::Equal(word, 'e') | cells::Equal(word, 'E'); }

// A number as its significant digits and where the point stands among them:
// value = 0.digits × 10^point, negated when negative.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; empty for zero
    int64_t point = 0;
};

bool ParseDecimal(std::string_view text, Decimal *d) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d->negative = true;
        ++i;
    }
    const size_t whole = i;
    while (i < text.size() && field_scan::IsDecimalDigit(text[i])) d->digits += text[i++];
    d->point = static_cast<int64_t>(i - whole);
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && field_scan::IsDecimalDigit(text[i])) d->digits += text[i++];
    }
    if (d->digits.empty()) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool down = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (i == text.size()) return false;
        // Saturated: an exponent this large leaves every type's range anyway.
        int64_t exponent = 0;
        for (; i < text.size() && field_scan::IsDecimalDigit(text[i]); ++i) {
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1 << 20);
        }
        d->point += down ? -exponent : exponent;
    }
    if (i != text.size()) return false;
    const size_t lead = std::min(d->digits.find_first_not_of('0'), d->digits.size());
    d->digits.erase(0, lead);
    d->point -= static_cast<int64_t>(lead);
    while (!d->digits.empty() && d->digits.back() == '0') d->digits.pop_back();
    return true;
}

// Whether a whole number of these digits lies within [-limit - 1, limit].
bool WithinInteger(const Decimal &d, std::string_view limit, std::string_view negativeLimit) {
    const std::string_view bound = d.negative ? negativeLimit : limit;
    if (d.point > static_cast<int64_t>(bound.size())) return false;
    const std::string whole = d.digits + std::string(static_cast<size_t>(d.point) - d.digits.size(), '0');
    return whole.size() < bound.size() || whole <= bound;
}

}  // namespace

std::string PgsqlType::Name() const {
    switch (kind) {
        case PgsqlKind::Integer: return "integer";
        case PgsqlKind::Bigint: return "bigint";
        case PgsqlKind::Numeric:
            if (precision == 0) return "numeric";
            return "numeric(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
        case PgsqlKind::Double: return "double precision";
        case PgsqlKind::Date: return "date";
        case PgsqlKind::Timestamp: return "timestamp";
        case PgsqlKind::Boolean: return "boolean";
        case PgsqlKind::Varchar: return "varchar(" + std::to_string(precision) + ")";
        case PgsqlKind::Text: break;
        case PgsqlKind::Bytea: return "bytea";
    }
    return "text";
}

bool PgsqlType::Numeric() const {
    return kind == PgsqlKind::Integer || kind == PgsqlKind::Bigint || kind == PgsqlKind::Numeric ||
           kind == PgsqlKind::Double;
}

PgsqlType PgsqlTypeOf(const Column &column, bool typedValues) {
    if (!typedValues) return {};
    if (!column.typed) {
        const bool varchar = FieldTypeOf(column.type, column.layout).pgsql == PgsqlAs::Varchar;
        if (varchar && column.length > 0) return {PgsqlKind::Varchar, column.length, 0};
        return {};
    }
    if (IsUnknownType(column.type, column.layout, column.length)) return {};  // text, or the bytes shown as text
    switch (FieldTypeOf(column.type, column.layout).pgsql) {
        case PgsqlAs::Number:
            // The header's decimals say what a writer meant, not what its
            // bytes hold: "1.255" and "9e99" fit a field of 5 and 4 bytes
            // with no decimals. Only a single digit is surely an integer.
            if (column.length <= 1) return {PgsqlKind::Integer};
            return {PgsqlKind::Numeric};
        case PgsqlAs::Integer: return {PgsqlKind::Integer};
        case PgsqlAs::Currency: return {PgsqlKind::Numeric, 19, 4};  // 64 bits in units of 1/10000
        case PgsqlAs::Double: return {PgsqlKind::Double};
        case PgsqlAs::Date: return {PgsqlKind::Date};
        case PgsqlAs::Timestamp: return {PgsqlKind::Timestamp};
        case PgsqlAs::Boolean: return {PgsqlKind::Boolean};
        case PgsqlAs::Bytea: return {PgsqlKind::Bytea};
        case PgsqlAs::Varchar:  // C, whose values are never typed
        case PgsqlAs::Text: break;
    }
    return {};  // M, V, and any letter whose values are text
}

bool PgsqlNumberText(const PgsqlType &type, std::string_view number, std::string *scratch, std::string_view *text) {
    *text = number;
    if (type.kind == PgsqlKind::Double) {
        // PostgreSQL refuses what would become infinity or zero, as strtod
        // tells by ERANGE.
        scratch->assign(number);
        errno = 0;
        const double value = std::strtod(scratch->c_str(), nullptr);
        return errno != ERANGE || (value != 0 && !std::isinf(value));
    }
    if (!type.Numeric()) return true;
    // A plain decimal as it is stored, trailing zeros and all: numeric
    // keeps the scale it is given ("34.50").
    const bool exponent = cells::Any<ExponentMarks>(number.data(), number.size());
    if (type.kind == PgsqlKind::Numeric && type.precision == 0 && !exponent) return true;
    Decimal d;
    if (!ParseDecimal(number, &d)) return false;
    if (d.digits.empty()) {
        *text = "0";
        return true;
    }
    const int64_t size = static_cast<int64_t>(d.digits.size());
    const int64_t wholeDigits = std::max<int64_t>(d.point, 0);
    const int64_t fractionDigits = std::max<int64_t>(size - d.point, 0);
    bool fits = false;
    switch (type.kind) {
        case PgsqlKind::Integer: fits = fractionDigits == 0 && WithinInteger(d, "2147483647", "2147483648"); break;
        case PgsqlKind::Bigint:
            fits = fractionDigits == 0 && WithinInteger(d, "9223372036854775807", "9223372036854775808");
            break;
        default:
            if (type.precision == 0) {
                fits = wholeDigits <= kNumericWholeDigits && fractionDigits <= kNumericFractionDigits;
            } else {
                fits = wholeDigits <= static_cast<int64_t>(type.precision) - type.scale && fractionDigits <= type.scale;
            }
    }
    if (!fits) return false;
    scratch->clear();
    if (d.negative) *scratch += '-';
    if (d.point <= 0) {
        *scratch += "0." + std::string(static_cast<size_t>(-d.point), '0') + d.digits;
    } else if (d.point >= size) {
        *scratch += d.digits + std::string(static_cast<size_t>(d.point - size), '0');
    } else {
        *scratch += d.digits.substr(0, static_cast<size_t>(d.point)) + "." + d.digits.substr(static_cast<size_t>(d.point));
    }
    *text = *scratch;
    return true;
}

}  // namespace dbfconv
