/*
 * Exact arithmetic on decimal number texts. Each operation turns a text into digit strings and
 * joins them back through canonical(Parts). split reads a text that IsNumber accepts.
 * fixedNotation and rounded move or round digits as text. Sum keeps a 128-bit integer scaled to
 * the longest fraction seen, plus a long double it falls back to once it overflows. RunningSum
 * reads through readExact and keeps a bound on its magnitude, so values can be added and removed
 * while its result still matches a fresh Sum. Both print their result through scaledText.
 */
#include "document/decimaltext.h"

#include "foundation/textnum.h"

namespace orva::decimal {

namespace {

// Always keeps at least one digit: "0012" gives "12" and "000" gives "0". An empty text stays
// empty.
QString stripLeadingZeros(const QString &digits)
{
    qsizetype at = 0;
    while (at + 1 < digits.size() && digits.at(at) == QLatin1Char('0'))
        ++at;
    return digits.mid(at);
}

// Unlike stripLeadingZeros, this can return an empty text: "500" gives "5" and "000" gives "".
QString stripTrailingZeros(QString digits)
{
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits;
}

// Adds one to a text of digits.
QString increment(const QString &digits)
{
    QString result = digits;
    // Walks from the last digit. Each '9' becomes '0' and carries left, and the first other digit
    // goes up by one, so "129" gives "130".
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result[i] == QLatin1Char('9')) {
            result[i] = QLatin1Char('0');
        } else {
            result[i] = QChar(result[i].unicode() + 1);
            return result;
        }
    }
    // Only reached when every digit was '9', or when the text was empty: "99" gives "100" and ""
    // gives "1".
    return QLatin1Char('1') + result;
}

// Fractions longer than this, after their trailing zeros are removed, are not summed exactly.
constexpr int kMaxScale = 18;
// Beyond this magnitude the scaled value could overflow on the next addition.
const __int128 kLimit = __int128(1) << 120;

} // namespace

// Expects the text to be valid, because only IsNumber decides. The sign is taken off first, so the
// separator search only sees digits and the point.
std::optional<Parts> split(const QString &text)
{
    if (!IsNumber(text))
        return std::nullopt;
    QString t = text.trimmed();
    Parts parts;
    if (t.startsWith(QLatin1Char('-'))) {
        parts.negative = true;
        t.remove(0, 1);
    }
    // A "." wins over a ",", so a "," counts as the separator only when the text has no ".".
    qsizetype separator = t.indexOf(QLatin1Char('.'));
    if (separator < 0)
        separator = t.indexOf(QLatin1Char(','));
    parts.integer = separator < 0 ? t : t.left(separator);
    parts.fraction = separator < 0 ? QString() : t.mid(separator + 1);
    // Keeps the Parts rule that the integer part is never empty: ".5" becomes "0" and "5".
    if (parts.integer.isEmpty())
        parts.integer = QStringLiteral("0");
    return parts;
}

// Works on views and allocates only the result. For example, "-0012.500" becomes "-12.5".
QString canonical(const Parts &parts)
{
    QStringView integer = parts.integer;
    qsizetype at = 0;
    // Stops one short of the end so that an all-zero integer keeps one digit.
    while (at + 1 < integer.size() && integer[at] == u'0')
        ++at;
    integer = integer.mid(at);
    QStringView fraction = parts.fraction;
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    // A value equal to zero drops its sign, so "-0.000" becomes "0".
    const bool zero = integer == u"0" && fraction.isEmpty();
    const bool sign = parts.negative && !zero;
    // Written in one allocation: sums and stored amounts pass through here on every edit.
    QString result;
    result.reserve((sign ? 1 : 0) + integer.size() + (fraction.isEmpty() ? 0 : 1 + fraction.size()));
    if (sign)
        result += QLatin1Char('-');
    result += integer;
    if (!fraction.isEmpty()) {
        result += QLatin1Char('.');
        result += fraction;
    }
    return result;
}

