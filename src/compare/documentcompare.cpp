/*
 * Compares two documents of one type and version value by value. Each document is walked once into
 * per-form records by Collector, and forms are paired by their index. Comparer pairs the records
 * of each form, by position or by key columns, and reports Changed, Added and Removed values.
 * Amounts get a signed delta. Differences in form-level amounts, which lie outside rows, tables
 * and forms of sheets, are totals and come first. The result can be written as text, JSON or CSV.
 */
#include "compare/documentcompare.h"

#include "document/baseelement.h"
#include "document/decimaltext.h"
#include "document/documentdata.h"
#include "document/documentopen.h"
#include "document/documentwalk.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <vector>

namespace orva {

namespace {

// Forms whose rows (or sheets) carry a number that identifies them: an invoice, an employee,
// an object of property. Rows of any other form are matched by position.
struct KeyColumns
{
    const char *formId;
    const char *tags; // comma-separated
};

// Tags listed for a form become its row key. A form missing from this table has its rows matched
// by position.
const KeyColumns kKeyColumns[] = {
    { "form_200_01", "iin" },
    { "form_300_01", "inv_no" },
    { "form_300_02", "inv_no" },
    { "form_700_01", "inv_no" },
};

struct Value
{
    const BaseElement *element = nullptr;
    QString text;
};

// The values of one compared unit: a simple form, a sheet's form-level values, a row of a
// form of rows, a whole sheet of a form of sheets.
struct Record
{
    // `place` holds the sheet and the row within the sheet. A zero means none, as for a simple
    // form's sheet 0.
    ValuePlace place;
    int position = 0; // the sheet or row id, for ordering
    std::vector<Value> values;
};

struct FormRecords
{
    const Form *form = nullptr;
    std::vector<Record> sheets; // simple form: one record
    std::vector<Record> rows; // forms of rows only, by row id - 1
};

// Collects the file's values by the record they belong to.
class Collector : public DocumentFileVisitor
{
public:
    std::vector<FormRecords> forms;

    void startForm(const Form &form) override
    {
        FormRecords records;
        records.form = &form;
        // A form that is a list gets one record per sheet. Any other form gets a single record at
        // sheet 0, so its place text is empty.
        const int sheets = form.isList() ? form.sheetCount() : 1;
        records.sheets.resize(size_t(sheets));
        for (int s = 1; s <= sheets; ++s) {
            records.sheets[size_t(s - 1)].place = { form.isList() ? s : 0, 0 };
            records.sheets[size_t(s - 1)].position = s;
        }
        if (form.kind() == FormKind::MultiRow) {
            // Rows are numbered across sheets from 1. Example: with 20 rows per sheet, id 45 is
            // sheet 44/20 + 1 = 3, row 44%20 + 1 = 5. A count of 0 creates no rows, so the
            // division is never reached.
            m_rowsPerSheet = static_cast<const MultiRowForm &>(form).rowsPerSheet();
            records.rows.resize(size_t(sheets) * size_t(std::max(m_rowsPerSheet, 0)));
            for (size_t i = 0; i < records.rows.size(); ++i) {
                const int id = int(i) + 1;
                records.rows[i].place
                    = { (id - 1) / m_rowsPerSheet + 1, (id - 1) % m_rowsPerSheet + 1 };
                records.rows[i].position = id;
            }
        }
        forms.push_back(std::move(records));
    }

