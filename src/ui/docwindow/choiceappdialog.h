#pragma once
// The appendix chooser of the document window: which forms of another file of the same type
// and version to take into the open document, and for list forms whether to append their
// sheets or replace them. The choice itself is a small model without widgets.

#include "document/mergedocreader.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QPushButton;

namespace orva {

class TDocumentData;

// The message boxes the chooser shows, so that a test can answer them.
class ChoiceAppPrompts
{
public:
    virtual ~ChoiceAppPrompts() = default;
    // A failed merge; OK only.
    virtual void information(QWidget *parent, const QString &text) = 0;
    // Yes/No; true for Yes.
    virtual bool question(QWidget *parent, const QString &text) = 0;
};

class WidgetChoiceAppPrompts : public ChoiceAppPrompts
{
public:
    void information(QWidget *parent, const QString &text) override;
    bool question(QWidget *parent, const QString &text) override;
};

// One form offered for the merge.
struct AppendixEntry
{
    QString formId;
    QString name; // as shown
    bool list = false; // offers appending
    bool selected = false;
    bool append = false;
};

class AppendixChoice
{
public:
    explicit AppendixChoice(QList<AppendixEntry> entries = {});
    // Every form of the document's type and version, in form-list order, nothing chosen.
    static AppendixChoice forDocument(const TDocumentData &document);
    // A name that is a positive number is the id of a language string.
    static QString displayName(const QString &name);

    int count() const { return int(m_entries.size()); }
    const AppendixEntry &entry(int index) const { return m_entries.at(index); }
    void setSelected(int index, bool selected);
    // Only a selected list form can be appended; otherwise nothing happens.
    void setAppend(int index, bool append);
    bool canAppend(int index) const;
    // The "all" box: every box takes its state, the append boxes included.
    void setAll(bool state);
    bool anySelected() const;
    // The merge entries of the selected forms, in order.
    QList<TMergeForms> chosen() const;

private:
    QList<AppendixEntry> m_entries;
};

class TfmChoiceApp : public QDialog
{
    Q_OBJECT

public:
    // `document` and `prompts` must outlive the dialog; `file` is the document file to merge.
    TfmChoiceApp(TDocumentData &document, const QString &file, ChoiceAppPrompts &prompts,
        QWidget *parent = nullptr);

    const AppendixChoice &choice() const { return m_choice; }
    // The question after a merge: whether to recalculate the document.
    static QString recalcQuestion();
    // Whether the document changed (a merge was taken).
    bool changedDocument() const { return m_changed; }

    QCheckBox *formBox(int index) const { return m_formBoxes.value(index); }
    // Null for simple forms.
    QCheckBox *appendBox(int index) const { return m_appendBoxes.value(index); }
    QCheckBox *allBox() const { return m_allBox; }
    QPushButton *addButton() const { return m_addButton; }

private:
    void formBoxClick(int index, bool checked);
    void appendBoxClick(int index, bool checked);
    void allBoxClick(bool checked);
    void btnAddClick();
    void syncBoxes();

    TDocumentData &m_document;
    QString m_file;
    ChoiceAppPrompts &m_prompts;
    AppendixChoice m_choice;
    QList<QCheckBox *> m_formBoxes;
    QList<QCheckBox *> m_appendBoxes;
    QCheckBox *m_allBox = nullptr;
    QPushButton *m_addButton = nullptr;
    bool m_changed = false;
};

// Runs the chooser modally on `file`; answers whether the document changed (the caller then
// shows the current page again).
bool RunAppendixChooser(
    QWidget *parent, TDocumentData &doc, const QString &file, ChoiceAppPrompts &prompts);

} // namespace orva
