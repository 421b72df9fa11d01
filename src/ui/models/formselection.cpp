/*
 * Holds the new-document catalogue and shows it as a tree of form groups and version groups. Their
 * nodes hold indices into the catalogue, so the tree and the flat list share one set of ticks. The
 * toggles write ticks onto catalogue entries and set the modified flag. versionTicks and
 * groupTicks count ticked entries to draw each box, and save merges the ticks into a fresh read of
 * the catalogue under a file lock.
 */
#include "ui/models/formselection.h"

#include "foundation/fileupdate.h"
#include "foundation/texts/resourcestr.h"

#include <QHash>

namespace orva {

namespace {

constexpr int kVersionText = 738;
constexpr int kRegistrationOrdersText = 996;

const QString kRegistrationOrderType = QStringLiteral("rn-reg-order");

// A document's own tick and its group and version flags are always set together.
void setEntry(TDocDefs &defs, bool checked)
{
    defs.checked = checked;
    defs.formgroupchecked = checked;
    defs.versiongroupchecked = checked;
}

} // namespace

FormSelection::Captions FormSelection::Captions::standard()
{
    return { GetStringOr(kVersionText, QStringLiteral("Версия")),
        GetStringOr(kRegistrationOrdersText, QStringLiteral("Приказы о регистрации")) };
}

FormSelection::FormSelection(TDocList catalogue, Captions captions)
    : m_catalogue(std::move(catalogue))
    , m_captions(std::move(captions))
{
    build();
}

FormSelection FormSelection::read(const TStore &store, Captions captions)
{
    return FormSelection(store.ReadDocList(false), std::move(captions));
}

QString FormSelection::versionText(const TDocDefs &defs) const
{
    // Registration orders of every year share one version node, since their caption carries no
    // year. Other entries are grouped by the version caption followed by their year.
    if (defs.type == kRegistrationOrderType)
        return m_captions.registrationOrders;
    return m_captions.version + QLatin1Char(' ') + QString::number(defs.year);
}

// A group or version node is ticked when any entry below it brought a ticked flag.
void FormSelection::build()
{
    for (int i = 0; i < m_catalogue.count(); ++i) {
        const TDocDefs &defs = m_catalogue.at(i);
        // Groups are matched by display text and kept in order of first appearance. An entry's
        // version group is then matched only within its own form group.
        auto group = std::find_if(m_groups.begin(), m_groups.end(),
            [&](const GroupNode &node) { return node.text == defs.formgroupDisplay; });
        if (group == m_groups.end()) {
            m_groups.append({ defs.formgroupDisplay, false, {} });
            group = m_groups.end() - 1;
        }
        const QString text = versionText(defs);
        auto version = std::find_if(group->versions.begin(), group->versions.end(),
            [&](const VersionNode &node) { return node.text == text; });
        if (version == group->versions.end()) {
            group->versions.append({ text, false, {} });
            version = group->versions.end() - 1;
        }
        version->entries.append(i);
        group->checked = group->checked || defs.formgroupchecked;
        version->checked = version->checked || defs.versiongroupchecked;
    }
}

TDocList FormSelection::ticked() const
{
    TDocList result;
    for (const TDocDefs &defs : m_catalogue) {
        if (defs.checked)
            result.append(defs);
    }
    return result;
}

int FormSelection::indexOf(const QString &type, const QString &version) const
{
    // The first match wins when a type and version pair appears more than once.
    for (int i = 0; i < m_catalogue.count(); ++i) {
        if (m_catalogue.at(i).type == type && m_catalogue.at(i).version == version)
            return i;
    }
    return -1;
}

namespace {

FormSelection::Ticks ticksOf(int ticked, int total)
{
    // An empty version or group answers None, since nothing in it is ticked; 2 of 3 ticked gives
    // Some.
    if (ticked == 0)
        return FormSelection::Ticks::None;
    return ticked == total ? FormSelection::Ticks::All : FormSelection::Ticks::Some;
}

} // namespace

FormSelection::Ticks FormSelection::versionTicks(int group, int version) const
{
    const QList<int> &entries = m_groups.at(group).versions.at(version).entries;
    int ticked = 0;
    for (int entry : entries)
        ticked += m_catalogue.at(entry).checked ? 1 : 0;
    return ticksOf(ticked, int(entries.size()));
}

FormSelection::Ticks FormSelection::groupTicks(int group) const
{
    int ticked = 0;
    int total = 0;
    for (const VersionNode &version : m_groups.at(group).versions) {
        for (int entry : version.entries) {
            ticked += m_catalogue.at(entry).checked ? 1 : 0;
            ++total;
        }
    }
    return ticksOf(ticked, total);
}

void FormSelection::setDocumentChecked(int entry, bool checked)
{
    // The version and group nodes are left as they are; their boxes follow through versionTicks
    // and groupTicks.
    setEntry(m_catalogue[entry], checked);
    m_modified = true;
}

void FormSelection::setVersionChecked(int group, int version, bool checked)
{
    // Indices are not range-checked here, so group and version must name an existing node.
    VersionNode &node = m_groups[group].versions[version];
    node.checked = checked;
    for (int entry : node.entries)
        setEntry(m_catalogue[entry], checked);
    m_modified = true;
}

void FormSelection::setGroupChecked(int group, bool checked)
{
    GroupNode &node = m_groups[group];
    node.checked = checked;
    // Each setVersionChecked call also marks the selection modified and sets every entry's three
    // flags.
    for (int version = 0; version < node.versions.size(); ++version)
        setVersionChecked(group, version, checked);
    m_modified = true;
}

TDocList FormSelection::save(TStore &store)
{
    // Entries are matched by type and version; a repeated pair matches in file order.
    QHash<QString, QList<int>> mine;
    for (int i = 0; i < m_catalogue.count(); ++i) {
        const TDocDefs &defs = m_catalogue.at(i);
        mine[defs.type + QLatin1Char('\n') + defs.version].append(i);
    }
    // Read and written under the catalogue's lock, so a seal or another writer at the same
    // time loses nothing of this change, nor this one of theirs.
    const FileUpdate lock(store.DocsPath());
    // Entries that exist only in the fresh file keep their own flags, and any of them still ticked
    // are answered too.
    TDocList current = store.ReadDocList(false);
    TDocList ticked;
    for (TDocDefs &defs : current) {
        QList<int> &matches = mine[defs.type + QLatin1Char('\n') + defs.version];
        if (!matches.isEmpty()) {
            // takeFirst consumes the match, so the second repeat of a pair in the file takes the
            // second such entry here. Any further repeat keeps its own flags.
            const TDocDefs &chosen = m_catalogue.at(matches.takeFirst());
            defs.checked = chosen.checked;
            defs.formgroupchecked = chosen.formgroupchecked;
            defs.versiongroupchecked = chosen.versiongroupchecked;
        }
        if (defs.checked)
            ticked.append(defs);
    }
    store.WriteDocList(current);
    // Cleared only after the write has returned, so a save that fails leaves the selection marked
    // modified.
    m_modified = false;
    return ticked;
}

} // namespace orva