    void value(const BaseElement &element, int sheet, int rowInSheet, const QString &text) override
    {
        FormRecords &form = forms.back();
        // A row value goes to the flat row id (sheet - 1) × rowsPerSheet + rowInSheet; sheet 3,
        // row 5 at 20 per sheet is id 45, index 44. Any other value belongs to its sheet, with
        // sheet 0 of a simple form clamped to the first record.
        if (rowInSheet > 0 && form.form->kind() == FormKind::MultiRow) {
            const size_t id = size_t(sheet - 1) * size_t(m_rowsPerSheet) + size_t(rowInSheet);
            form.rows[id - 1].values.push_back({ &element, text });
            return;
        }
        form.sheets[size_t(std::max(sheet, 1) - 1)].values.push_back({ &element, text });
    }

private:
    int m_rowsPerSheet = 0;
};

// Line and sheet numbers are filled automatically, so they alone do not make a record count as
// filled.
bool positional(const BaseElement &element)
{
    return element.isLineNumber() || element.isSheetNumber();
}

// A row or sheet is there when a value other than its number is filled.
bool present(const Record &record)
{
    for (const Value &value : record.values) {
        if (!value.text.isEmpty() && !positional(*value.element))
            return true;
    }
    return false;
}

// Flips the sign as text: "-5" gives "5" and "5" gives "-5". The Sum below can then compute after
// minus before.
QString negated(const QString &number)
{
    if (number.startsWith(QLatin1Char('-')))
        return number.mid(1);
    return QLatin1Char('-') + number;
}

// A side that is not a decimal gives an empty delta, and none is then shown. An empty side adds
// nothing, so it counts as zero. Example: before 100, after 120 sums 120 and -100; a positive
// result gets a leading "+".
QString amountDelta(const QString &before, const QString &after)
{
    const QString b = before.trimmed();
    const QString a = after.trimmed();
    if ((!b.isEmpty() && !decimal::split(b)) || (!a.isEmpty() && !decimal::split(a)))
        return {};
    decimal::Sum sum;
    if (!a.isEmpty())
        sum.add(a);
    if (!b.isEmpty())
        sum.add(negated(b));
    const QString text = sum.text();
    if (text == QLatin1String("0") || text.startsWith(QLatin1Char('-')))
        return text;
    return QLatin1Char('+') + text;
}

class Comparer
{
public:
    QList<DocumentDifference> totals;
    QList<DocumentDifference> others;

    // Both sides are read through `after.form`, since forms are paired by index. A form of sheets
    // compares whole sheets as keyed records. Any other form first compares its sheet-level values
    // by position with the keys switched off. It then restores the keys for its rows.
    void compareForm(const FormRecords &before, const FormRecords &after)
    {
        const Form &form = *after.form;
        m_keys = keyColumnsOf(form.id());
        if (form.kind() == FormKind::MultiSheet) {
            // A sheet of such a form is one record (an employee): matched as rows are.
            records(before.sheets, after.sheets);
            return;
        }
        const QStringList keys = m_keys;
        m_keys.clear();
        const size_t sheets = std::max(before.sheets.size(), after.sheets.size());
        for (size_t s = 0; s < sheets; ++s) {
            const Record *b = s < before.sheets.size() ? &before.sheets[s] : nullptr;
            const Record *a = s < after.sheets.size() ? &after.sheets[s] : nullptr;
            // A sheet of a form of rows that only one side has: its filled values.
            if (b && a)
                matched(*b, *a);
            else
                unmatched(b ? *b : *a, b ? DifferenceKind::Removed : DifferenceKind::Added);
        }
        m_keys = keys;
        records(before.rows, after.rows);
    }

private:
    struct Group
    {
        int position = 0;
        int order = 0; // removed before changed before added at one position
        QList<DocumentDifference> differences;
    };

    // Builds "tag=value" for each key tag in m_keys order, joined by ", ", for example
    // "inv_no=17". A record without a key column adds nothing, so it can end up with an empty key.
    QString keyOf(const Record &record) const
    {
        QStringList parts;
        for (const QString &tag : m_keys) {
            for (const Value &value : record.values) {
                if (value.element->tag() == tag) {
                    parts.append(tag + QLatin1Char('=') + value.text);
                    break;
                }
            }
        }
        return parts.join(QLatin1String(", "));
    }

