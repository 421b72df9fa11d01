#pragma once
// The text rules of the element views without their widgets: what a currency field accepts
// typed or pasted, how number fields are normalised when left, which help topics a hint link
// may open.

#include <QDate>
#include <QString>

#include <optional>

namespace orva {

// The `length` of a currency field: B characters in all, D of them decimals ("15.2").
struct CurrencyLength
{
    int total = 0; // B
    int decimals = 0; // D
    // "B" or "B.D"; B 0 when the text is not a length.
    static CurrencyLength parse(const QString &text);
    // Digits before the separator: B - D - 1 with decimals (room for the separator), else B.
    int integerDigits() const;
};

namespace currencyinput {

// "5-" becomes "-5": a minus anywhere moves to the front.
QString minusToFront(const QString &text);
// Whether `text` (minus already in front) is within the field's rules: digits, at most one
// "." (only with decimals), the integer and decimal digit limits, at most B characters plus
// one for a minus. `digitsOnly` fields take digits alone.
bool fits(const QString &text, const CurrencyLength &length, bool digitsOnly);
// A pasted text cut to the same rules: foreign characters dropped, a "," read as ".", the
// integer part and the decimals cut to their limits. Without decimals a pasted fraction is
// kept for the rounding on leaving.
QString cut(const QString &text, const CurrencyLength &length, bool digitsOnly);
// What an edit turns `previous` into when the edit produced `edited`: the edit itself when it
// fits, `previous` for a single typed character that does not (the key is discarded), the
// cut text for a paste.
QString afterEdit(
    const QString &previous, const QString &edited, const CurrencyLength &length, bool digitsOnly);
// The text stored when the field is left: the number rounded to D decimals (halves to even)
// without trailing zeros; empty for a text that is not a number.
QString normalized(const QString &text, const CurrencyLength &length);

} // namespace currencyinput

// The start of the period after the one holding `date`: the first of the next month (kind
// 1) or of the next quarter (kind 2), "dd.mm.yyyy"; empty for another kind or an invalid date.
QString nextPeriodStart(const QDate &date, int kind);

// The date field's text with the mask's blanks: empty when it holds no digit.
bool isEmptyDateText(const QString &text);

// The file a hint-pane link opens: `target` as a topic inside `helpFolder`/`helpFile`. Nothing
// for a target that is empty, absolute, carries a scheme or a "..", or leaves the folder.
std::optional<QString> helpTopicPath(
    const QString &helpFolder, const QString &helpFile, const QString &target);

} // namespace orva
