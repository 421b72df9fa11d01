/*
 * Checks and normalises a field of ASCII digits, 1 to 32 long, whose bounds and flags come from
 * the check node of its definition. storedForm turns typed input into the text to store. That text
 * loses its leading zeros unless the field is not-addition, RNN-CC or length-checked. Fixed-length
 * and sheet-number fields get zeros padded on again. normalizeLoaded applies the same rules to
 * text read from a file, and loadsAsStored answers whether that call would leave the text
 * unchanged. holdError decides whether text may be kept at all, and Validate adds the
 * exact-length, fixed-length and range rules.
 */
#include "document/numericelement.h"

#include "document/decimaltext.h"
#include "document/documentdata.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"

namespace orva {

namespace {

constexpr StringId kLengthMismatch = 1885;
constexpr StringId kDigitsOnly = 1641;
constexpr StringId kFixedLength = 1642;
constexpr StringId kBelowMin = 1643;
constexpr StringId kAboveMax = 1644;

// A bound counts only when it is digits with an optional leading minus and is not zero, so min="0"
// or a non-numeric max sets no bound.
bool isBound(const QString &text)
{
    const QString t = text.trimmed();
    return isAsciiDigits(t.startsWith(QLatin1Char('-')) ? t.mid(1) : t)
        && decimal::compareIntegers(t, QStringLiteral("0")) != 0;
}

} // namespace

NumericElement::NumericElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : BaseElement(page, node, placement, ElementType::Numeric)
{
    const TMSXMLDOMNode check = checkOf(node);
    if (isBound(check.getAttribute(QStringLiteral("max"))))
        m_max = check.getAttribute(QStringLiteral("max")).trimmed();
    if (isBound(check.getAttribute(QStringLiteral("min"))))
        m_min = check.getAttribute(QStringLiteral("min")).trimmed();
    const QString length = requireLength(node);
    bool ok = false;
    m_length = length.toInt(&ok);
    // A length that is not a number or lies outside 1..32 makes the definition invalid.
    if (!ok || m_length < 1 || m_length > 32)
        throwLengthInvalid();
    m_checkLength = check.getAttribute(QStringLiteral("check-length")) == QLatin1String("true");
    m_lengthFixed = check.getAttribute(QStringLiteral("is-length-fixed")) == QLatin1String("true");
    // Unlike the other flags, which need exactly "true", not-addition is set by any non-empty
    // value.
    m_notAddition = !check.getAttribute(QStringLiteral("not-addition")).isEmpty();
    m_rnnCC = check.getAttribute(QStringLiteral("is-RNN-CC")) == QLatin1String("true");
}

QString NumericElement::holdError(const QString &text) const
{
    // Empty text is always allowed; required-ness is not judged here.
    if (text.isEmpty())
        return {};
    if (const QString error = textError(text); !error.isEmpty())
        return error;
    if (!isAsciiDigits(text))
        return GetStringOr(kDigitsOnly, QStringLiteral("Допускаются только цифры."));
    // Only overlong text is refused here; a shorter one passes and is judged by Validate.
    if (text.size() > m_length)
        return GetStringOr(
            kLengthMismatch, QStringLiteral("Длина значения не соответствует заданной."));
    return {};
}

StoredValue NumericElement::storedForm(const QString &input) const
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    if (const QString error = textError(text); !error.isEmpty())
        return { {}, error };
    if (!isAsciiDigits(text)) {
        // A calculated whole number may come as "42.0" or "1E18": its digits are the value.
        const auto fixed = decimal::fixedNotation(text);
        // A value whose fixed notation still holds a non-digit, such as a fraction, is refused.
        if (!fixed || !isAsciiDigits(*fixed))
            return { {}, GetStringOr(kDigitsOnly, QStringLiteral("Допускаются только цифры.")) };
        text = *fixed;
    }
    // As reading a file stores it: leading zeros go unless the digits are an identifier,
    // fixed lengths are padded again.
    if (!m_notAddition && !m_rnnCC && !m_checkLength)
        text = *decimal::canonical(text);
    // Sheet numbers are padded to their length, as a file reads them back.
    if (((m_lengthFixed && !m_notAddition) || isSheetNumber()) && text.size() < m_length)
        text = text.rightJustified(m_length, QLatin1Char('0'));
    // Checked after padding, since padding only reaches m_length and canonicalising may shorten
    // but never lengthen the text.
    if (text.size() > m_length)
        return { {},
            GetStringOr(
                kLengthMismatch, QStringLiteral("Длина значения не соответствует заданной.")) };
    return { text, {} };
}