    // Only filled records take part. Order codes put removed (0) before changed (1) before added
    // (2) at one position.
    void records(const std::vector<Record> &before, const std::vector<Record> &after)
    {
        std::vector<const Record *> b;
        std::vector<const Record *> a;
        for (const Record &record : before) {
            if (present(record))
                b.push_back(&record);
        }
        for (const Record &record : after) {
            if (present(record))
                a.push_back(&record);
        }
        std::vector<Group> groups;
        if (m_keys.isEmpty()) {
            size_t i = 0;
            size_t j = 0;
            // Both lists are in position order, and INT_MAX stands for an exhausted side. Example:
            // before 1, 3 and after 1, 2 give changed 1, added 2, removed 3.
            while (i < b.size() || j < a.size()) {
                const int pb = i < b.size() ? b[i]->position : INT_MAX;
                const int pa = j < a.size() ? a[j]->position : INT_MAX;
                if (pb == pa)
                    groups.push_back(group(pa, 1, b[i++], a[j++]));
                else if (pb < pa)
                    groups.push_back(group(pb, 0, b[i++], nullptr));
                else
                    groups.push_back(group(pa, 2, nullptr, a[j++]));
            }
        } else {
            // Equal keys pair in the order they come; an empty key is a key like any other.
            QHash<QString, std::vector<const Record *>> byKey;
            byKey.reserve(qsizetype(b.size()));
            for (const Record *record : b)
                byKey[keyOf(*record)].push_back(record);
            QHash<QString, size_t> taken;
            // `used` is indexed by a record's offset in the full `before` vector, not in `b`, so
            // it is sized to `before`.
            std::vector<bool> used(before.size(), false);
            for (const Record *record : a) {
                const QString key = keyOf(*record);
                const auto it = byKey.constFind(key);
                size_t &next = taken[key];
                // Each key takes its before-records in order, so duplicates pair in turn. With two
                // before-records "inv_no=5" and one after, the first pairs and the second is
                // reported as removed.
                if (it != byKey.constEnd() && next < it->size()) {
                    const Record *match = (*it)[next++];
                    used[size_t(match - before.data())] = true;
                    groups.push_back(group(record->position, 1, match, record, key));
                } else {
                    groups.push_back(group(record->position, 2, nullptr, record, key));
                }
            }
            // Unpaired before-records are reported as removed at their own position. A matched
            // pair sits at its after position.
            for (const Record *record : b) {
                if (!used[size_t(record - before.data())])
                    groups.push_back(group(record->position, 0, record, nullptr, keyOf(*record)));
            }
            // The sort is stable, so groups with equal position and order keep the order in which
            // they were built.
            std::stable_sort(groups.begin(), groups.end(), [](const Group &x, const Group &y) {
                return x.position != y.position ? x.position < y.position : x.order < y.order;
            });
        }
        // Group lists are moved into `others` in sorted order, one group's differences kept
        // together.
        for (Group &g : groups)
            others.append(std::move(g.differences));
    }

    // While a group is built, report() collects into its list (totals still go to `totals`) and
    // tags each difference with `key`. Both are reset afterwards so that later sheet-level reports
    // are not captured.
    Group group(int position, int order, const Record *b, const Record *a, const QString &key = {})
    {
        Group g;
        g.position = position;
        g.order = order;
        m_sink = &g.differences;
        m_key = key;
        if (b && a)
            matched(*b, *a);
        else if (b || a)
            unmatched(b ? *b : *a, b ? DifferenceKind::Removed : DifferenceKind::Added);
        m_sink = nullptr;
        m_key.clear();
        return g;
    }

    void matched(const Record &b, const Record &a)
    {
        // Both documents come from one form version: a record holds the same elements in the
        // same order on both sides.
        const size_t n = std::min(b.values.size(), a.values.size());
        // Values are compared by index. If the two records have different lengths, values past the
        // shorter one are not compared.
        for (size_t i = 0; i < n; ++i) {
            const Value &vb = b.values[i];
            const Value &va = a.values[i];
            if (vb.text == va.text)
                continue;
            if (!m_keys.isEmpty() && positional(*va.element))
                continue; // a keyed row that moved is numbered anew
            // Both places are passed, so a keyed row that moved shows its old and its new
            // position.
            report(DifferenceKind::Changed, *va.element, b.place, a.place, vb.text, va.text);
        }
    }

