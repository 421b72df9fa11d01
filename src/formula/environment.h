#pragma once
// Binds the repository's formulas to one document: "@" references, sums, reference-book and
// taxpayer look-ups and the built-in functions become values a script reads, and the script
// runs with variables of its own.
//
// Each formula is compiled once per owning element: its "@" names are resolved to elements
// (or to a sum, a look-up, a function) and replaced in the script text by reserved variable
// names, and the script is parsed once. A run answers those variables from the document, so a
// value is always one whole value: quotes, operators and line breaks in user text stay text and
// can never change the script.

#include "formula/calcparser.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace orva {

class BaseElement;
class Page;
class TDocumentData;

// The outcome of one formula run: the value of `Res`, or why the formula failed.
struct FormulaResult
{
    bool ok = true;
    QString value;
    QString error; // names the element (form id.page code.tag) and what failed

    static FormulaResult failure(QString error) { return { false, {}, std::move(error) }; }
};

// What the engine needs to know of a calculation formula before it runs it, as its compiler
// recognised the names (not as the text happens to read).
struct FormulaTraits
{
    bool formSum = false; // "@formula.csum": one value for the whole form, kept on sheet 1
    bool pageSum = false; // "@formula.csumpage": a column of the run's own sheet
    bool readsLookup = false; // "@spr": a field of a reference-book record
};

// What a quoted seven-digit number in a formula is: a text like any other, or (in the check
// and on-exit formulas) the id of an interface text, which the formula receives instead.
enum class QuotedIds { AsText, AsInterfaceTexts };

class EnterpretatorEnviroment
{
public:
    // The taxpayer's registration data by "@passport" key ("rnn", "fio" ...); empty when unknown.
    using PassportLookup = std::function<QString(const QString &key)>;

    explicit EnterpretatorEnviroment(TDocumentData &document);
    ~EnterpretatorEnviroment();
    EnterpretatorEnviroment(const EnterpretatorEnviroment &) = delete;
    EnterpretatorEnviroment &operator=(const EnterpretatorEnviroment &) = delete;

    TDocumentData &document() const { return m_document; }

    // Where "@passport" names are answered: this environment's look-up when set, else the
    // process-wide one, else empty.
    void setPassportLookup(PassportLookup lookup) { m_passport = std::move(lookup); }
    static void setDefaultPassportLookup(PassportLookup lookup);

    // Runs `formula` for `element` at (sheet, row) with `value` as "@value". A formula
    // beginning with "#" is the "#or" rule or nothing. Never throws; a failure is logged once
    // per formula and answered with ok false.
    FormulaResult Execute(const QString &value, const QString &formula, QuotedIds quotedIds,
        int row, int sheet, BaseElement &element);

    // The traits of the calculation formula of `element`; none for an empty or "#" formula.
    FormulaTraits traits(BaseElement &element);

    // The elements the calculation formula of `element` reads. TDocError naming the element
    // when the formula refers to an element that does not exist.
    QList<BaseElement *> GetReferences(BaseElement &element);

    // The special checks "#rnn", "#date_le_current" and "#date_mo_current" of `value`; the
    // message, or empty when the value passes or the formula is none of these.
    static QString CheckSpecial(const QString &value, const QString &checkFormula);

    // The element a reference names, seen from `page` ("@page.tag", "@page_x.row.tag",
    // "@form_y.page_x.tag", "@rowset.2" ...); null when it names none.
    static BaseElement *FindByRef(const QString &reference, const Page &page);

    // Twelve digits, not all equal, whose check digit matches.
    static bool IsValidRnn(const QString &text);

    // Compiled formulas kept (per element and text); when full, the cache starts over.
    static constexpr qsizetype kCacheSize = 16384;

    struct Compiled;

private:
    struct Key
    {
        const BaseElement *element;
        QString formula;
        QuotedIds quotedIds;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept;

    // The compiled formula, kept by the cache (and the recent entries) until the next one is
    // compiled.
    const Compiled *compiled(const QString &formula, BaseElement &element, QuotedIds quotedIds);
    // Runs into `result` (as it stands: ok and no value).
    void run(const Compiled &compiled, const QString &value, int row, int sheet,
        BaseElement &element, FormulaResult &result);
    FormulaResult orRule(const QString &formula, const QString &value, int row, int sheet,
        BaseElement &element) const;
    QString passport(const QString &key) const;

    // A formula found recently, by its element: found again without hashing or comparing the
    // text. The entry keeps a copy of the text, so a text in the same buffer is the same text.
    struct Recent
    {
        const BaseElement *element = nullptr;
        QString formula;
        QuotedIds quotedIds = QuotedIds::AsText;
        std::shared_ptr<const Compiled> compiled;
    };

    TDocumentData &m_document;
    QHash<Key, std::shared_ptr<const Compiled>> m_cache;
    std::array<Recent, 64> m_recent;
    PassportLookup m_passport;
    PassportLookup m_passportOfRun; // what a run asks: passport()
};

} // namespace orva
