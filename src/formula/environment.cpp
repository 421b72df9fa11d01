#include "formula/environment.h"

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/textelements.h"
#include "formula/calcrunner.h"
#include "formula/ecalcexcept.h"
#include "foundation/logging/logging.h"
#include "foundation/taxpayernumber.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "repository/referencebook.h"

#include <QDate>
#include <QVarLengthArray>

#include <memory>
#include <vector>

namespace orva {

namespace {

const QString kFunctionCalled = QStringLiteral("Функция была вызвана");
const QString kNotFound = QStringLiteral("Ошибка в скрипте, элемент %1 не найден!");
const QString kRowoutNotFound = QStringLiteral("Ошибка в скрипте, элемент в rowout не найден!");
const QString kDatesOnly
    = QStringLiteral("Ошибка в скрипте, данная функция предназначена только для работы с датами!");
const QString kNotLookup = QStringLiteral("Ошибка в скрипте, элемент %1 не является справочником!");
const QString kPageSumArguments
    = QStringLiteral("Ошибка в скрипте, @formula.pagesum ожидает три аргумента: %1");
const QString kUnclosed = QStringLiteral("Ошибка в скрипте, нет закрывающей скобки: %1");

EnterpretatorEnviroment::PassportLookup &defaultPassport()
{
    static EnterpretatorEnviroment::PassportLookup lookup;
    return lookup;
}

bool isNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
        || c == QLatin1Char('.') || c == QLatin1Char('-');
}

// A character that continues an identifier of the language (so "_/" after it is no comment).
bool continuesIdentifier(QChar c)
{
    return isNameChar(c) || c == QLatin1Char('[')
        || (c.unicode() >= 0x0410 && c.unicode() <= 0x044F);
}

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Values of these types go into a script as texts, kept empty when empty; the others are
// amounts and flags, read as "0" when empty.
bool isTextType(ElementType type)
{
    switch (type) {
    case ElementType::String:
    case ElementType::Date:
    case ElementType::ComboBox:
    case ElementType::Numeric:
    case ElementType::ComboEdit:
        return true;
    default:
        return false;
    }
}

// Where a reference points: the element, and the row it is read at when the reference fixes
// one ("rowout" + N).
struct Target
{
    BaseElement *element = nullptr;
    std::optional<int> rowout;
    QString error; // a reference that cannot name an element at all
};

BaseElement *nthListElement(const Form &form, const QString &index)
{
    bool ok = false;
    const int n = allDigits(index) ? index.toInt(&ok) : -1;
    if (!ok)
        return nullptr;
    if (const auto *rows = dynamic_cast<const MultiRowForm *>(&form))
        return rows->RowsetElementAt(n);
    if (const auto *sheets = dynamic_cast<const MultiSheetForm *>(&form))
        return sheets->TableElementAt(n);
    return nullptr;
}

// "tag", "row.tag" or "rowout" + N + ".tag" on `page`.
Target onPage(const Page &page, const QString &rest)
{
    Target target;
    if (rest.startsWith(QLatin1String("row."))) {
        target.element = page.FindElement(rest.mid(4), true);
        return target;
    }
    if (rest.startsWith(QLatin1String("rowout"))) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString number = rest.mid(6, dot < 0 ? -1 : dot - 6);
        bool ok = false;
        const int row = allDigits(number) ? number.toInt(&ok) : 0;
        if (dot < 0 || !ok) {
            target.error = kRowoutNotFound;
            return target;
        }
        target.rowout = row;
        target.element = page.FindElement(rest.mid(dot + 1));
        return target;
    }
    target.element = page.FindElement(rest);
    return target;
}

// The part of a reference after the form: "page code.tag ..." or "rowset.n".
Target inForm(const Form &form, const QString &rest)
{
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString first = rest.left(dot);
    if (first == QLatin1String("rowset")) {
        return { nthListElement(form, rest.mid(dot + 1)), {}, {} };
    }
    const Page *page = form.FindPage(first);
    return page ? onPage(*page, rest.mid(dot + 1)) : Target {};
}

