/*
 * Maps the columns of a row file onto the row elements of a list form, and chooses the columns
 * written on export. listFormOf and rowFormOf find the form, rowColumns lists its candidate
 * elements, and CaptionBook collects their captions in every installed language. mapColumns first
 * applies the explicit COLUMN=TAG entries, then matches the remaining headers by tag or caption,
 * and finally drops line and sheet number columns. Every conflict, unknown name and ambiguity
 * throws ColumnMappingError with a message for the user.
 */
#include "bulkfill/listcolumns.h"

#include "document/baseelement.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "foundation/texts/resourcestr.h"

namespace orva {

namespace {

// Header names and captions compare without case and extra blanks; "ё" as "е".
QString comparable(const QString &text)
{
    // Folding comes before the replacement, so an upper-case "Ё" also ends up as "е": "  Ёлка
    // ИТОГ " becomes "елка итог".
    return text.simplified().toCaseFolded().replace(u'ё', u'е');
}

struct MapEntry
{
    QString column;
    QString tag;
};

QList<MapEntry> parseMap(const QStringList &explicitMap)
{
    QList<MapEntry> entries;
    for (const QString &entry : explicitMap) {
        // Tags hold no "=", column names may; an empty name is a JSON key "".
        const qsizetype eq = entry.lastIndexOf(u'=');
        if (eq < 0) {
            throw ColumnMappingError(
                QStringLiteral("Сопоставление «%1» не в виде СТОЛБЕЦ=ТЕГ").arg(entry));
        }
        entries.append({ entry.left(eq).trimmed(), entry.mid(eq + 1).trimmed() });
    }
    return entries;
}

BaseElement *elementOfTag(const QList<BaseElement *> &columns, const QString &tag)
{
    for (BaseElement *element : columns) {
        if (element->tag() == tag)
            return element;
    }
    for (BaseElement *element : columns) {
        if (element->tag().compare(tag, Qt::CaseInsensitive) == 0)
            return element;
    }
    return nullptr;
}

QString tagList(const QList<BaseElement *> &columns)
{
    QStringList tags;
    for (const BaseElement *element : columns)
        tags.append(element->tag());
    return tags.join(QLatin1String(", "));
}

} // namespace

Form &listFormOf(const QList<Form *> &forms, const QString &formId)
{
    QStringList lists;
    for (Form *form : forms) {
        if (form->isList() && form->id() == formId)
            return *form;
        if (form->isList())
            lists.append(form->id());
    }
    const QString known = lists.isEmpty()
        ? QStringLiteral("в документе их нет")
        : QStringLiteral("есть: ") + lists.join(QLatin1String(", "));
    throw ColumnMappingError(
        QStringLiteral("В документе нет списочной формы «%1» (%2)").arg(formId, known));
}

MultiRowForm &rowFormOf(const QList<Form *> &forms, const QString &formId)
{
    // A list form that is not a MultiRowForm is made of sheets, not rows, and is refused here.
    auto *rows = dynamic_cast<MultiRowForm *>(&listFormOf(forms, formId));
    if (!rows) {
        throw ColumnMappingError(
            QStringLiteral("Форма «%1» состоит из листов, а не из строк").arg(formId));
    }
    return *rows;
}

QList<BaseElement *> rowColumns(const Form &form)
{
    QList<BaseElement *> columns;
    // Columns follow page order, then element order within each page. A multi-sheet form offers
    // its form elements; other forms offer their cell elements. Work elements are never offered.
    for (const Page *page : form.pages()) {
        const QList<BaseElement *> &elements
            = form.kind() == FormKind::MultiSheet ? page->formElements() : page->cellElements();
        for (BaseElement *element : elements) {
            if (!element->isWork())
                columns.append(element);
        }
    }
    return columns;
}

CaptionBook CaptionBook::installed()
{
    CaptionBook book;
    const TResourceStr &texts = TResourceStr::instance();
    // Without a resource folder the book stays empty, and captionsOf then returns only each
    // element's own name.
    if (texts.folder().isEmpty())
        return book;
    for (const Language &language : texts.languages()) {
        try {
            QString report;
            int duplicates = 0;
            int maxId = 0;
            // Only the loaded strings are kept; the report, duplicate count and highest id are
            // discarded.
            book.m_languages.append(TResourceStr::loadStrings(
                texts.folder(), language.id, &report, &duplicates, &maxId));
        } catch (const OrvaError &) {
            // A language that does not load offers no captions; the others still do.
        }
    }
    return book;
}

QStringList CaptionBook::captionsOf(const BaseElement &element) const
{
    // The element's own name always comes first.
    QStringList captions { element.name() };
    bool isId = false;
    const int id = element.nameSource().toInt(&isId);
    // Only a caption that was looked up by its id has texts in the other languages.
    if (isId && element.name() != element.nameSource()) {
        for (const QHash<int, QString> &language : m_languages) {
            const QString text = language.value(id);
            if (!text.isEmpty() && !captions.contains(text))
                captions.append(text);
        }
    }
    return captions;
}

namespace {

// The column an explicit mapping names, by its header or by its 1-based number.
int explicitColumn(const QStringList &header, const QString &named)
{
    // An exact header match wins over a number: with headers "2","x", the name "2" is column 0,
    // not 1. A number is used only when no header matches, so "3" with five headers gives index 2;
    // 0 or a number past the last header throws.
    int column = int(header.indexOf(named));
    bool isNumber = false;
    const int number = named.toInt(&isNumber);
    if (column < 0 && isNumber && number >= 1 && number <= header.size())
        column = number - 1;
    if (column < 0) {
        throw ColumnMappingError(QStringLiteral("В файле нет столбца «%1»; есть: %2")
                                     .arg(named, header.join(QLatin1String(", "))));
    }
    return column;
}

// The one element whose tag or caption in any language is the column's name; null for none.
BaseElement *elementNamed(const QString &name, const QList<BaseElement *> &columns, const CaptionBook &captions)
{
    // A tag match returns at once and skips the ambiguity check; caption matching compares the
    // comparable forms of both sides.
    if (BaseElement *element = elementOfTag(columns, name.trimmed()))
        return element;
    BaseElement *element = nullptr;
    const QString wanted = comparable(name);
    for (BaseElement *candidate : columns) {
        const QStringList names = captions.captionsOf(*candidate);
        const bool fits = std::any_of(names.cbegin(), names.cend(),
            [&](const QString &caption) { return comparable(caption) == wanted; });
        if (!fits)
            continue;
        // A second caption match is an error rather than a choice, so the user must name the tag
        // in an explicit mapping.
        if (element) {
            throw ColumnMappingError(
                QStringLiteral("Столбец «%1» подходит к элементам «%2» и «%3»: укажите "
                               "сопоставление %1=ТЕГ")
                    .arg(name, element->tag(), candidate->tag()));
        }
        element = candidate;
    }
    return element;
}

// Line and sheet numbers are the form's own: their columns are ignored. True when a column
// still feeds an element.
bool dropNumberColumns(ColumnMapping &mapping, const QStringList &header)
{
    bool any = false;
    for (int column = 0; column < header.size(); ++column) {
        BaseElement *element = mapping.targets.at(column);
        // This also drops number elements that an explicit mapping named; such columns are
        // recorded in ignored, and the result counts only the columns left.
        if (element && (element->isLineNumber() || element->isSheetNumber())) {
            mapping.ignored.append(QStringLiteral("«%1»: номера %2 форма ставит сама")
                                       .arg(header.at(column),
                                           element->isLineNumber() ? QStringLiteral("строк")
                                                                   : QStringLiteral("листов")));
            mapping.targets[column] = nullptr;
        } else if (element) {
            any = true;
        }
    }
    return any;
}

} // namespace

ColumnMapping mapColumns(const QStringList &header, const QList<BaseElement *> &columns,
    const QStringList &explicitMap, const CaptionBook &captions)
{
    ColumnMapping mapping;
    mapping.targets = QList<BaseElement *>(header.size(), nullptr);
    // Marks columns already settled, including those skipped or unmatched, so the name-matching
    // pass leaves them alone.
    QList<bool> decided(header.size(), false);
    QHash<const BaseElement *, int> fedBy; // element -> column
    // A null element only marks the column as decided. An element fed by an earlier column throws,
    // whether that column was mapped explicitly or matched by name.
    auto assign = [&](int column, BaseElement *element) {
        decided[column] = true;
        if (!element)
            return;
        if (const auto other = fedBy.constFind(element); other != fedBy.cend()) {
            throw ColumnMappingError(
                QStringLiteral("Столбцы «%1» и «%2» сопоставлены одному элементу «%3» (%4)")
                    .arg(header.at(*other), header.at(column), element->tag(), element->name()));
        }
        fedBy.insert(element, column);
        mapping.targets[column] = element;
    };

    // Explicit entries go first, so a header they claim is never matched by name. A named match to
    // an element that an explicit entry already feeds throws rather than being ignored.
    for (const MapEntry &entry : parseMap(explicitMap)) {
        const int column = explicitColumn(header, entry.column);
        if (decided.at(column)) {
            throw ColumnMappingError(
                QStringLiteral("Столбец «%1» сопоставлен дважды").arg(header.at(column)));
        }
        BaseElement *element = nullptr;
        if (!entry.tag.isEmpty()) {
            element = elementOfTag(columns, entry.tag);
            if (!element) {
                throw ColumnMappingError(
                    QStringLiteral("В строках формы нет элемента «%1»; есть: %2")
                        .arg(entry.tag, tagList(columns)));
            }
        } else {
            // An empty tag skips the column on purpose; it is recorded here and never looked up.
            mapping.ignored.append(
                QStringLiteral("«%1»: пропущен по сопоставлению").arg(header.at(column)));
        }
        assign(column, element);
    }

    for (int column = 0; column < header.size(); ++column) {
        if (decided.at(column))
            continue;
        const QString name = header.at(column);
        BaseElement *element = elementNamed(name, columns, captions);
        if (!element) {
            mapping.ignored.append(
                QStringLiteral("«%1»: в строках формы нет такого элемента").arg(name));
            decided[column] = true;
            continue;
        }
        assign(column, element);
    }

    // This also throws for an empty header, or when only number columns matched.
    if (!dropNumberColumns(mapping, header)) {
        throw ColumnMappingError(QStringLiteral("Ни один столбец файла (%1) не сопоставлен "
                                                "элементам строк формы (%2)")
                                     .arg(header.join(QLatin1String(", ")), tagList(columns)));
    }
    return mapping;
}

ExportColumns exportColumns(const QList<BaseElement *> &columns, const QStringList &explicitMap)
{
    ExportColumns result;
    // Without a map, every row element is exported, under its tag, in rowColumns order.
    if (explicitMap.isEmpty()) {
        result.elements = columns;
        for (const BaseElement *element : columns)
            result.names.append(element->tag());
        return result;
    }
    for (const MapEntry &entry : parseMap(explicitMap)) {
        // Entries with an empty tag export nothing. The others export in map order, and the empty
        // column name is allowed, as a JSON key "".
        if (entry.tag.isEmpty())
            continue;
        BaseElement *element = elementOfTag(columns, entry.tag);
        if (!element) {
            throw ColumnMappingError(QStringLiteral("В строках формы нет элемента «%1»; есть: %2")
                                         .arg(entry.tag, tagList(columns)));
        }
        if (result.elements.contains(element)) {
            throw ColumnMappingError(
                QStringLiteral("Элемент «%1» сопоставлен дважды").arg(element->tag()));
        }
        // Two entries with the same column name would write two columns under one header, so they
        // are refused.
        if (result.names.contains(entry.column)) {
            throw ColumnMappingError(
                QStringLiteral("Столбец «%1» сопоставлен дважды").arg(entry.column));
        }
        result.elements.append(element);
        result.names.append(entry.column);
    }
    return result;
}

} // namespace orva
