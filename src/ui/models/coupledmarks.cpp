/*
 * Keeps the tick boxes and fields of the page_zavnp and page_zavnk pages consistent for document
 * versions 1 and 2. Ticking a box clears the boxes it excludes and empties, locks or releases the
 * fields that depend on it, and choosing a period kind empties and locks the fields of the unused
 * kind. The Marks helper does every read and write on sheet 1 of the box's page by tag, skips tags
 * the page lacks, and treats the value "1" as ticked. release consults the period kind, so a mark
 * never unlocks fields the period kind has locked.
 */
#include "ui/models/coupledmarks.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/elementview.h"
#include "document/page.h"

#include <QStringList>

namespace orva {

namespace {

const QString kZavnp = QStringLiteral("page_zavnp");
const QString kZavnk = QStringLiteral("page_zavnk");

struct Marks
{
    Page &page;

    BaseElement *find(const QString &tag) const { return page.FindElement(tag); }
    bool isChecked(const QString &tag) const
    {
        const BaseElement *mark = find(tag);
        return mark && mark->GetValue(1, -1) == QLatin1String("1");
    }
    void clear(const QStringList &tags) const
    {
        for (const QString &tag : tags) {
            if (BaseElement *mark = find(tag))
                mark->SetValue(1, -1, QStringLiteral("0"));
        }
    }
    // Locking both sets read-only and notifies the views, so the stored flag and the displayed
    // state agree.
    void lock(BaseElement &field, bool locked) const
    {
        field.setReadOnly(locked);
        field.NotifyEnableState(locked ? ViewEnableState::Disabled : ViewEnableState::Enabled);
    }
    void lockAll(const QStringList &tags, bool locked) const
    {
        for (const QString &tag : tags) {
            if (BaseElement *field = find(tag))
                lock(*field, locked);
        }
    }
    void empty(const QStringList &tags) const
    {
        for (const QString &tag : tags) {
            if (BaseElement *field = find(tag))
                field->SetValue(1, -1, QString());
        }
    }
    void emptyAndLock(const QStringList &tags, bool locked) const
    {
        for (const QString &tag : tags) {
            if (BaseElement *field = find(tag)) {
                field->SetValue(1, -1, QString());
                lock(*field, locked);
            }
        }
    }
    // Releases `tags`, except the period fields the chosen period kind does not use.
    void release(const QStringList &tags) const
    {
        // With taxperiodtype1 ticked the range fields stay locked, otherwise the period fields do,
        // matching what applyPeriodKind locked.
        const bool range = isChecked(QStringLiteral("taxperiodtype1"));
        static const QStringList rangeFields { QStringLiteral("fromdate_new"),
            QStringLiteral("todate_new") };
        static const QStringList periodFields { QStringLiteral("kvartal_new"),
            QStringLiteral("taxyear_new"), QStringLiteral("taxmonth_new") };
        for (const QString &tag : tags) {
            if ((range && rangeFields.contains(tag)) || (!range && periodFields.contains(tag)))
                continue;
            if (BaseElement *field = find(tag))
                lock(*field, false);
        }
    }
};

QStringList marksFrom(int first, int last)
{
    QStringList tags;
    // Inclusive on both ends: marksFrom(3, 7) gives mark3 … mark7, and a first past last gives an
    // empty list.
    for (int i = first; i <= last; ++i)
        tags.append(QStringLiteral("mark%1").arg(i));
    return tags;
}

} // namespace

bool CoupledMarks::appliesTo(const BaseElement &box)
{
    const QString &code = box.page().code();
    const QString &version = box.document().version();
    return (code == kZavnp || code == kZavnk)
        && (version == QLatin1String("1") || version == QLatin1String("2"));
}

void CoupledMarks::apply(BaseElement &box, bool checked)
{
    if (!appliesTo(box))
        return;
    const Marks marks { box.page() };
    const QString &tag = box.tag();
    const bool zavnp = box.page().code() == kZavnp;
    if (box.document().version() == QLatin1String("1")) {
        // In version 1 on page_zavnp, pr1 and pr2 exclude each other. Then, whatever box was
        // clicked, the fields are emptied and locked when it is ticked, and emptied and released
        // when it is cleared.
        if (zavnp && checked && (tag == QLatin1String("pr1") || tag == QLatin1String("pr2")))
            marks.clear(
                { tag == QLatin1String("pr1") ? QStringLiteral("pr2") : QStringLiteral("pr1") });
        const QStringList fields = zavnp ? QStringList { "n_month", "n_kv", "n_year", "n3", "n4" }
                                         : QStringList { "n_month", "n_kv", "n_year", "n2" };
        marks.emptyAndLock(fields, checked);
        return;
    }
    QStringList fields { "connumber_old", "connumber_new", "condate_old", "condate_new",
        "vidfno_new", "kvartal_new", "taxyear_new", "taxmonth_new", "fromdate_new", "todate_new" };
    QStringList lockingMarks;
    if (zavnp) {
        // Prepending in this order puts taxcommittee_old2, taxcommittee_new1 and taxcommittee_new2
        // ahead of the common fields.
        fields.prepend(QStringLiteral("taxcommittee_new2"));
        fields.prepend(QStringLiteral("taxcommittee_new1"));
        fields.prepend(QStringLiteral("taxcommittee_old2"));
        lockingMarks = { QStringLiteral("mark1"), QStringLiteral("mark2") };
        if (checked) {
            // Ticking one mark clears the marks that exclude it: e.g. ticking mark3 clears mark1
            // and mark2, and ticking mark2 clears mark1 and mark3 to mark7.
            if (tag == QLatin1String("mark1"))
                marks.clear(marksFrom(2, 7));
            else if (tag == QLatin1String("mark2"))
                marks.clear(QStringList { "mark1" } + marksFrom(3, 7));
            else if (marksFrom(3, 7).contains(tag))
                marks.clear({ QStringLiteral("mark1"), QStringLiteral("mark2") });
        }
    } else {
        lockingMarks = { QStringLiteral("mark2") };
        if (checked) {
            if (tag == QLatin1String("mark2"))
                marks.clear(marksFrom(5, 7));
            else if (marksFrom(5, 7).contains(tag))
                marks.clear({ QStringLiteral("mark2") });
        }
    }
    // The fields stay locked while any locking mark is ticked, whichever box was clicked.
    bool locked = false;
    for (const QString &mark : lockingMarks)
        locked = locked || marks.isChecked(mark);
    // A locking mark empties the fields and locks them while one is still ticked, unlocking them
    // when the last is cleared. Any other box only releases them, and only when no locking mark is
    // ticked.
    if (lockingMarks.contains(tag))
        marks.emptyAndLock(fields, locked);
    else if (!locked)
        marks.release(fields);
}

void CoupledMarks::applyPeriodKind(BaseElement &radio, bool checked)
{
    // Only a newly ticked radio on a version-2 page acts; a cleared one changes nothing.
    if (!checked || !appliesTo(radio) || radio.document().version() != QLatin1String("2"))
        return;
    const Marks marks { radio.page() };
    // With a replacing mark ticked, the new period's fields belong to the mark and stay put.
    const bool replacing
        = marks.isChecked(QStringLiteral("mark1")) || marks.isChecked(QStringLiteral("mark2"));
    const QStringList period { "kv", "month", "year" };
    const QStringList periodNew { "kvartal_new", "taxmonth_new", "taxyear_new" };
    const QStringList range { "fromdate", "todate" };
    const QStringList rangeNew { "fromdate_new", "todate_new" };
    if (radio.tag() == QLatin1String("taxperiodtype1")) {
        marks.lockAll(replacing ? period : period + periodNew, false);
        marks.empty(range + rangeNew + QStringList { "fromdate_old", "todate_old" });
        marks.lockAll(replacing ? range : range + rangeNew, true);
    } else if (radio.tag() == QLatin1String("taxperiodtype2")) {
        marks.empty(
            period + periodNew + QStringList { "kvartal_old", "taxmonth_old", "taxyear_old" });
        marks.lockAll(replacing ? period : period + periodNew, true);
        marks.lockAll(replacing ? range : range + rangeNew, false);
        // This runs after the unlocking line, so the new range fields end locked under
        // taxperiodtype2 whether or not a replacing mark is ticked.
        marks.lockAll(rangeNew, true);
    }
}

} // namespace orva