Target resolveTarget(const QString &reference, const Page &page)
{
    const QString ref = reference.startsWith(QLatin1Char('@')) ? reference.mid(1) : reference;
    const qsizetype dot = ref.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString first = ref.left(dot);
    const QString rest = ref.mid(dot + 1);
    if (first == QLatin1String("row"))
        return { page.FindElement(rest, true), {}, {} };
    if (first == QLatin1String("rowset"))
        return { nthListElement(page.form(), rest), {}, {} };
    if (first == QLatin1String("page"))
        return onPage(page, rest);
    if (first == QLatin1String("form"))
        return inForm(page.form(), rest);
    if (first.startsWith(QLatin1String("form"))) {
        const Form *form = page.document().FindForm(first);
        return form ? inForm(*form, rest) : Target {};
    }
    if (first.startsWith(QLatin1String("page"))) {
        const Page *other = page.document().FindPage(first);
        return other ? onPage(*other, rest) : Target {};
    }
    return {};
}

// The text from `open` (a "(") to its matching ")", without both; nothing when unclosed.
std::optional<QString> parenthesised(const QString &text, qsizetype open, qsizetype *end)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('('))
            ++depth;
        else if (text.at(i) == QLatin1Char(')') && --depth == 0) {
            *end = i + 1;
            return text.mid(open + 1, i - open - 1);
        }
    }
    return std::nullopt;
}

QString unquoted(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2
        && (trimmed.front() == QLatin1Char('\'') || trimmed.front() == QLatin1Char('"'))
        && trimmed.back() == trimmed.front())
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

// Days since 30.12.1899, the day numbers dates compare by in formulas.
long long dayNumber(const QDate &date)
{
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    return date.toJulianDay() - epoch;
}

} // namespace

// One value a compiled formula reads, in the order its names appear.
struct Binding
{
    enum Kind {
        Value, // the owner's value given to the run
        SheetNo,
        Element, // element at the run's place (row `rowout` when set)
        Spr, // field `text` of the record the lookup element's value selects
        Sr, // "1" when the element's value is a number listed in sr.xml
        Passport, // registration data `text`
        CSum, // column `text` of the owner's list form
        CSumPage, // column `text` of the owner's page on the run's sheet
        PageSum, // keyed sum: key column `text`, sum column `text2`, key `key` or `element`
        TypeNp, // taxpayer type of the element's value, or of `key`
        Svid,
        Date, // day number of a date element
        GetDay,
        GetMonth,
        GetYear,
        Resource, // the interface text of id `text`
        Empty,
    };
    Binding() = default;
    Binding(Kind k)
        : kind(k)
    {
    }

    Kind kind = Empty;
    BaseElement *element = nullptr;
    std::optional<int> rowout;
    QString text;
    QString text2;
    QString key;
    bool numeric = false; // empty reads "0"
};

struct EnterpretatorEnviroment::Compiled
{
    std::shared_ptr<const CalcProgram> program; // null for an empty script
    int resultSlot = -1; // of the variable "Res"
    std::vector<Binding> bindings;
    QString prefix; // of the reserved variable names: prefix + binding index
    QStringList sourceLines; // the formula as written, for error messages
    QString error; // the formula cannot run: what is wrong
    QList<BaseElement *> references;
    QString missingReference; // the first element reference that names no element
    FormulaTraits traits;
    mutable bool logged = false;
    // The runner of the next run, and whether a run is using it (a run within a run, were there
    // one, would build its own and leave the readings below alone).
    mutable std::unique_ptr<CalcRunner> runner;
    mutable bool running = false;
    // Per binding, the text the last run read and its reading: a value that is still the same
    // text (the same shared buffer, which this copy keeps alive and unchanged) is not read as a
    // number again. Sized when compiled: a run holds on to the readings.
    mutable std::vector<std::pair<QString, CalcValue>> lastRead;
};

namespace {

qsizetype firstNonBlank(const QString &formula)
{
    qsizetype first = 0;
    while (first < formula.size() && formula.at(first).isSpace())
        ++first;
    return first;
}

} // namespace

size_t qHash(const EnterpretatorEnviroment::Key &key, size_t seed) noexcept
{
    // An element has few formulas, and they seldom have the same length: hashing the text on
    // every run costs more than comparing the rare collision.
    return qHashMulti(seed, key.element, key.formula.size(), int(key.quotedIds));
}

namespace {

class Compiler
{
public:
    Compiler(const QString &formula, BaseElement &owner, QuotedIds quotedIds)
        : m_formula(formula)
        , m_owner(owner)
        , m_quotedIds(quotedIds)
    {
    }

