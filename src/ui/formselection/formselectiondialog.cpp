/*
 * Places the FormSelectionPanel above OK and Cancel buttons. In a save mode, OK writes the panel's
 * selection to the store and emits selectionSaved with the ticked entries before closing. A failed
 * save is reported through the prompts and keeps the dialog open. In NoSave, OK simply closes and
 * the caller reads the panel's selection.
 */
#include "ui/formselection/formselectiondialog.h"

#include "foundation/texts/resourcestr.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orva {

namespace {

// Language-file ids of the caption and the two button texts; the literals are shown when a text is
// missing.
constexpr int kCaptionText = 1255;
constexpr int kOkText = 221;
constexpr int kCancelText = 220;

} // namespace

FormSelectionDialog::FormSelectionDialog(
    TStore &store, int saveMode, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_saveMode(saveMode)
    , m_prompts(std::move(prompts))
    , m_panel(new FormSelectionPanel(store, this))
    , m_ok(new QPushButton(GetStringOr(kOkText, QStringLiteral("OK")), this))
    , m_cancel(new QPushButton(GetStringOr(kCancelText, QStringLiteral("Отмена")), this))
{
    setObjectName(QStringLiteral("TfmSelectList"));
    setWindowTitle(GetStringOr(kCaptionText, QStringLiteral("Список документов")));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_ok->setFlat(true);
    m_cancel->setFlat(true);
    m_ok->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &FormSelectionDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &FormSelectionDialog::reject);
    resize(520, 480);
}

void FormSelectionDialog::accept()
{
    // Any mode other than NoSave saves, not only SaveOnOk.
    if (m_saveMode != NoSave) {
        TDocList ticked;
        try {
            ticked = m_panel->selection().save(m_store);
        } catch (const OrvaError &error) {
            // Only OrvaError is caught and shown. The early return skips both the signal and
            // QDialog::accept, so nothing is emitted and the ticks can be changed and saved again.
            m_prompts.inform(this, error.message(), windowTitle());
            return;
        }
        // Emitted before the dialog closes, so receivers run while it is still open and its result
        // is not yet set.
        emit selectionSaved(ticked);
    }
    QDialog::accept();
}

} // namespace orva