QString NumericElement::Validate(const QString &text) const
{
    if (text.isEmpty())
        return {};
    // The exact-length check comes before holdError, so a short value on a check-length field gets
    // the general length message, not the fixed-length one.
    if (m_checkLength && m_length != text.size())
        return GetStringOr(
            kLengthMismatch, QStringLiteral("Длина значения не соответствует заданной."));
    if (const QString error = holdError(text); !error.isEmpty())
        return error;
    // The fixed-length message carries the required length as its argument.
    if (m_lengthFixed && m_length != text.size())
        return GetFormattedString(kFixedLength, { QString::number(m_length) });
    // Values and bounds may have 32 digits: compared as digit strings, never as machine integers.
    if (!m_min.isEmpty() && decimal::compareIntegers(text, m_min) < 0)
        return GetStringOr(kBelowMin, QStringLiteral("Значение не может быть меньше"))
            + QLatin1Char(' ') + m_min + QLatin1Char('.');
    if (!m_max.isEmpty() && decimal::compareIntegers(text, m_max) > 0)
        return GetStringOr(kAboveMax, QStringLiteral("Значение не может быть больше"))
            + QLatin1Char(' ') + m_max + QLatin1Char('.');
    return {};
}

namespace {

// Digits without leading zeros: a number as the model stores it, its own normal form.
bool isStoredNumber(const QString &text)
{
    // "0" alone is a stored number; "007" is not, since the stored form has no leading zeros.
    const qsizetype n = text.size();
    const QChar *chars = text.constData();
    if (n == 0 || (n > 1 && chars[0] == QLatin1Char('0')))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned wrap-around makes any character below '0' a huge value, so one comparison
        // rejects both ends of the range.
        if (unsigned(chars[i].unicode()) - u'0' > 9u)
            return false;
    }
    return true;
}

} // namespace

bool NumericElement::loadsAsStored(const QString &text) const
{
    // A short value on a fixed-length, addable field would be padded on load, so it is not yet in
    // stored form.
    return isStoredNumber(text) && !(m_lengthFixed && !m_notAddition && text.size() < m_length);
}

QString NumericElement::normalizeLoaded(const QString &input, const QString &, bool)
{
    // Text already in stored form skips trimming and the IsNumber check.
    const bool stored = isStoredNumber(input);
    QString text = stored ? input : input.trimmed();
    if (!stored && !text.isEmpty() && !IsNumber(text))
        throwMismatch(input);
    // Only text that is not yet stored is canonicalised, and only on fields that drop leading
    // zeros; anything IsNumber accepts that is not plain ASCII digits is refused here.
    if (!stored && !m_notAddition && !m_rnnCC && !m_checkLength && !text.isEmpty()) {
        // Leading zeros go textually, so every digit of a long number stays.
        if (!isAsciiDigits(text))
            throwMismatch(input);
        text = *decimal::canonical(text);
    }
    // Padding also applies to stored-form input, so "42" on a fixed field of length 4 loads as
    // "0042".
    if (m_lengthFixed && !m_notAddition && !text.isEmpty() && text.size() < m_length)
        text = text.rightJustified(m_length, QLatin1Char('0'));
    return text;
}

} // namespace orva