// True for a text canonical() would give back unchanged, which is what stored values are.
bool isCanonical(const QString &text)
{
    // Scans the text by hand to avoid split's copies. Most stored values pass, and then canonical
    // returns them untouched.
    const qsizetype size = text.size();
    const QChar *chars = text.constData();
    qsizetype i = chars && size > 0 && chars[0] == QLatin1Char('-') ? 1 : 0;
    const qsizetype integerStart = i;
    while (i < size && chars[i] >= QLatin1Char('0') && chars[i] <= QLatin1Char('9'))
        ++i;
    const qsizetype integerLength = i - integerStart;
    // Rejects texts with no integer digit ("", "-", ".5") and integers with a leading zero
    // ("012"). A single "0" is allowed.
    if (integerLength == 0 || (integerLength > 1 && chars[integerStart] == QLatin1Char('0')))
        return false;
    // An integer-only text is canonical unless it is "-0".
    if (i == size)
        return !(integerStart == 1 && integerLength == 1 && chars[1] == QLatin1Char('0'));
    // After the integer, only a "." followed by at least one more character may come, so "12." and
    // "12x" fail.
    if (chars[i] != QLatin1Char('.') || ++i == size)
        return false;
    for (; i < size; ++i) {
        if (chars[i] < QLatin1Char('0') || chars[i] > QLatin1Char('9'))
            return false;
    }
    // The last fraction digit must not be zero, so "1.50" fails. "-0.5" passes because its value
    // is not zero.
    return chars[size - 1] != QLatin1Char('0');
}

std::optional<QString> canonical(const QString &text)
{
    // Fast path: a text that is already canonical is returned as it is, with no split.
    if (isCanonical(text))
        return text;
    const auto parts = split(text);
    if (!parts)
        return std::nullopt;
    return canonical(*parts);
}

// Only takes the exponent path when canonical gives nothing. The text is then cut at the first 'e'
// or 'E'.
std::optional<QString> fixedNotation(const QString &text)
{
    if (auto plain = canonical(text))
        return plain;
    const QString t = text.trimmed();
    qsizetype e = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    // Needs at least one character before the 'e' and one after it.
    if (e <= 0 || e + 1 >= t.size())
        return std::nullopt;
    const QString mantissa = t.left(e);
    QString exponentText = t.mid(e + 1);
    if (exponentText.startsWith(QLatin1Char('+')))
        exponentText.remove(0, 1);
    bool ok = false;
    const int exponent = exponentText.toInt(&ok);
    // Rejects an exponent that does not parse, that ends in something other than a digit, or that
    // is outside ±400. It also rejects a mantissa that contains ",".
    if (!ok || exponentText.isEmpty() || !isAsciiDigit(exponentText.back()) || exponent > 400
        || exponent < -400 || mantissa.contains(QLatin1Char(',')))
        return std::nullopt;
    auto parts = split(mantissa);
    if (!parts)
        return std::nullopt;
    // Shift the decimal point textually: all digits, then where the point goes.
    QString digits = parts->integer + parts->fraction;
    // The new position of the point is the integer length plus the exponent. For "-2.5e-3", the
    // digits are "25" and the point is 1−3=−2. Two zeros are prepended, giving "0025" with the
    // point at 0, and the result is "-0.0025".
    qsizetype point = parts->integer.size() + exponent;
    if (point < 0) {
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    } else if (point > digits.size()) {
        digits.append(QString(point - digits.size(), QLatin1Char('0')));
    }
    Parts shifted;
    shifted.negative = parts->negative;
    // A point at 0 leaves no integer digits, so "0" keeps the Parts rule. Leading zeros from
    // padding are stripped by canonical.
    shifted.integer = point == 0 ? QStringLiteral("0") : digits.left(point);
    shifted.fraction = digits.mid(point);
    return canonical(shifted);
}