    void compile(EnterpretatorEnviroment::Compiled &out)
    {
        m_out = &out;
        // Reserved names no script of the formula's own can spell.
        out.prefix = QStringLiteral("__ref");
        while (m_formula.contains(out.prefix, Qt::CaseInsensitive))
            out.prefix += QLatin1Char('_');
        const QString &f = m_formula;
        QString script;
        script.reserve(f.size() + 16);
        qsizetype i = 0;
        while (i < f.size()) {
            const QChar c = f.at(i);
            if (c == QLatin1Char('_') && i + 1 < f.size() && f.at(i + 1) == QLatin1Char('/')
                && (i == 0 || !continuesIdentifier(f.at(i - 1)))) {
                qsizetype end = f.indexOf(QLatin1Char('\n'), i);
                if (end < 0)
                    end = f.size();
                script += QStringView(f).mid(i, end - i);
                i = end;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const qsizetype close = f.indexOf(c, i + 1);
                const qsizetype end = close < 0 ? f.size() : close + 1;
                const QStringView content
                    = QStringView(f).mid(i + 1, (close < 0 ? f.size() : close) - i - 1);
                if (m_quotedIds == QuotedIds::AsInterfaceTexts && c == QLatin1Char('\'')
                    && content.size() == 7 && allDigits(content)) {
                    Binding b { Binding::Resource };
                    b.text = content.toString();
                    script += variable(std::move(b));
                } else {
                    script += QStringView(f).mid(i, end - i);
                }
                i = end;
                continue;
            }
            if (c == QLatin1Char('@')) {
                i = name(i, script);
                continue;
            }
            script += c;
            ++i;
        }
        // Lines stay where they were in the formula, so errors name the author's line.
        const auto splitLines = [](const QString &text) {
            QStringList lines = text.split(QLatin1Char('\n'));
            for (QString &line : lines) {
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
            }
            return lines;
        };
        out.sourceLines = splitLines(f);
        // The reserved names read the bound values directly, by number.
        const QString prefix = out.prefix;
        const qsizetype bindings = qsizetype(out.bindings.size());
        const auto binder = [prefix, bindings](const QString &name) {
            if (name.size() <= prefix.size() || !name.startsWith(prefix, Qt::CaseInsensitive))
                return -1;
            const QStringView digits = QStringView(name).mid(prefix.size());
            bool ok = false;
            const qsizetype index = digits.toLongLong(&ok);
            return ok && allDigits(digits) && index >= 0 && index < bindings ? int(index) : -1;
        };
        if (!script.trimmed().isEmpty()) {
            out.program = std::make_shared<const CalcProgram>(splitLines(script), binder);
            out.resultSlot = out.program->slotOf(QStringLiteral("Res"));
        }
    }

private:
    QString variable(Binding binding)
    {
        m_out->bindings.push_back(std::move(binding));
        return QLatin1Char(' ') + m_out->prefix + QString::number(m_out->bindings.size() - 1)
            + QLatin1Char(' ');
    }

    void fail(const QString &message)
    {
        if (m_out->error.isEmpty())
            m_out->error = message;
    }

    void depend(BaseElement *element)
    {
        if (element && !m_out->references.contains(element))
            m_out->references.append(element);
    }

    // Reads the name at `at` (an "@") and appends what stands for it; answers where the
    // text goes on.
    qsizetype name(qsizetype at, QString &script)
    {
        const QString &f = m_formula;
        qsizetype end = at + 1;
        while (end < f.size() && isNameChar(f.at(end)))
            ++end;
        QString name = f.mid(at, end - at);
        const QString lower = name.toLower();
        const bool typenp = lower == QLatin1String("@formula.typenp.")
            || lower == QLatin1String("@formula.typenp");
        const bool svid
            = lower == QLatin1String("@formula.svid.") || lower == QLatin1String("@formula.svid");
        const bool pagesum = lower == QLatin1String("@formula.pagesum");
        if ((typenp || svid || pagesum) && end < f.size() && f.at(end) == QLatin1Char('(')) {
            qsizetype after = end;
            const std::optional<QString> inner = parenthesised(f, end, &after);
            if (!inner) {
                fail(kUnclosed.arg(f.mid(at)));
                script += variable({});
                return f.size();
            }
            script += variable(pagesum ? pageSum(*inner) : taxpayerType(*inner, typenp));
            return after;
        }
        script += variable(resolve(name));
        return end;
    }