    void unmatched(const Record &record, DifferenceKind kind)
    {
        for (const Value &value : record.values) {
            // Only filled values are reported; the missing side gets an empty place {0, 0}.
            if (value.text.isEmpty())
                continue;
            if (kind == DifferenceKind::Added)
                report(kind, *value.element, {}, record.place, {}, value.text);
            else
                report(kind, *value.element, record.place, {}, value.text, {});
        }
    }

    void report(DifferenceKind kind, const BaseElement &element, ValuePlace before,
        ValuePlace after, const QString &beforeText, const QString &afterText)
    {
        DocumentDifference d;
        d.kind = kind;
        const Form &form = element.page().form();
        // A delta is computed for every currency value. Only currency values outside rowsets,
        // tables and forms of sheets are totals.
        const bool amount = element.elementType() == ElementType::Currency;
        d.total = amount && !element.isInRowset() && !element.isTableElement()
            && form.kind() != FormKind::MultiSheet;
        d.formId = form.id();
        d.formName = form.name();
        d.pageCode = element.page().code();
        d.pageName = element.page().name();
        d.tag = element.tag();
        d.caption = element.name();
        d.key = m_key;
        d.before = before;
        d.after = after;
        d.beforeText = beforeText;
        d.afterText = afterText;
        if (amount)
            d.delta = amountDelta(beforeText, afterText);
        // Totals always go to `totals`. Other differences go to the current group when there is
        // one, or straight to `others`.
        if (d.total)
            totals.append(std::move(d));
        else if (m_sink)
            m_sink->append(std::move(d));
        else
            others.append(std::move(d));
    }

