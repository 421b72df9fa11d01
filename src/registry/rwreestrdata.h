#pragma once
// Fills a payment registry from a document: the identification values of the elements with a
// registry role, and from every amount element one or more amount lines with their budget
// code, tax office and due dates.

#include "registry/duedate.h"
#include "registry/nalcalendar.h"
#include "registry/reestr.h"

#include <QList>
#include <QString>

#include <optional>

namespace orva {

class BaseElement;
class ReferenceBooks;
class TDocumentData;
struct KbkLookup;
struct ReestrAmountTemplate;

// One thing that went wrong while filling, for the log and for the caller.
struct ReestrProblem
{
    QString element; // "form id.page code.tag"
    QString expression; // the due-date expression, when the problem is about one
    QString text;
    bool fellBackToToday = false;
};

class TRWReestrData
{
public:
    struct Options
    {
        // Store the recalculated values of elements whose amount is recalculated for the
        // registry (the send path). Otherwise they are evaluated only; a read-only document is
        // never changed whatever this says.
        bool storeRecalculated = false;
    };

    // Keeps the document, which must outlive the object.
    explicit TRWReestrData(TDocumentData &document);
    TRWReestrData(TDocumentData &document, Options options);
    ~TRWReestrData();

    // Fills `registry` from the whole document: identification roles first, then the amounts,
    // then the rules that look at the whole registry.
    void FillRegistry(TReestr &registry);
    // Applies one element's value at (sheet, row); row -1 for form-level elements.
    void ApplyElement(
        TReestr &registry, BaseElement &element, const QString &value, int row, int sheet);

    // Every problem met so far; each is also logged.
    const QList<ReestrProblem> &problems() const { return m_problems; }
    // Whether a line's due date fell back to today or a rule failed.
    bool hadProblems() const { return !m_problems.isEmpty(); }

    const NalCalendar &calendar() const { return m_calendar; }

private:
    void applyAmount(
        TReestr &registry, BaseElement &element, const QString &value, int row, int sheet);
    AmountKind amountKindOf(const BaseElement &element, int sheet, int row) const;
    // Whether the element's line counts after the rules on empty, zero and cell amounts.
    bool countsByElement(const TReestr &registry, const BaseElement &element, const QString &value,
        const QString &amount, int row, int sheet, bool counts) const;
    // The line once, or once per instalment with the instalments' due dates.
    static void appendInstalments(
        TReestr &registry, const TReestrAmount &line, const DueDate &due, std::optional<int> instalments);
    // The line's amount from the element (or its amount formula); true when the line counts.
    bool baseLine(TReestrAmount &line, BaseElement &element, const QString &value, int row, int sheet);
    // The number of instalments the template's sum type names, when it names a number.
    std::optional<int> instalmentCount(const QString &sumtype, const BaseElement &element, int sheet, int row) const;
    // What the due dates of the element's amount lines are computed from.
    DueDateContext dueDateContext(const TReestr &registry, const BaseElement &element, int sheet, int row);
    // The month the instalments end in, when the template names one.
    void readEndMonth(DueDateContext &context, const BaseElement &element, int sheet, int row);
    // The due-date expression of the registry's period, after the form's variations.
    QString payDateExpression(const TReestr &registry, const ReestrAmountTemplate &amountTemplate) const;
    // False when the form adds the element's lines only for certain values of another element.
    bool gateAdmits(const TReestr &registry, const BaseElement &element) const;
    std::optional<QString> resolve(
        const QString &reference, const BaseElement &owner, int sheet, int row) const;
    QString resolved(const QString &text, const BaseElement &owner, int sheet, int row,
        const QString &fallback) const;
    QString chooseKbk(const TReestr &registry, const BaseElement &element, const QString &kbkText,
        int sheet, int row) const;
    KbkLookup findKbk(const TReestr &registry, bool resident) const;
    // The due dates of a liquidation return, from the authority's date in its identifier.
    void applyLiquidation(TReestr &registry, const BaseElement &element, TReestrAmount &line,
        DueDate &due, bool &counts);
    void postRules(TReestr &registry);
    void report(const BaseElement &element, const QString &expression, const QString &text,
        bool fellBackToToday = false);

    TDocumentData &m_document;
    Options m_options;
    NalCalendar m_calendar;
    QList<ReestrProblem> m_problems;
};

} // namespace orva