    Binding elementAt(const QString &reference, bool plain)
    {
        Binding b { Binding::Element };
        const Target target = resolveTarget(reference, m_owner.page());
        if (!target.error.isEmpty()) {
            fail(target.error);
            return b;
        }
        if (!target.element) {
            fail(kNotFound.arg(reference));
            if (plain && m_out->missingReference.isEmpty())
                m_out->missingReference = reference;
            return b;
        }
        b.element = target.element;
        b.rowout = target.rowout;
        b.numeric = !isTextType(target.element->elementType());
        return b;
    }

    Binding resolve(const QString &name)
    {
        if (name.compare(QLatin1String("@value"), Qt::CaseInsensitive) == 0) {
            Binding b { Binding::Value };
            b.numeric = !isTextType(m_owner.elementType());
            return b;
        }
        if (name.compare(QLatin1String("@sheet_no"), Qt::CaseInsensitive) == 0)
            return { Binding::SheetNo };
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        const QString first = (dot < 0 ? name : name.left(dot)).toLower();
        const QString rest = dot < 0 ? QString() : name.mid(dot + 1);
        if (first == QLatin1String("@spr")) {
            const qsizetype dash = rest.indexOf(QLatin1Char('-'));
            const QString reference = QLatin1Char('@') + (dash < 0 ? rest : rest.left(dash));
            Binding b = elementAt(reference, false);
            b.kind = Binding::Spr;
            b.numeric = false;
            b.text = dash < 0 ? QString() : rest.mid(dash + 1);
            if (b.element && !dynamic_cast<LookupComboBoxElement *>(b.element)) {
                fail(kNotLookup.arg(reference));
                b.element = nullptr;
            }
            depend(b.element);
            return b;
        }
        if (first == QLatin1String("@sr")) {
            Binding b = elementAt(QLatin1Char('@') + rest, false);
            b.kind = Binding::Sr;
            b.numeric = false;
            depend(b.element);
            return b;
        }
        if (first == QLatin1String("@passport")) {
            Binding b { Binding::Passport };
            b.text = rest;
            return b;
        }
        if (first == QLatin1String("@formula"))
            return builtIn(rest);
        static const QHash<QString, Binding::Kind> dates {
            { QStringLiteral("@date"), Binding::Date },
            { QStringLiteral("@getday"), Binding::GetDay },
            { QStringLiteral("@getmonth"), Binding::GetMonth },
            { QStringLiteral("@getyear"), Binding::GetYear },
        };
        if (const auto kind = dates.constFind(first); kind != dates.constEnd()) {
            Binding b = elementAt(QLatin1Char('@') + rest, false);
            b.kind = *kind;
            b.numeric = true;
            if (b.element && *kind == Binding::Date
                && b.element->elementType() != ElementType::Date) {
                fail(kDatesOnly);
                b.element = nullptr;
            }
            depend(b.element);
            return b;
        }
        Binding b = elementAt(name, true);
        depend(b.element);
        return b;
    }

    Binding builtIn(const QString &rest)
    {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString function = (dot < 0 ? rest : rest.left(dot)).toLower();
        const QString tag = dot < 0 ? QString() : rest.mid(dot + 1);
        if (function == QLatin1String("csum") || function == QLatin1String("csumpage")) {
            Binding b { function == QLatin1String("csum") ? Binding::CSum : Binding::CSumPage };
            b.text = tag;
            b.numeric = true;
            depend(columnElement(tag));
            return b;
        }
        return { Binding::Empty };
    }

    // The cell (multi-row) or table (multi-sheet) element `tag` of the owner's page or form.
    BaseElement *columnElement(const QString &tag) const
    {
        const Form &form = m_owner.form();
        if (const auto *rows = dynamic_cast<const MultiRowForm *>(&form))
            return rows->FindRowsetElement(tag, m_owner.page().code());
        if (const auto *sheets = dynamic_cast<const MultiSheetForm *>(&form))
            return sheets->FindTableElement(tag);
        return nullptr;
    }

