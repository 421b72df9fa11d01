#pragma once
// The form selection panel: a tree of check boxes over the whole catalogue, by form group,
// version year and document. It lives in its own dialog and inside other windows that need
// the user's choice of forms.

#include "ui/models/formselection.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace orva {

class FormSelectionPanel : public QWidget
{
    Q_OBJECT

public:
    // Reads the catalogue of `store` (TStoreError when it cannot be read).
    explicit FormSelectionPanel(const TStore &store, QWidget *parent = nullptr);
    FormSelectionPanel(FormSelection selection, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    FormSelection &selection() { return m_selection; }
    const FormSelection &selection() const { return m_selection; }

private:
    void build();
    void onItemChanged(QTreeWidgetItem *item);
    // Shows the ticks of the selection; the tree's own change signal stays quiet meanwhile.
    void showChecks();

    FormSelection m_selection;
    QTreeWidget *m_tree;
    bool m_showing = false;
};

} // namespace orva
