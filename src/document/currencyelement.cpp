#include "document/currencyelement.h"

#include "document/decimaltext.h"
#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/form.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"

#include <cmath>

namespace orva {

namespace {

constexpr StringId kNotANumber = 1645;
constexpr StringId kAboveMax = 1644;

} // namespace

CurrencyElement::CurrencyElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : BaseElement(page, node, placement, ElementType::Currency)
{
    m_noformated = node.hasAttribute(QStringLiteral("noformated"))
        && node.getAttribute(QStringLiteral("noformated")) != QLatin1String("1");
    const TMSXMLDOMNode check = checkOf(node);
    m_maxText = check.getAttribute(QStringLiteral("max")).trimmed();
    m_max = TextToFloatSafe(m_maxText);
    m_lengthText = requireLength(node);
    const auto length = parseNumber(m_lengthText);
    if (!length || *length <= 0 || *length > 32)
        throwLengthInvalid();
    // "15.2": 15 integer digits and 2 decimals.
    const qsizetype dot = m_lengthText.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        m_width = int(*length);
    } else {
        m_precision = m_lengthText.mid(dot + 1).toInt();
        m_width = m_lengthText.left(dot).toInt() + m_precision;
    }
    const TMSXMLDOMNode print = node.firstChildElement(QStringLiteral("print"));
    m_alignment = print ? print.getAttribute(QStringLiteral("alignment")) : QString();
    if (m_alignment.isEmpty())
        m_alignment = QStringLiteral("right");
}

QString CurrencyElement::Validate(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return {};
    const auto value = parseNumber(text);
    if (!value)
        return GetString(kNotANumber);
    // Compared in long double with a tolerance: scaled machine integers overflow from
    // 15-digit amounts on.
    if (m_max != 0 && *value > m_max + 1e-5L)
        return GetString(kAboveMax) + QLatin1Char(' ') + m_maxText + QLatin1Char('.');
    return {};
}

QString CurrencyElement::formatted(const QString &text) const
{
    if (text.isEmpty())
        return text;
    const auto result = decimal::rounded(text, m_precision);
    return result ? *result : text;
}

QString CurrencyElement::prepareStored(const QString &text) const
{
    if (text.isEmpty())
        return text;
    if (!IsNumber(text)) {
        // Formula results are texts; one that is not a number is kept rather than failing
        // the whole recalculation.
        AddLogMessage(QStringLiteral("[CurrencyElement.SetValue]: значение \"") + text
                + QStringLiteral("\" не является числом (") + place() + QLatin1Char(')'),
            {}, LogError);
        return text;
    }
    return formatted(text);
}

bool CurrencyElement::addsOnMerge() const
{
    // Amounts of simple forms add up; the taxpayer's own data and marked amounts do not.
    return form().kind() == FormKind::Simple
        && !defaultValue().contains(QLatin1String("@passport.uves")) && options().addingonmerge;
}

QString CurrencyElement::normalizeLoaded(const QString &input, const QString &previous, bool add)
{
    QString text = input;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text = text.trimmed();
    if (!text.isEmpty()) {
        const auto canonical = decimal::canonical(text);
        if (!canonical)
            throwMismatch(input);
        text = *canonical;
    }
    if (add && addsOnMerge()) {
        decimal::Sum sum;
        sum.add(text);
        sum.add(previous);
        text = sum.text();
    }
    if (reestr() && reestr()->isAmount() && !text.isEmpty()) {
        ReestrAmountTemplate *amount = reestr()->amount();
        amount->tag = tag();
        amount->value = text;
        amount->present = !(text == QLatin1String("0")
            && DocumentExceptions::zeroAmountIsAbsent(document().type()));
    }
    return text;
}

} // namespace orva
