/*
 * Holds a decimal amount whose field length "B.D" fixes the width and the number of decimals.
 * Validate checks the number, the optional maximum and the integer length. storedForm turns input
 * into the rounded fixed-notation text that is stored. holdError reports only a non-number or too
 * many decimals. normalizeLoaded turns file text into canonical form, adds the previous value when
 * merging and copies the result into the registry amount.
 */
#include "document/currencyelement.h"

#include "document/decimaltext.h"
#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/form.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"

#include <cmath>
#include <optional>

namespace orva {

namespace {

constexpr StringId kNotANumber = 1645;
constexpr StringId kAboveMax = 1644;
constexpr StringId kIntegerTooLong = 103034;

// The digits before the point, without a sign.
qsizetype integerPart(const QString &number)
{
    // Example: "-123.45" gives start 1 and dot 4, so 3 digits; "42" gives 2.
    const qsizetype start = number.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    return (dot < 0 ? number.size() : dot) - start;
}

} // namespace

CurrencyElement::CurrencyElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : BaseElement(page, node, placement, ElementType::Currency)
{
    m_noformated = node.hasAttribute(QStringLiteral("noformated"))
        && node.getAttribute(QStringLiteral("noformated")) != QLatin1String("1");
    const TMSXMLDOMNode check = checkOf(node);
    m_maxText = check.getAttribute(QStringLiteral("max")).trimmed();
    // The max text is kept for messages and parsed for comparison; a parsed 0 means no limit.
    m_max = TextToFloatSafe(m_maxText);
    m_lengthText = requireLength(node);
    const auto length = parseNumber(m_lengthText);
    // The length must be a number above 0 and at most 32, or construction fails.
    if (!length || *length <= 0 || *length > 32)
        throwLengthInvalid();
    // "15.2": 15 integer digits and 2 decimals.
    const qsizetype dot = m_lengthText.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        m_width = int(*length);
    } else {
        m_precision = m_lengthText.mid(dot + 1).toInt();
        // For "15.2" the precision is 2 and the width is 15 + 2 = 17; without a point the whole
        // number is the width.
        m_width = m_lengthText.left(dot).toInt() + m_precision;
    }
    const TMSXMLDOMNode print = node.firstChildElement(QStringLiteral("print"));
    m_alignment = print ? print.getAttribute(QStringLiteral("alignment")) : QString();
    // A missing print child or alignment attribute gives right alignment.
    if (m_alignment.isEmpty())
        m_alignment = QStringLiteral("right");
}

int CurrencyElement::integerDigits() const
{
    const int total = m_width - m_precision;
    // total is B again: "15.2" gives 15 - 2 - 1 = 12 and "10" gives 10, while a small field such
    // as "2.2" still allows 1 digit.
    return m_precision > 0 ? qMax(1, total - m_precision - 1) : total;
}

StoredValue CurrencyElement::storedForm(const QString &input) const
{
    QString text = input;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    if (const QString error = textError(text); !error.isEmpty())
        return { {}, error };
    // Formula results come in the general format, exponent notation included.
    const auto fixed = decimal::fixedNotation(text);
    if (!fixed)
        return { {}, GetStringOr(kNotANumber, QStringLiteral("Значение не является числом.")) };
    // The integer length is checked after rounding, because rounding can carry into a new integer
    // digit, as 99.999 becomes 100.00.
    const QString result = *decimal::rounded(*fixed, m_precision);
    if (integerPart(result) > integerDigits())
        return { {},
            GetStringOr(kIntegerTooLong, QStringLiteral("слишком длинная целая часть числа")) };
    return { result, {} };
}

QString CurrencyElement::holdError(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return {};
    if (const QString error = textError(text); !error.isEmpty())
        return error;
    const auto value = decimal::canonical(text.trimmed());
    if (!value)
        return GetStringOr(kNotANumber, QStringLiteral("Значение не является числом."));
    // An integer part too long for the field is a finding of its own in the check.
    const qsizetype dot = value->indexOf(QLatin1Char('.'));
    // Decimals are counted on the canonical text: with precision 2, a canonical "1.234" has 5 - 1
    // - 1 = 3 decimals and is refused.
    if (dot >= 0 && value->size() - dot - 1 > m_precision) {
        return QStringLiteral("Допускается не более %1 знаков после точки.").arg(m_precision);
    }
    return {};
}

QString CurrencyElement::Validate(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return {};
    const auto value = parseNumber(text);
    if (!value)
        return GetStringOr(kNotANumber, QStringLiteral("Значение не является числом."));
    if (const QString error = textError(text); !error.isEmpty())
        return error;
    // Compared in long double with a tolerance: scaled machine integers overflow from
    // 15-digit amounts on.
    if (m_max != 0 && *value > m_max + 1e-5L)
        return GetStringOr(kAboveMax, QStringLiteral("Значение не может быть больше"))
            + QLatin1Char(' ') + m_maxText + QLatin1Char('.');
    // Decimals beyond the precision are rounded away when the value is stored; an integer
    // part too long for the field never fits.
    if (integerPart(*decimal::canonical(text.trimmed())) > integerDigits())
        return GetStringOr(kIntegerTooLong, QStringLiteral("слишком длинная целая часть числа"));
    return {};
}

QString CurrencyElement::formatted(const QString &text) const
{
    if (text.isEmpty())
        return text;
    const auto result = decimal::rounded(text, m_precision);
    // When rounding fails, the text is shown unchanged rather than emptied.
    return result ? *result : text;
}

bool CurrencyElement::addsOnMerge() const
{
    // Amounts of simple forms add up; the taxpayer's own data and marked amounts do not.
    return form().kind() == FormKind::Simple
        && !defaultValue().contains(QLatin1String("@passport.uves")) && options().addingonmerge;
}

bool CurrencyElement::loadsAsStored(const QString &text)
{
    return decimal::isCanonical(text);
}

QString CurrencyElement::normalizeLoaded(const QString &input, const QString &previous, bool add)
{
    // An amount in its stored form comes back as the same text: nothing more to do.
    std::optional<QString> canonical;
    if (!input.isEmpty())
        canonical = decimal::canonical(input);
    QString text;
    // isSharedWith is true when canonical handed back the input's own data, which means the input
    // was already canonical, so the comma and trimming pass is skipped.
    if (canonical && canonical->isSharedWith(input)) {
        text = std::move(*canonical);
    } else {
        text = input;
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        text = text.trimmed();
        if (!text.isEmpty()) {
            canonical = decimal::canonical(text);
            // Text that is still not a number after the comma and trimming pass goes to
            // throwMismatch with the original input.
            if (!canonical)
                throwMismatch(input);
            text = *canonical;
        }
    }
    // Merging adds the previous value only when addsOnMerge allows it, so "1.5" loaded over "2" is
    // stored as the sum of both.
    if (add && addsOnMerge()) {
        decimal::Sum sum;
        sum.add(text);
        sum.add(previous);
        text = sum.text();
    }
    // Only a non-empty amount updates the registry template, and it overwrites the template's tag
    // and value.
    if (reestr() && reestr()->isAmount() && !text.isEmpty()) {
        ReestrAmountTemplate *amount = reestr()->amount();
        amount->tag = tag();
        amount->value = text;
        // A "0" is marked absent for the document types that DocumentExceptions lists; any other
        // amount is present.
        amount->present = !(text == QLatin1String("0")
            && DocumentExceptions::zeroAmountIsAbsent(document().type()));
    }
    return text;
}

} // namespace orva