std::optional<QString> rounded(const QString &text, int decimals)
{
    auto parts = split(text);
    if (!parts)
        return std::nullopt;
    // A negative number of decimals is treated as zero.
    decimals = qMax(0, decimals);
    // Only rounds when there are more fraction digits than kept. Otherwise the value only goes
    // through canonical.
    if (parts->fraction.size() > decimals) {
        const QString kept = parts->fraction.left(decimals);
        const QString dropped = parts->fraction.mid(decimals);
        const QChar first = dropped.at(0);
        // Tells whether everything after the first dropped digit is zero, which separates an exact
        // half from more than a half.
        const bool restZero = stripTrailingZeros(dropped.mid(1)).isEmpty();
        bool up = first > QLatin1Char('5') || (first == QLatin1Char('5') && !restZero);
        // On an exact half, the last kept digit decides, and odd rounds up. "2.345" at 2 decimals
        // stays "2.34", and "2.355" becomes "2.36". The sign plays no part, so negatives round by
        // magnitude.
        if (first == QLatin1Char('5') && restZero) {
            const QChar last = kept.isEmpty() ? parts->integer.back() : kept.back();
            up = (last.unicode() - '0') % 2 == 1;
        }
        // The integer and kept digits are joined so that a carry can cross the point. For "9.99"
        // at 1 decimal, "99" becomes "100", which splits into "10" and "0" and gives "10".
        QString digits = parts->integer + kept;
        if (up)
            digits = increment(digits);
        parts->integer = digits.left(digits.size() - decimals);
        parts->fraction = digits.right(decimals);
        if (parts->integer.isEmpty())
            parts->integer = QStringLiteral("0");
    }
    return canonical(*parts);
}

// Compares the sign first, then the length of the digits without leading zeros, then the digits as
// text. For "-12" against "-3", the magnitude is larger by length, so the result is negated to −1.
int compareIntegers(const QString &a, const QString &b)
{
    const bool negA = a.startsWith(QLatin1Char('-'));
    const bool negB = b.startsWith(QLatin1Char('-'));
    QString digitsA = stripLeadingZeros(negA ? a.mid(1) : a);
    QString digitsB = stripLeadingZeros(negB ? b.mid(1) : b);
    // "-0", "000" and a bare "-" all count as zero, with sign 0.
    const bool zeroA = digitsA == QLatin1String("0") || digitsA.isEmpty();
    const bool zeroB = digitsB == QLatin1String("0") || digitsB.isEmpty();
    const int signA = zeroA ? 0 : (negA ? -1 : 1);
    const int signB = zeroB ? 0 : (negB ? -1 : 1);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    int magnitude = 0;
    if (digitsA.size() != digitsB.size())
        magnitude = digitsA.size() < digitsB.size() ? -1 : 1;
    else
        magnitude = digitsA.compare(digitsB) < 0 ? -1 : (digitsA == digitsB ? 0 : 1);
    return signA < 0 ? -magnitude : magnitude;
}

// Raises the sum's scale one decimal at a time. The limit is checked before each multiplication,
// so the product cannot overflow __int128. On overflow it stops, leaving m_scale below the
// requested scale.
void Sum::rescale(int scale)
{
    while (m_scale < scale) {
        if (m_value > kLimit || m_value < -kLimit) {
            m_overflow = true;
            return;
        }
        m_value *= 10;
        ++m_scale;
    }
}