    // "@formula.pagesum(" A "," B "," C ")": the sum of B's column over the rows whose key
    // column A holds C (or the value of the element C names).
    Binding pageSum(const QString &arguments)
    {
        Binding b { Binding::PageSum };
        b.numeric = true;
        const QStringList parts = arguments.split(QLatin1Char(','));
        if (parts.size() != 3) {
            fail(kPageSumArguments.arg(arguments));
            return b;
        }
        b.text = parts.at(0).trimmed();
        b.text2 = parts.at(1).trimmed();
        const QString key = parts.at(2).trimmed();
        // The key and sum columns: recalculated when a row's key or amount changes.
        const Target keyColumn = resolveTarget(b.text, m_owner.page());
        depend(keyColumn.element);
        const qsizetype keyDot = b.text.indexOf(QLatin1Char('.'));
        const qsizetype sumDot = b.text2.indexOf(QLatin1Char('.'));
        if (keyDot > 0 && sumDot >= 0) {
            const Target sumColumn
                = resolveTarget(b.text.left(keyDot) + b.text2.mid(sumDot), m_owner.page());
            depend(sumColumn.element);
        }
        if (key.contains(QLatin1Char('@'))) {
            const Binding keyElement = elementAt(key.mid(key.indexOf(QLatin1Char('@'))), false);
            b.element = keyElement.element;
            b.rowout = keyElement.rowout;
            depend(b.element);
        } else {
            b.key = unquoted(key);
        }
        return b;
    }

    Binding taxpayerType(const QString &argument, bool typenp)
    {
        Binding b { typenp ? Binding::TypeNp : Binding::Svid };
        QString trimmed = argument.trimmed();
        while (trimmed.startsWith(QLatin1Char('(')) && trimmed.endsWith(QLatin1Char(')')))
            trimmed = trimmed.mid(1, trimmed.size() - 2).trimmed();
        if (trimmed.startsWith(QLatin1Char('@'))) {
            const Binding target = elementAt(trimmed, false);
            b.element = target.element;
            b.rowout = target.rowout;
            depend(b.element);
        } else {
            b.key = unquoted(trimmed);
        }
        return b;
    }

    const QString &m_formula;
    BaseElement &m_owner;
    QuotedIds m_quotedIds;
    EnterpretatorEnviroment::Compiled *m_out = nullptr;
};

// The kind of taxpayer the fifth character of a registration number tells: a legal entity
// ("U"), an entrepreneur ("I") or a person ("F").
QString payerKindMark(const QString &number)
{
    const QChar c = number.size() >= 5 ? number.at(4) : QChar();
    if (c == QLatin1Char('0') || c == QLatin1Char('9'))
        return QStringLiteral("U");
    if (c == QLatin1Char('1'))
        return QStringLiteral("I");
    if (c >= QLatin1Char('2') && c <= QLatin1Char('8'))
        return QStringLiteral("F");
    return {};
}

// "C" for a number of the kind that holds a certificate, "N" otherwise.
QString certificateMark(const QString &number)
{
    const bool certified = number.size() >= 5 && number.at(4) == QLatin1Char('5')
        && number.at(2) == QLatin1Char('3');
    return certified ? QStringLiteral("C") : QStringLiteral("N");
}

// A date as a day number, or its day, month or year.
QString datePart(Binding::Kind kind, const QDate &date)
{
    if (kind == Binding::Date)
        return date.isValid() ? QString::number(dayNumber(date)) : QStringLiteral("0");
    // Formulas of the repository rely on these answers for an unfilled date.
    if (!date.isValid())
        return kind == Binding::GetYear ? QStringLiteral("2009") : QStringLiteral("01");
    const int part = kind == Binding::GetDay
        ? date.day()
        : (kind == Binding::GetMonth ? date.month() : date.year());
    return QString::number(part);
}

// Answers a run's reserved names from the document (the script's own variables live in the
// runner). Each document value is read once per run.
class RunHost : public CalcBoundValues
{
public:
    RunHost(const EnterpretatorEnviroment::Compiled &compiled, const QString &value, int row,
        int sheet, BaseElement &owner, const std::function<QString(const QString &)> &passport,
        bool keepsReadings)
        : m_compiled(compiled)
        , m_value(value)
        , m_row(row)
        , m_sheet(sheet)
        , m_owner(owner)
        , m_passport(passport)
        , m_keepsReadings(keepsReadings)
    {
    }

    // Asked only by a run within a run (see boundReading).
    CalcValue boundValue(int binding) override
    {
        return CalcValue(read(m_compiled.bindings[size_t(binding)]));
    }

