/*
 * Reads two optional scripts from a folder to set and advance the `cvsid` attribute of a tree
 * node. guessRevision fills an empty `cvsid` from the rules in versions.xml, or with "old" when
 * that file is absent. applyHistory runs history.xml entries from the first one that matches that
 * revision. stampCurrentRevision then writes the current revision, failing when no entry applied
 * and the revision differs. Callers pass applyHistory's answer on to stampCurrentRevision, so the
 * three run in that order.
 */
#include "legacy/revisionhistory.h"

#include "foundation/xml/xmlnode.h"
#include "legacy/conversionerror.h"
#include "repository/store.h"
#include "repository/storeerror.h"

#include <QDir>
#include <QFileInfo>

namespace orva {
namespace {

const QString kCvsId = QStringLiteral("cvsid");
const QString kOld = QStringLiteral("old");

// A script file of the folder; null when the folder has none.
std::unique_ptr<XMLNode> scriptFile(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo(path).isFile())
        return nullptr;
    return loadRepositoryFile(path, StoreMessages::Localized);
}

// Whether "/node/child/grandchild" leads somewhere below `node`.
bool pathExists(const XMLNode &node, const QString &path)
{
    // The first segment names `node` itself and is skipped, so "/form/page/rowset" walks to `page`
    // and then `rowset` below `node`. A path of one segment, or an empty one, answers true.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const XMLNode *at = &node;
    for (qsizetype i = 1; i < segments.size() && at; ++i)
        at = at->ChildByName(segments.at(i));
    return at != nullptr;
}

qsizetype firstRowsetRows(const XMLNode &page)
{
    const XMLNode *rowset = page.ChildByName(QStringLiteral("rowset"));
    // -1 when the page has no rowset, so a rule with a non-negative count cannot match such a
    // page.
    return rowset ? qsizetype(rowset->ChildCount()) : -1;
}

} // namespace

void guessRevision(XMLNode &node, const QString &folder, RevisionLevel level)
{
    if (!node.GetAttribute(kCvsId).isEmpty())
        return;
    const std::unique_ptr<XMLNode> rules = scriptFile(folder, QStringLiteral("versions.xml"));
    if (!rules) {
        node.SetAttribute(kCvsId, kOld);
        return;
    }
    // Rules run in file order and each may overwrite the attribute, so the last matching rule
    // wins. `have` and `havent` always set a value, while `rowcount` sets one only on a match.
    // Rules with other names are ignored.
    for (const XMLNode *rule : rules->Children()) {
        const QString version
            = TStore::normalizeCvsId(rule->GetAttribute(QStringLiteral("version")));
        const QString tag = rule->GetAttribute(QStringLiteral("tag"));
        if (rule->GetName() == QLatin1String("have")) {
            node.SetAttribute(kCvsId, pathExists(node, tag) ? version : kOld);
        } else if (rule->GetName() == QLatin1String("havent")) {
            node.SetAttribute(kCvsId, pathExists(node, tag) ? kOld : version);
        } else if (rule->GetName() == QLatin1String("rowcount") && level == RevisionLevel::Page) {
            bool ok = false;
            const qsizetype count = rule->GetAttribute(QStringLiteral("count")).toLongLong(&ok);
            // A missing or non-numeric `count` leaves `ok` false and the rule is skipped.
            if (ok && count == firstRowsetRows(node))
                node.SetAttribute(kCvsId, version);
        }
    }
}

bool applyHistory(XMLNode &node, const QString &folder,
    const std::function<void(const XMLNode &command)> &runCommand)
{
    const std::unique_ptr<XMLNode> history = scriptFile(folder, QStringLiteral("history.xml"));
    if (!history)
        return false;
    bool started = false;
    for (const XMLNode *entry : history->Children()) {
        // The test rereads the node's revision until one entry matches. After that, every later
        // entry runs whatever its `from` says.
        if (!started) {
            const QString revision = TStore::normalizeCvsId(node.GetAttribute(kCvsId));
            started = revision.isEmpty() || revision == kOld
                || TStore::normalizeCvsId(entry->GetAttribute(QStringLiteral("from"))) == revision;
        }
        if (!started)
            continue;
        // The revision is set before the entry's commands run, so those commands already see the
        // `to` revision.
        node.SetAttribute(
            kCvsId, TStore::normalizeCvsId(entry->GetAttribute(QStringLiteral("to"))));
        for (const XMLNode *command : entry->Children())
            runCommand(*command);
    }
    // False when the file is missing or no entry matched; the node is untouched in both cases.
    return started;
}

void stampCurrentRevision(XMLNode &node, bool historyApplied, const QString &current)
{
    const QString revision = TStore::normalizeCvsId(node.GetAttribute(kCvsId));
    // Only the node's revision is normalised before the comparison; `current` is compared as
    // given.
    if (!historyApplied && revision != current)
        throw TConversionError(QStringLiteral(
            "Ревизия \"%1\" элемента %2 не описана в истории изменений, текущая ревизия \"%3\"")
                                   .arg(revision, node.GetName(), current));
    // After an applied history the current revision replaces the last entry's `to`, even when the
    // two differ.
    node.SetAttribute(kCvsId, current);
}

} // namespace orva
