#pragma once
// The dialog of the form selection panel: OK saves the ticks (when it was asked to), Cancel
// leaves docs.xml as it was.

#include "ui/formselection/formselectionpanel.h"
#include "ui/prompts/windowprompts.h"

#include <QDialog>

class QPushButton;

namespace orva {

class FormSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    // Save modes: NoSave leaves the ticks to the caller (who reads panel()->selection()).
    enum SaveMode { NoSave = 0, SaveOnOk = 1 };

    // Reads the catalogue of `store` (TStoreError when it cannot be read).
    FormSelectionDialog(TStore &store, int saveMode = SaveOnOk,
        WindowPrompts prompts = WindowPrompts::standard(), QWidget *parent = nullptr);

    FormSelectionPanel *panel() const { return m_panel; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    int saveMode() const { return m_saveMode; }

    // Saves when the save mode asks for it; a failed save is shown and the dialog stays open.
    void accept() override;

signals:
    // After a successful save only: the entries now ticked, for the new-document menus.
    void selectionSaved(const orva::TDocList &ticked);

private:
    TStore &m_store;
    const int m_saveMode;
    WindowPrompts m_prompts;
    FormSelectionPanel *m_panel;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace orva