    // The last reading of a binding, when it is of a value the element keeps itself and that
    // is still the same text (compared where it is, without a copy); null otherwise.
    const CalcValue *unchangedReading(size_t binding) const
    {
        const Binding &b = m_compiled.bindings[binding];
        if (b.kind != Binding::Element || !b.element)
            return nullptr;
        const QString *stored = b.element->storedText();
        const auto &[lastText, lastValue] = m_compiled.lastRead[binding];
        if (stored && !(b.numeric && stored->isEmpty()) && stored->size() == lastText.size()
            && stored->constData() == lastText.constData())
            return &lastValue;
        return nullptr;
    }

    // Hands the runner, before a run, the readings of element values that have not changed.
    void presetUnchanged(CalcRunner &runner) const
    {
        for (size_t binding = 0; binding < m_compiled.bindings.size(); ++binding) {
            if (const CalcValue *reading = unchangedReading(binding))
                runner.presetReading(int(binding), *reading);
        }
    }

    const CalcValue *boundReading(int binding) override
    {
        if (!m_keepsReadings)
            return nullptr;
        if (const CalcValue *reading = unchangedReading(size_t(binding)))
            return reading;
        const Binding &b = m_compiled.bindings[size_t(binding)];
        auto &[lastText, lastValue] = m_compiled.lastRead[size_t(binding)];
        QString text = read(b);
        if (text.constData() != lastText.constData() || text.size() != lastText.size()) {
            lastValue = CalcValue::bound(text);
            lastText = std::move(text);
        }
        return &lastValue;
    }

    QString CallFunction(const QString &call) override
    {
        if (m_call.isEmpty())
            m_call = call;
        return kFunctionCalled;
    }

    // The first function the script called: the language has none, so a repository mistake.
    const QString &functionCalled() const { return m_call; }

private:
    // The sheet a reference to `element` is read at: a simple form reads list forms' sheet 1.
    int sheetFor(const BaseElement &element) const
    {
        if (!m_owner.form().isList() && element.form().isList())
            return 1;
        return m_sheet;
    }

    QString valueOf(const BaseElement &element, const std::optional<int> &rowout) const
    {
        return element.GetValue(sheetFor(element), rowout ? *rowout : m_row);
    }

    QString read(const Binding &b) const
    {
        QString text = readRaw(b);
        if (b.numeric && text.isEmpty())
            return QStringLiteral("0");
        return text;
    }

    // The bound element's value, or the key written in the formula.
    QString keyOrValue(const Binding &b) const
    {
        return b.element ? valueOf(*b.element, b.rowout) : b.key;
    }

    QString readRaw(const Binding &b) const
    {
        switch (b.kind) {
        case Binding::Value:
            return m_value;
        case Binding::SheetNo:
            return QString::number(m_sheet);
        case Binding::Element:
            return b.element ? valueOf(*b.element, b.rowout) : QString();
        case Binding::Spr: {
            const auto *lookup = dynamic_cast<const LookupComboBoxElement *>(b.element);
            if (!lookup)
                return {};
            const int record = lookup->rowOf(valueOf(*lookup, b.rowout));
            return record < 0 ? QString() : lookup->book().value(record, b.text);
        }
        case Binding::Sr: {
            if (!b.element)
                return QStringLiteral("0");
            const QString number = valueOf(*b.element, b.rowout).trimmed();
            const bool listed
                = IsNumber(number) && m_owner.document().referenceBooks().isRnnSr(number);
            return listed ? QStringLiteral("1") : QStringLiteral("0");
        }
        case Binding::Passport:
            return m_passport ? m_passport(b.text) : QString();
        case Binding::CSum: {
            const Form &form = m_owner.form();
            if (const auto *rows = dynamic_cast<const MultiRowForm *>(&form))
                return rows->ColumnSum(b.text);
            if (const auto *sheets = dynamic_cast<const MultiSheetForm *>(&form))
                return sheets->ColumnSum(b.text);
            return {};
        }
        case Binding::CSumPage:
            return m_owner.form().isList() ? m_owner.page().ColumnSum(b.text, m_sheet) : QString();
        case Binding::PageSum:
            return m_owner.document().KeyedColumnSum(b.text, b.text2, keyOrValue(b));
        case Binding::TypeNp:
            return payerKindMark(keyOrValue(b));
        case Binding::Svid:
            return certificateMark(keyOrValue(b).trimmed());
        case Binding::Date:
        case Binding::GetDay:
        case Binding::GetMonth:
        case Binding::GetYear:
            return datePart(
                b.kind, b.element ? parseDate(valueOf(*b.element, b.rowout).trimmed()) : QDate());
        case Binding::Resource: {
            // An id without a text stays the number it was written as.
            const QString text = GetStringOr(b.text.toInt(), b.text);
            return text;
        }
        case Binding::Empty:
            return {};
        }
        return {};
    }