// Returns true when the text has been dealt with, including the empty text, which counts nothing.
// Returns false to hand the text to add's general reading.
bool Sum::addPlain(const QString &text)
{
    // The stored form of amounts ("-1234.5"): read in place, without copies or a second parse.
    const qsizetype size = text.size();
    if (size == 0)
        return true;
    const QChar *chars = text.constData();
    qsizetype i = 0;
    const bool negative = chars[0] == QLatin1Char('-');
    if (negative)
        ++i;
    __int128 value = 0;
    int digits = 0;
    // −1 means no point has been seen yet, so a second "." falls through to the else branch and
    // returns false.
    int scale = -1;
    for (; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // 36 digits fit well inside __int128, which needs about 39. Longer texts go to the
            // general path.
            if (++digits > 36)
                return false;
            value = value * 10 + (c - u'0');
            if (scale >= 0)
                ++scale;
        } else if (c == u'.' && scale < 0) {
            scale = 0;
        } else {
            return false;
        }
    }
    // A bare "-" or "." has no digits and is left to the general reading.
    if (digits == 0)
        return false;
    scale = qMax(scale, 0);
    // Trailing fraction zeros are dropped, so "1.50" is read as 15 at scale 1.
    while (scale > 0 && value % 10 == 0) {
        value /= 10;
        --scale;
    }
    // A fraction that is too fine goes to add, which then marks the sum as overflowed.
    if (scale > kMaxScale)
        return false;
    // Counted and added to the fallback before any exactness check, so text() still has a value
    // after overflow.
    ++m_count;
    long double approximate = static_cast<long double>(value);
    for (int k = 0; k < scale; ++k)
        approximate /= 10;
    m_fallback += negative ? -approximate : approximate;
    if (m_overflow)
        return true;
    // Brings the sum and the value to the same scale. For a sum of 1.25 (125 at scale 2) plus
    // "3.5" (35 at scale 1), the value becomes 350 and the sum 475, which prints as "4.75".
    rescale(scale);
    for (int k = scale; k < m_scale && !m_overflow; ++k) {
        if (value > kLimit)
            m_overflow = true;
        value *= 10;
    }
    if (m_overflow)
        return true;
    m_value += negative ? -value : value;
    if (m_value > kLimit || m_value < -kLimit)
        m_overflow = true;
    return true;
}

// Only reached for texts addPlain refused. A text that split rejects is neither counted nor
// summed.
void Sum::add(const QString &text)
{
    if (addPlain(text))
        return;
    const auto parts = split(text);
    if (!parts)
        return;
    ++m_count;
    m_fallback += TextToFloatSafe(text);
    if (m_overflow)
        return;
    QString fraction = stripTrailingZeros(parts->fraction);
    // The count and fallback are already updated, so only exactness is lost here.
    if (fraction.size() > kMaxScale) {
        m_overflow = true;
        return;
    }
    // After this, m_scale is at least the fraction length, so the padding below never truncates.
    // For "1,5" with m_scale 2, the digits become "1" + "50" = 150.
    rescale(int(fraction.size()));
    if (m_overflow)
        return;
    const QString digits
        = stripLeadingZeros(parts->integer) + fraction.leftJustified(m_scale, QLatin1Char('0'));
    if (digits.size() > 36) {
        m_overflow = true;
        return;
    }
    __int128 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - '0');
    m_value += parts->negative ? -value : value;
    if (m_value > kLimit || m_value < -kLimit)
        m_overflow = true;
}