    QStringList m_keys;
    QString m_key;
    QList<DocumentDifference> *m_sink = nullptr;
};

// The text as a JSON string: quotes, backslashes and control characters escaped, so that a
// value with a line break stays on its line.
QString quoted(const QString &text)
{
    // The text is wrapped in a one-element JSON array and the brackets are cut off. This leaves
    // the quoted, escaped JSON string, for example "a\nb" with an escaped line break.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Sheet 2, row 5 gives "@2:5"; a simple form's place (0, 0) gives "".
QString placeText(ValuePlace place)
{
    QString text;
    if (place.sheet > 0)
        text += QLatin1Char('@') + QString::number(place.sheet);
    if (place.row > 0)
        text += QLatin1Char(':') + QString::number(place.row);
    return text;
}

// The side that does not exist is null: the before of an Added, the after of a Removed. A zero
// sheet or row is null inside the object.
QJsonValue placeJson(ValuePlace place, bool exists)
{
    if (!exists)
        return QJsonValue();
    QJsonObject object;
    object.insert(QStringLiteral("sheet"), place.sheet > 0 ? QJsonValue(place.sheet) : QJsonValue());
    object.insert(QStringLiteral("row"), place.row > 0 ? QJsonValue(place.row) : QJsonValue());
    return object;
}

const char *kindName(DifferenceKind kind)
{
    switch (kind) {
    case DifferenceKind::Added:
        return "added";
    case DifferenceKind::Removed:
        return "removed";
    case DifferenceKind::Changed:
        break;
    }
    return "changed";
}

// A field with a comma, quote, CR or LF is quoted, with inner quotes doubled: a"b,c becomes
// "a""b,c".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

int DocumentComparison::totalCount() const
{
    return int(std::count_if(differences.cbegin(), differences.cend(),
        [](const DocumentDifference &d) { return d.total; }));
}

// A form not in the table gives an empty list, which means its rows are matched by position.
QStringList keyColumnsOf(const QString &formId)
{
    for (const KeyColumns &entry : kKeyColumns) {
        if (formId == QLatin1String(entry.formId))
            return QString::fromLatin1(entry.tags).split(QLatin1Char(','));
    }
    return {};
}

DocumentComparison compareDocuments(const TDocumentData &before, const TDocumentData &after)
{
    // Documents of a different type or version are refused before either is walked.
    if (before.type() != after.type() || before.version() != after.version()) {
        throw CompareError(QStringLiteral("Сравниваются документы одного типа и версии: "
                                          "%1 версии %2 и %3 версии %4")
                               .arg(before.type(), before.version(), after.type(),
                                   after.version()));
    }
    Collector b;
    walkDocumentFile(before, b);
    Collector a;
    walkDocumentFile(after, a);
    // Equal form counts are assumed to be one description, so forms are paired by index.
    if (b.forms.size() != a.forms.size())
        throw CompareError(QStringLiteral("Документы %1 версии %2 построены по разным описаниям")
                               .arg(before.type(), before.version()));
    Comparer comparer;
    for (size_t i = 0; i < a.forms.size(); ++i)
        comparer.compareForm(b.forms[i], a.forms[i]);
    DocumentComparison result;
    result.type = after.type();
    result.version = after.version();
    // Totals come before all other differences; comparisonText relies on this to print each header
    // only once.
    result.differences = std::move(comparer.totals);
    result.differences.append(std::move(comparer.others));
    return result;
}

std::unique_ptr<TDocumentData> openForComparison(const TStore &store, const QString &file)
{
    DocumentReadOptions options;
    options.testChecksum = false;
    options.readOnly = true;
    try {
        // Any OrvaError is rethrown as a CompareError with the native path, keeping the original
        // code and place.
        return OpenDocumentFile(store, file, options);
    } catch (const OrvaError &error) {
        throw CompareError(QStringLiteral("Документ %1 не прочитан: %2")
                               .arg(QDir::toNativeSeparators(file), error.message()),
            error.code(), error.place());
    }
}

DocumentComparison compareDocumentFiles(
    const TStore &store, const QString &before, const QString &after)
{
    // The before file is opened first, so if it fails the after file is never opened. Both
    // documents are freed when the function returns.
    const std::unique_ptr<TDocumentData> b = openForComparison(store, before);
    const std::unique_ptr<TDocumentData> a = openForComparison(store, after);
    DocumentComparison result = compareDocuments(*b, *a);
    result.fileBefore = before;
    result.fileAfter = after;
    return result;
}

QString differenceKindText(DifferenceKind kind)
{
    switch (kind) {
    case DifferenceKind::Added:
        return QStringLiteral("добавлено");
    case DifferenceKind::Removed:
        return QStringLiteral("удалено");
    case DifferenceKind::Changed:
        break;
    }
    return QStringLiteral("изменено");
}

QString differencePlaceText(const DocumentDifference &d)
{
    // Changed shows "before -> after" only when the place moved, for example a keyed row "@1:3 ->
    // @1:5".
    QString text = d.formId + QLatin1Char('/') + d.pageCode + QLatin1Char('.') + d.tag;
    switch (d.kind) {
    case DifferenceKind::Added:
        return text + placeText(d.after);
    case DifferenceKind::Removed:
        return text + placeText(d.before);
    case DifferenceKind::Changed:
        break;
    }
    text += placeText(d.before);
    if (d.after != d.before)
        text += QLatin1String(" -> ") + placeText(d.after);
    return text;
}

QString comparisonText(const DocumentComparison &comparison)
{
    QString out;
    const QString what = comparison.type + QStringLiteral(" версии ") + comparison.version;
    // Equal documents give a single line with no headers.
    if (comparison.equal())
        return QStringLiteral("Документы %1 совпадают\n").arg(what);
    out += QStringLiteral("Документы %1 различаются: отличий %2, из них итогов %3\n")
               .arg(what)
               .arg(comparison.differences.size())
               .arg(comparison.totalCount());
    bool totalsHeader = false;
    bool othersHeader = false;
    // Each header is printed when the first total or the first other value appears. This works
    // because totals come first.
    for (const DocumentDifference &d : comparison.differences) {
        if (d.total && !totalsHeader) {
            out += QStringLiteral("Итоги:\n");
            totalsHeader = true;
        } else if (!d.total && !othersHeader) {
            out += QStringLiteral("Значения:\n");
            othersHeader = true;
        }
        // "+" marks added, "-" removed and "~" changed.
        const char sign = d.kind == DifferenceKind::Added ? '+'
            : d.kind == DifferenceKind::Removed         ? '-'
                                                        : '~';
        out += QLatin1Char(sign);
        out += QLatin1Char(' ') + differencePlaceText(d);
        if (!d.key.isEmpty())
            out += QLatin1String(" [") + d.key + QLatin1Char(']');
        out += QLatin1String(": ");
        switch (d.kind) {
        case DifferenceKind::Added:
            out += quoted(d.afterText);
            break;
        case DifferenceKind::Removed:
            out += quoted(d.beforeText);
            break;
        case DifferenceKind::Changed:
            out += quoted(d.beforeText) + QLatin1String(" -> ") + quoted(d.afterText);
            break;
        }
        if (!d.delta.isEmpty())
            out += QLatin1String(" (") + d.delta + QLatin1Char(')');
        out += QLatin1Char('\n');
    }
    return out;
}

QByteArray comparisonJson(const DocumentComparison &comparison)
{
    QJsonArray list;
    for (const DocumentDifference &d : comparison.differences) {
        QJsonObject item;
        // Missing values are written as null rather than left out, so every item has the same
        // keys.
        item.insert(QStringLiteral("kind"), QLatin1String(kindName(d.kind)));
        item.insert(QStringLiteral("total"), d.total);
        item.insert(QStringLiteral("form"), d.formId);
        item.insert(QStringLiteral("page"), d.pageCode);
        item.insert(QStringLiteral("tag"), d.tag);
        item.insert(QStringLiteral("caption"), d.caption);
        item.insert(QStringLiteral("key"), d.key.isEmpty() ? QJsonValue() : QJsonValue(d.key));
        item.insert(QStringLiteral("before"),
            placeJson(d.before, d.kind != DifferenceKind::Added));
        item.insert(QStringLiteral("after"), placeJson(d.after, d.kind != DifferenceKind::Removed));
        item.insert(QStringLiteral("old"),
            d.kind == DifferenceKind::Added ? QJsonValue() : QJsonValue(d.beforeText));
        item.insert(QStringLiteral("new"),
            d.kind == DifferenceKind::Removed ? QJsonValue() : QJsonValue(d.afterText));
        item.insert(QStringLiteral("delta"), d.delta.isEmpty() ? QJsonValue() : QJsonValue(d.delta));
        list.append(item);
    }
    QJsonObject root;
    root.insert(QStringLiteral("type"), comparison.type);
    root.insert(QStringLiteral("version"), comparison.version);
    root.insert(QStringLiteral("equal"), comparison.equal());
    root.insert(QStringLiteral("differences"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString comparisonCsv(const DocumentComparison &comparison)
{
    // The header's column order matches the fields below, with CRLF line ends.
    QString out = QStringLiteral(
        "kind,total,form,page,tag,caption,key,sheet_before,row_before,sheet_after,row_after,old,"
        "new,delta\r\n");
    // A zero sheet or row becomes an empty cell rather than "0".
    auto number = [](int n) { return n > 0 ? QString::number(n) : QString(); };
    for (const DocumentDifference &d : comparison.differences) {
        const QStringList fields = {
            QLatin1String(kindName(d.kind)),
            d.total ? QStringLiteral("1") : QStringLiteral("0"),
            d.formId,
            d.pageCode,
            d.tag,
            d.caption,
            d.key,
            number(d.before.sheet),
            number(d.before.row),
            number(d.after.sheet),
            number(d.after.row),
            d.beforeText,
            d.afterText,
            d.delta,
        };
        QStringList escaped;
        for (const QString &field : fields)
            escaped.append(csvField(field));
        out += escaped.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return out;
}

} // namespace orva