    const EnterpretatorEnviroment::Compiled &m_compiled;
    const QString &m_value;
    int m_row;
    int m_sheet;
    BaseElement &m_owner;
    const std::function<QString(const QString &)> &m_passport;
    const bool m_keepsReadings;
    QString m_call;
};

} // namespace

EnterpretatorEnviroment::EnterpretatorEnviroment(TDocumentData &document)
    : m_document(document)
    , m_passportOfRun([this](const QString &key) { return passport(key); })
{
}

EnterpretatorEnviroment::~EnterpretatorEnviroment() = default;

void EnterpretatorEnviroment::setDefaultPassportLookup(PassportLookup lookup)
{
    defaultPassport() = std::move(lookup);
}

QString EnterpretatorEnviroment::passport(const QString &key) const
{
    if (m_passport)
        return m_passport(key);
    if (defaultPassport())
        return defaultPassport()(key);
    return {};
}

const EnterpretatorEnviroment::Compiled *EnterpretatorEnviroment::compiled(
    const QString &formula, BaseElement &element, QuotedIds quotedIds)
{
    const quintptr address = quintptr(&element);
    Recent &recent = m_recent[((address >> 4) ^ (address >> 12)) % m_recent.size()];
    if (recent.element == &element && recent.quotedIds == quotedIds
        && recent.formula.constData() == formula.constData()
        && recent.formula.size() == formula.size())
        return recent.compiled.get();
    const Key key { &element, formula, quotedIds };
    std::shared_ptr<const Compiled> found = m_cache.value(key);
    if (!found) {
        if (m_cache.size() >= kCacheSize)
            m_cache.clear();
        auto made = std::make_shared<Compiled>();
        Compiler(formula, element, quotedIds).compile(*made);
        for (const Binding &binding : made->bindings) {
            made->traits.formSum |= binding.kind == Binding::CSum;
            made->traits.pageSum |= binding.kind == Binding::CSumPage;
            made->traits.readsLookup |= binding.kind == Binding::Spr;
        }
        made->lastRead.resize(made->bindings.size());
        m_cache.insert(key, made);
        found = std::move(made);
    }
    recent = { &element, formula, quotedIds, found };
    return found.get();
}

FormulaTraits EnterpretatorEnviroment::traits(BaseElement &element)
{
    const QString &formula = element.options().calcProc;
    const qsizetype first = firstNonBlank(formula);
    if (first == formula.size() || formula.at(first) == QLatin1Char('#'))
        return {};
    return compiled(formula, element, QuotedIds::AsText)->traits;
}

FormulaResult EnterpretatorEnviroment::Execute(const QString &value, const QString &formula,
    QuotedIds quotedIds, int row, int sheet, BaseElement &element)
{
    // One result object returned from every path: built in the caller's place, never moved.
    FormulaResult result;
    // The first character that is not blank decides, without a trimmed copy on every run.
    const qsizetype first = firstNonBlank(formula);
    if (first == formula.size())
        return result;
    if (formula.at(first) == QLatin1Char('#')) {
        result = orRule(formula.trimmed(), value, row, sheet, element);
        return result;
    }
    const Compiled *c = compiled(formula, element, quotedIds);
    if (c->error.isEmpty())
        run(*c, value, row, sheet, element, result);
    else
        result = FormulaResult::failure(c->error);
    if (!result.ok) {
        result.error = QStringLiteral("Ошибка в формуле элемента ") + element.place()
            + QStringLiteral(": ") + result.error;
        if (!c->logged) {
            c->logged = true;
            AddLogMessage(
                QStringLiteral("[EnterpretatorEnviroment.Execute] ") + result.error, {}, LogError);
        }
    }
    return result;
}

