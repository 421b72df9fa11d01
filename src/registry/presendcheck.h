#pragma once
// The plausibility check a document passes before it is sent or saved for an authorised agency:
// its period, tax offices, registration number, kind of payer and of return, currency, contract,
// payment lines, names and a few rules of particular forms. It reads the document and a
// registry filled from it, and changes neither.

#include <QList>
#include <QString>

namespace orva {

class TDocumentData;

// Which rule found something.
enum class PreSendRule {
    Catalogue, // the form version is not in the check catalogue
    Identifier, // the document's id is not a GUID
    Period,
    TaxOffice,
    Number, // the taxpayer's registration number
    PayerKind,
    ReturnKind,
    Currency,
    Contract,
    PaymentLines,
    FormRule,
    ValueAddedTax, // the sums of the value added tax return
    Names,
};

// How the error box begins: with the list of fields to look at, with the refusal alone, or
// with nothing but the findings.
enum class PreSendHeading { None, Full, Short };

// One thing the check found.
struct PreSendFinding
{
    PreSendRule rule;
    QString text;
    // "page code.tag" of the element concerned, or the page code; empty when the finding is
    // about the document as a whole.
    QString place;

    bool operator==(const PreSendFinding &) const = default;
};

// What the check found. The check stops at the first rule that finds something; the rules of
// names and of the value added tax return may find several things at once.
struct PreSendResult
{
    PreSendHeading heading = PreSendHeading::None;
    QList<PreSendFinding> findings;

    bool passed() const { return findings.isEmpty(); }
    // The error box's text: the heading, then each finding on a line of its own.
    QString message() const;
};

// Runs the check. `keyNumber` is the registration number in the name of the signing key (the
// common name of the delivery client's key); a document whose catalogue entry asks for the
// number check must carry the same number. Reading the catalogue or the repository may throw
// (TStoreError); the document is never changed.
PreSendResult BasedCheckedDocument(TDocumentData &document, const QString &keyNumber);

// Empty when a taxpayer of that kind may file form `formNumber` (as 101) with sub-number
// `subNumber` (as 2 for 101.02), else the refusal.
QString CheckPayerKind(int formNumber, int subNumber, bool physicalPerson);

// For a value added tax return (d300.00) of a kind other than additional or by notice: the
// refusal when lines 300.00.022 and 300.00.023 are both filled and non-zero (string 32), or one
// is zero and the other negative (string 761); empty otherwise.
QString vatLinesRefusal(const TDocumentData &document);

// The heading of the error box: the refusal and the fields to look at, ending in an empty line.
QString preSendHeading();

} // namespace orva