namespace {

// The canonical text of value / 10^scale.
QString scaledText(__int128 value, int scale)
{
    // Digits are written from the end of the buffer backwards, least significant first.
    __int128 magnitude = value < 0 ? -value : value;
    char16_t buffer[40]; // 2^127 has 39 digits
    char16_t *const end = buffer + 40;
    char16_t *first = end;
    do {
        *--first = char16_t(u'0' + int(magnitude % 10));
        magnitude /= 10;
    } while (magnitude > 0);
    QString digits = QString::fromUtf16(first, end - first);
    // Pads so that at least one integer digit remains. A value of 5 at scale 2 becomes "005",
    // which splits into "0" and "05" and gives "0.05".
    if (digits.size() <= scale)
        digits = digits.rightJustified(scale + 1, QLatin1Char('0'));
    Parts parts;
    parts.negative = value < 0;
    parts.integer = digits.left(digits.size() - scale);
    parts.fraction = digits.right(scale);
    return canonical(parts);
}

// A running sum stays exact while the magnitudes of every value it was ever given add up to
// less than this at its scale. Then no partial sum of the values it holds, in any order, comes
// near the limit where Sum gives up on exactness, so a fresh Sum of them gives the same text.
const __int128 kRunningLimit = __int128(1) << 110;

// NotNumber is ignored by the caller, and TooLarge makes a RunningSum inexact.
enum class Reading { NotNumber, Exact, TooLarge };

// The value of a number text as an integer at `*scale` decimals (trailing zeros dropped), read
// as Sum reads it: texts that are not numbers count nothing.
Reading readExact(const QString &text, __int128 *value, int *scale)
{
    const qsizetype size = text.size();
    const QChar *chars = text.constData();
    qsizetype i = 0;
    bool negative = false;
    QString general;
    if (size > 0 && chars[0] == QLatin1Char('-'))
        negative = true, ++i;
    // The stored form first ("-1234.5"); anything else through the general reading.
    bool plain = size > i;
    for (qsizetype k = i; k < size && plain; ++k) {
        const char16_t c = chars[k].unicode();
        plain = (c >= u'0' && c <= u'9') || c == u'.';
    }
    plain = plain && text.count(QLatin1Char('.')) <= 1;
    QString digits;
    QString fraction;
    if (plain) {
        const QStringView rest = QStringView(text).mid(i);
        const qsizetype point = rest.indexOf(QLatin1Char('.'));
        digits = (point < 0 ? rest : rest.left(point)).toString();
        fraction = point < 0 ? QString() : rest.mid(point + 1).toString();
        // A bare "." or "-." has no digits and counts nothing.
        if (digits.isEmpty() && fraction.isEmpty())
            return Reading::NotNumber;
    } else {
        const auto parts = split(text);
        if (!parts)
            return Reading::NotNumber;
        negative = parts->negative;
        digits = parts->integer;
        fraction = parts->fraction;
    }
    fraction = stripTrailingZeros(fraction);
    // Same scale limit as Sum, so a value Sum would not sum exactly also makes a RunningSum
    // inexact.
    if (fraction.size() > kMaxScale)
        return Reading::TooLarge;
    digits = stripLeadingZeros(digits) + fraction;
    __int128 result = 0;
    for (const QChar c : digits) {
        result = result * 10 + (c.unicode() - '0');
        // Checked after each digit, so the integer stops growing long before it could overflow
        // __int128.
        if (result >= kRunningLimit)
            return Reading::TooLarge;
    }
    *value = negative ? -result : result;
    *scale = int(fraction.size());
    return Reading::Exact;
}

} // namespace

QString Sum::text() const
{
    // After overflow, the exact integer is no longer kept up, so the long double total is reported
    // instead.
    if (m_overflow)
        return formatGeneral(m_fallback);
    return scaledText(m_value, m_scale);
}

void RunningSum::change(const QString &text, bool negate)
{
    // Inexactness is permanent. Empty texts change nothing.
    if (m_inexact || text.isEmpty())
        return;
    __int128 value = 0;
    int scale = 0;
    switch (readExact(text, &value, &scale)) {
    case Reading::NotNumber:
        return;
    case Reading::TooLarge:
        m_inexact = true;
        return;
    case Reading::Exact:
        break;
    }
    // Raising the scale also multiplies the magnitude bound, which can exceed the limit even when
    // the total itself is small.
    for (; m_scale < scale; ++m_scale) {
        m_value *= 10;
        m_magnitude *= 10;
        if (m_magnitude >= kRunningLimit) {
            m_inexact = true;
            return;
        }
    }
    for (int k = scale; k < m_scale; ++k) {
        value *= 10;
        if (value >= kRunningLimit || value <= -kRunningLimit) {
            m_inexact = true;
            return;
        }
    }
    // The magnitude only grows: adding and then removing "1.5" leaves the total at 0 but the bound
    // at 30 at scale 1. This keeps every partial sum in any order below the limit.
    m_magnitude += value < 0 ? -value : value;
    if (m_magnitude >= kRunningLimit) {
        m_inexact = true;
        return;
    }
    // Removing is adding the negated value, after the same scaling and checks.
    m_value += negate ? -value : value;
}

// Prints whatever the total holds, whether or not it is exact.
QString RunningSum::text() const
{
    return scaledText(m_value, m_scale);
}

} // namespace orva::decimal
