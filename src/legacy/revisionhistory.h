#pragma once
// The revision of a node of a document tree: the guess from versions.xml for a node that
// carries none, and the run of history.xml entries that brings it forward.

#include <QString>

#include <functional>

namespace orva {

class XMLNode;

enum class RevisionLevel { Document, Form, Page };

// Gives a node without `cvsid` one: by the rules of `folder`/versions.xml, or "old" when the
// folder has none. `rowcount` rules count at page level only.
void guessRevision(XMLNode &node, const QString &folder, RevisionLevel level);

// Runs the entries of `folder`/history.xml that apply to the node's revision: from the first
// whose `from` equals it (both normalised), or from the first one for a node at "old" or
// without revision, to the last. Each applied entry sets the node's revision to its `to` and
// hands its children to `runCommand`. Answers whether any entry applied.
bool applyHistory(XMLNode &node, const QString &folder,
    const std::function<void(const XMLNode &command)> &runCommand);

// Stamps the current revision on the node. A node that no history entry brought forward and
// that is not at the current revision has a layout nobody described: it fails (stamping it
// would open its values in the wrong places).
void stampCurrentRevision(XMLNode &node, bool historyApplied, const QString &current);

} // namespace orva
