/*
 * Shows a FormSelection as a check tree of three levels: groups, their versions, and the documents
 * under them. Each item stores its group, version and catalogue entry indices in item data roles.
 * A change to a box is sent to the matching setter of the selection, then showChecks() redraws
 * every box from the selection, so the model, not the tree, decides each state. While the redraw
 * runs, m_showing keeps the tree's own itemChanged signals from being taken as user clicks.
 */
#include "ui/formselection/formselectionpanel.h"

#include "foundation/texts/resourcestr.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

// The same language-file id as the dialog's caption, used for the tree header.
constexpr int kCaptionText = 1255;

// Where an item sits in the selection: group, version and entry (-1 where they do not apply).
constexpr int kGroupRole = Qt::UserRole;
// Group items store -1 for version and entry, and version items store -1 for entry; onItemChanged
// relies on these values to tell the levels apart.
constexpr int kVersionRole = Qt::UserRole + 1;
constexpr int kEntryRole = Qt::UserRole + 2;

Qt::CheckState stateOf(bool checked)
{
    return checked ? Qt::Checked : Qt::Unchecked;
}

// None and Some map to unchecked and partial; All, and any value not listed, give Checked.
Qt::CheckState stateOf(FormSelection::Ticks ticks)
{
    switch (ticks) {
    case FormSelection::Ticks::None:
        return Qt::Unchecked;
    case FormSelection::Ticks::Some:
        return Qt::PartiallyChecked;
    case FormSelection::Ticks::All:
        break;
    }
    return Qt::Checked;
}

} // namespace

FormSelectionPanel::FormSelectionPanel(const TStore &store, QWidget *parent)
    : FormSelectionPanel(FormSelection::read(store), parent)
{
}

FormSelectionPanel::FormSelectionPanel(FormSelection selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("TfmSelect"));
    m_tree->setObjectName(QStringLiteral("tvSelect"));
    m_tree->setHeaderLabel(GetStringOr(kCaptionText, QStringLiteral("Список документов")));
    m_tree->header()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    // build() runs before itemChanged is connected, so creating the items never reaches
    // onItemChanged.
    build();
    connect(m_tree, &QTreeWidget::itemChanged, this, &FormSelectionPanel::onItemChanged);
}

void FormSelectionPanel::build()
{
    const QList<FormSelection::GroupNode> &groups = m_selection.groups();
    for (int g = 0; g < groups.size(); ++g) {
        auto *groupItem = new QTreeWidgetItem(m_tree, { groups.at(g).text });
        groupItem->setData(0, kGroupRole, g);
        groupItem->setData(0, kVersionRole, -1);
        groupItem->setData(0, kEntryRole, -1);
        for (int v = 0; v < groups.at(g).versions.size(); ++v) {
            const FormSelection::VersionNode &version = groups.at(g).versions.at(v);
            auto *versionItem = new QTreeWidgetItem(groupItem, { version.text });
            versionItem->setData(0, kGroupRole, g);
            versionItem->setData(0, kVersionRole, v);
            versionItem->setData(0, kEntryRole, -1);
            // `entries` are indices into the selection's catalogue, and each document item keeps
            // its index for later lookups.
            for (int entry : version.entries) {
                auto *item = new QTreeWidgetItem(
                    versionItem, { m_selection.catalogue().at(entry).displayName });
                item->setData(0, kGroupRole, g);
                item->setData(0, kVersionRole, v);
                item->setData(0, kEntryRole, entry);
            }
        }
    }
    // Items get their check boxes only here, after the whole tree exists, so every level shows the
    // selection's state from the start.
    showChecks();
    m_tree->expandAll();
}

void FormSelectionPanel::onItemChanged(QTreeWidgetItem *item)
{
    if (m_showing)
        return;
    // Only a full tick counts as checked; a box left partially checked is passed on as unticked.
    const bool checked = item->checkState(0) == Qt::Checked;
    const int group = item->data(0, kGroupRole).toInt();
    const int version = item->data(0, kVersionRole).toInt();
    const int entry = item->data(0, kEntryRole).toInt();
    // The most specific index that is not -1 decides: a document item has all three, a version
    // item group and version, a group item only its group.
    if (entry >= 0)
        m_selection.setDocumentChecked(entry, checked);
    else if (version >= 0)
        m_selection.setVersionChecked(group, version, checked);
    else
        m_selection.setGroupChecked(group, checked);
    // Setting one level can change others, for example a version's ticks change its group's state,
    // so the whole tree is redrawn, not just the clicked item.
    showChecks();
}

void FormSelectionPanel::showChecks()
{
    m_showing = true;
    // A group or version shows its documents' ticks; a click on a partly ticked box ticks all.
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *groupItem = m_tree->topLevelItem(g);
        groupItem->setCheckState(0, stateOf(m_selection.groupTicks(g)));
        for (int v = 0; v < groupItem->childCount(); ++v) {
            QTreeWidgetItem *versionItem = groupItem->child(v);
            versionItem->setCheckState(0, stateOf(m_selection.versionTicks(g, v)));
            for (int d = 0; d < versionItem->childCount(); ++d) {
                QTreeWidgetItem *item = versionItem->child(d);
                // The entry index is read back from the item rather than counted, because
                // documents sit in the order of their version's entries.
                const int entry = item->data(0, kEntryRole).toInt();
                item->setCheckState(0, stateOf(m_selection.catalogue().at(entry).checked));
            }
        }
    }
    m_showing = false;
}

} // namespace orva
