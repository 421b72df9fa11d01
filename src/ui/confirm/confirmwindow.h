#pragma once
// The window of a confirmation (modal): the return's header, the extra data of the authority,
// the processing table, the notes; printing through the report preview and the signed export.
// Also the prescription preview, and the queue's windows after a receive.

#include "ui/prompts/windowprompts.h"

#include <QDialog>
#include <QString>

#include <functional>

class QEvent;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orva {

class PluginActionQueue;
class Report;
class TConfirmDocument;
class TDisp;
class TOutDocManager;
class TStore;

class TfmConfirmNP : public QDialog
{
    Q_OBJECT

public:
    // `document` is loaded; `homeFolder` holds the report templates and Client2.bin.
    TfmConfirmNP(TConfirmDocument &document, QString homeFolder, WindowPrompts prompts, QWidget *parent = nullptr);

    // The field of the header by its caption's text id (370 RNN, 126, 391, 1599, 133, 127,
    // 128, 101347, 129, 131, 132), or of the extra data by -1 category, -2 processing
    // information, -3 appendix count, -4 contract.
    QLineEdit *field(int id) const;
    QTableWidget *table() const { return m_table; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *statusLabel() const { return m_status; }
    QList<QLabel *> titleLabels() const { return m_titles; }

public Q_SLOTS:
    void Print();
    void Save();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void fill();

    TConfirmDocument &m_document;
    QString m_home;
    WindowPrompts m_prompts;
    QList<QLabel *> m_titles;
    QList<std::pair<int, QLabel *>> m_captions;
    QList<std::pair<int, QLineEdit *>> m_fields;
    QFormLayout *m_form = nullptr;
    QLabel *m_status = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_ok = nullptr;
};

// Previews the prescription print of a loaded prescription; "Не удалось подготовить отчёт!"
// as an error when it cannot be prepared.
void previewPrescription(QWidget *parent, const TConfirmDocument &document, const QString &homeFolder,
    const WindowPrompts &prompts);

// What the windows of the queue need.
struct ConfirmWindowContext
{
    QWidget *parent = nullptr;
    TOutDocManager *registry = nullptr;
    TDisp *disp = nullptr;
    const TStore *store = nullptr;
    QString homeFolder;
    QString tempFolder;
    WindowPrompts prompts;
    // The current user's organisation name, for the refusal print; empty: none.
    std::function<QString()> organisationName;
};

// The queue's "show confirmation", "show prescription" and "preview refusal" open these windows after the receive
// loop (once no message box waits for an answer); a confirmation that cannot be built is
// reported to the user by its file or signature.
void registerConfirmActions(PluginActionQueue &queue, ConfirmWindowContext context);
// The same for one document, as the outgoing window asks: true when a window was shown.
bool showConfirmation(const ConfirmWindowContext &context, const QString &docId);
bool showPrescription(const ConfirmWindowContext &context, const QString &docId);
// The print preview of the version 2 refusal of `docId` (the queue's "preview refusal"); a
// refusal that cannot be read is logged and shows nothing: true when the preview was shown.
bool previewRefusal(const ConfirmWindowContext &context, const QString &docId);

} // namespace orva