void EnterpretatorEnviroment::run(const Compiled &compiled, const QString &value, int row,
    int sheet, BaseElement &element, FormulaResult &result)
{
    if (!compiled.program)
        return;
    // The compiled formula's runner and readings, unless a run is using them already.
    const bool nested = compiled.running;
    RunHost host(compiled, value, row, sheet, element, m_passportOfRun, !nested);
    std::unique_ptr<CalcRunner> own;
    CalcRunner *runner = nullptr;
    if (nested) {
        own = std::make_unique<CalcRunner>(*compiled.program, host);
        runner = own.get();
    } else {
        if (!compiled.runner)
            compiled.runner = std::make_unique<CalcRunner>(*compiled.program, host);
        runner = compiled.runner.get();
        runner->setBound(host);
        host.presetUnchanged(*runner);
        compiled.running = true;
    }
    struct Release
    {
        const Compiled &compiled;
        bool nested;
        ~Release()
        {
            if (!nested)
                compiled.running = false;
        }
    } release { compiled, nested };
    try {
        runner->execute();
        result.value = runner->takeSlotText(compiled.resultSlot);
    } catch (const ECalcExcept &error) {
        // The script's columns count the reserved names; the author's line is what helps.
        const QString line = compiled.sourceLines.value(error.line());
        result = FormulaResult::failure(error.reason() + QStringLiteral(" [line :")
            + QString::number(error.line()) + QStringLiteral("]\r\n  ") + line);
    } catch (const OrvaError &error) {
        result = FormulaResult::failure(error.message());
    }
    if (result.ok && !host.functionCalled().isEmpty() && !compiled.logged) {
        compiled.logged = true;
        AddLogMessage(QStringLiteral("[EnterpretatorEnviroment.Execute] Формула элемента ")
                + element.place() + QStringLiteral(" вызывает неизвестную функцию: ")
                + host.functionCalled(),
            {}, LogError);
    }
}

FormulaResult EnterpretatorEnviroment::orRule(
    const QString &formula, const QString &value, int row, int sheet, BaseElement &element) const
{
    if (!formula.startsWith(QLatin1String("#or ")))
        return {};
    const QString tag = formula.mid(4).trimmed();
    const BaseElement *other = element.page().FindElement(tag);
    if (!other)
        return {};
    const bool filled = !value.trimmed().isEmpty();
    const bool otherFilled = !other->GetValue(sheet, row).trimmed().isEmpty();
    const QString names = element.name() + QStringLiteral(" или ") + other->name();
    if (filled && otherFilled)
        return { true, QStringLiteral("Должно быть заполнено только одно поле: ") + names, {} };
    if (!filled && !otherFilled)
        return { true, QStringLiteral("Должно быть заполнено одно из полей: ") + names, {} };
    return {};
}

QList<BaseElement *> EnterpretatorEnviroment::GetReferences(BaseElement &element)
{
    const QString &formula = element.options().calcProc;
    if (formula.trimmed().isEmpty() || formula.trimmed().startsWith(QLatin1Char('#')))
        return {};
    const Compiled *c = compiled(formula, element, QuotedIds::AsText);
    if (!c->missingReference.isEmpty()) {
        throw TDocError(DocErrorCode::BrokenFormula,
            kNotFound.arg(c->missingReference) + QStringLiteral(" (формула элемента ")
                + element.place() + QLatin1Char(')'));
    }
    return c->references;
}

QString EnterpretatorEnviroment::CheckSpecial(const QString &value, const QString &checkFormula)
{
    if (value.isEmpty())
        return {};
    const QString check = checkFormula.trimmed();
    const QString trimmed = value.trimmed();
    if (check.startsWith(QLatin1String("#rnn"))) {
        if (IsValidRnn(trimmed))
            return {};
        return GetStringOr(1669, QStringLiteral("Неверный РНН: ")) + trimmed;
    }
    const bool notAfter = check.startsWith(QLatin1String("#date_le_current"));
    const bool notBefore = check.startsWith(QLatin1String("#date_mo_current"));
    if (!notAfter && !notBefore)
        return {};
    const QDate date = parseDate(trimmed);
    if (!date.isValid())
        return GetStringOr(1646, QStringLiteral("Неверная дата"));
    const QDate today = Clock::current().today();
    if (notAfter && date > today)
        return GetStringOr(1667, QStringLiteral("Дата не может быть позже текущей"));
    if (notBefore && date < today)
        return GetStringOr(1668, QStringLiteral("Дата не может быть раньше текущей"));
    return {};
}

BaseElement *EnterpretatorEnviroment::FindByRef(const QString &reference, const Page &page)
{
    return resolveTarget(reference, page).element;
}

bool EnterpretatorEnviroment::IsValidRnn(const QString &text)
{
    return IsValidTaxpayerNumber(text);
}

} // namespace orva
