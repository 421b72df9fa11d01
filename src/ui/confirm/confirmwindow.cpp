/*
 * Shows a loaded confirmation in a modal dialog, and opens the confirmation, prescription and
 * refusal windows requested through the plugin action queue. The dialog builds its widgets once in
 * the constructor. retranslate then sets every text and button state and calls fill, which copies
 * the document into the fields, status, note and table, so a language change refreshes all of it.
 * Print and Save go through WindowPrompts for preview, file choice and messages. The show
 * functions each build their own crypto wrapper and document, load it and report failures, and
 * registerConfirmActions defers them until no modal widget is active.
 */
#include "ui/confirm/confirmwindow.h"
#include "ui/confirm/refuseprint.h"

#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/confirmdocument.h"
#include "inbox/pluginactions.h"
#include "ui/confirm/confirmreport.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orva {

namespace {

// The header fields by the text id of their caption, in the window's order.
constexpr int kFieldIds[] = { 370, 126, 391, 1599, 133, 127, 128, 101347, 129, 131, 132 };
// Negative ids mark the extra-data rows so they cannot clash with the positive text ids above.
// They still share the one id-keyed lookup used by field, captionText and fill.
constexpr int kCategory = -1;
constexpr int kProcessing = -2;
constexpr int kAttachments = -3;
constexpr int kContract = -4;

// This is kept as UTF-8 bytes and converted with fromUtf8 where the save dialog is opened.
const char kSaveTitle[] = "Сохранение документа";

QString captionText(int id)
{
    // Id 128 gets a trailing colon, as on the print. The negative ids take the confirmtexts
    // labels, and every other id shows its own text.
    switch (id) {
    case 128: return GetString(128) + QLatin1Char(':');
    case kCategory: return confirmtexts::categoryLabel();
    case kProcessing: return confirmtexts::processingLabel();
    case kAttachments: return confirmtexts::attachmentLabel();
    case kContract: return confirmtexts::contractLabel();
    default: return GetString(id);
    }
}

QString saveDisabledText()
{
    return GetStringOr(165606, QStringLiteral("Подтверждение получено в ответ на запрос и не записано в реестре "
                                              "отправленных документов: сохранить его с подписью нельзя."));
}

} // namespace

TfmConfirmNP::TfmConfirmNP(TConfirmDocument &document, QString homeFolder, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_document(document)
    , m_home(std::move(homeFolder))
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmConfirmNP"));
    auto *layout = new QVBoxLayout(this);
    // Three title labels are filled later by retranslate from titleLines; the first is bold at 1.4
    // times the default size, the others are 1.1 times.
    for (int i = 0; i < 3; ++i) {
        auto *title = new QLabel(this);
        title->setAlignment(Qt::AlignCenter);
        QFont font = title->font();
        font.setBold(i == 0);
        font.setPointSizeF(font.pointSizeF() * (i == 0 ? 1.4 : 1.1));
        title->setFont(font);
        layout->addWidget(title);
        m_titles << title;
    }

    auto *form = m_form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Each row is recorded under the same id in both m_captions and m_fields, which retranslate
    // and fill rely on. The edit's object name carries the id, e.g. "field370" or "field-1".
    const auto addField = [&](int id) {
        auto *caption = new QLabel(this);
        auto *value = new QLineEdit(this);
        value->setReadOnly(true);
        value->setObjectName(QStringLiteral("field%1").arg(id));
        caption->setBuddy(value);
        form->addRow(caption, value);
        m_captions.append({ id, caption });
        m_fields.append({ id, value });
        return std::pair { caption, value };
    };
    for (int id : kFieldIds)
        addField(id);
    // The extra-data rows come after the header rows, and fill hides them according to the
    // document's flags.
    for (int id : { kCategory, kProcessing, kAttachments, kContract })
        addField(id);
    layout->addLayout(form);

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    layout->addWidget(m_status);

    // The columns follow retranslate's headers: step, system, status and date-time. The step
    // column stretches, the two middle columns start at 190 pixels and can be dragged, and the
    // date column fits its contents.
    m_table = new QTableWidget(0, 4, this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // Long step and system names wrap; the rows grow with them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    m_table->setColumnWidth(1, 190);
    m_table->setColumnWidth(2, 190);
    m_table->setWordWrap(true);
    layout->addWidget(m_table, 1);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto *buttons = new QDialogButtonBox(this);
    // The button texts are left empty here and set by retranslate.
    m_print = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_save = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    connect(m_print, &QPushButton::clicked, this, &TfmConfirmNP::Print);
    connect(m_save, &QPushButton::clicked, this, &TfmConfirmNP::Save);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);

    m_table->setMinimumHeight(200);
    setMinimumSize(760, 720);
    resize(820, 760);
    // This is called last, after every widget exists, because it also enables the buttons and
    // fills in the data.
    retranslate();
}

QLineEdit *TfmConfirmNP::field(int id) const
{
    // A linear search: ids outside kFieldIds and the four extra ids give nullptr.
    for (const auto &[fieldId, edit] : m_fields)
        if (fieldId == id)
            return edit;
    return nullptr;
}

void TfmConfirmNP::changeEvent(QEvent *event)
{
    // The texts are reset before the base handler runs.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TfmConfirmNP::retranslate()
{
    const QStringList titles = confirmtexts::titleLines(m_document);
    for (qsizetype i = 0; i < m_titles.size(); ++i)
        m_titles[i]->setText(titles.value(i));
    setWindowTitle(titles.join(QLatin1Char(' ')));
    for (const auto &[id, caption] : m_captions)
        caption->setText(captionText(id));
    m_table->setHorizontalHeaderLabels({ GetString(135), GetString(393), GetString(360), GetString(136) });
    m_print->setText(GetString(392));
    m_save->setText(GetString(330));
    // This is checked each time the texts are set, so a Client2.bin added to the home later counts
    // only after the next language change.
    const bool printable = confirmationPrintAvailable(m_home);
    m_print->setEnabled(printable);
    m_print->setToolTip(printable ? QString() : confirmationPrintUnavailableText(m_home));
    const bool savable = m_document.canSave();
    m_save->setEnabled(savable);
    m_save->setToolTip(savable ? GetString(442) : saveDisabledText());
    fill();
}

void TfmConfirmNP::fill()
{
    const TConfirmDocument &d = m_document;
    // Each id in m_fields is looked up here; an id missing from the hash would leave its field
    // empty rather than fail.
    const QHash<int, QString> values {
        { 370, d.RNN },
        { 126, d.FormCode },
        { 391, d.FormName },
        { 1599, d.Version },
        { 133, FormKindText(d.FormKind) },
        { 127, confirmtexts::periodText(d) },
        { 128, d.DeliveryKind },
        { 101347, confirmtexts::currencyText(d) },
        { 129, d.TaxOrgCode },
        { 131, d.IncomingNumber },
        { 132, d.ServerSigner },
        { kCategory, d.ExtraData.Category },
        { kProcessing, d.ExtraData.ProcessingInfo },
        { kAttachments, d.ExtraData.AttachmentCount },
        { kContract, d.ExtraData.Contract },
    };
    for (const auto &[id, edit] : m_fields) {
        edit->setText(values.value(id));
        // Moves the cursor to the start so long values show their beginning instead of their end.
        edit->setCursorPosition(0);
    }
    for (int id : { kCategory, kProcessing, kAttachments })
        m_form->setRowVisible(field(id), d.ExtraData.Shown);
    // The contract row needs both flags, while the other three extra rows need only Shown, the
    // same as on the print.
    m_form->setRowVisible(field(kContract), d.ExtraData.Shown && d.ExtraData.HasContract);

    const QString posted = confirmtexts::postedText(d);
    m_status->setText(posted);
    m_status->setVisible(!posted.isEmpty());
    m_note->setText(confirmtexts::noteText(d));

    // Spans from a previous fill are removed first; otherwise a spanned row would keep covering
    // the cells of a new, ordinary row at the same index.
    m_table->clearSpans();
    m_table->setRowCount(int(d.States.size()));
    for (int row = 0; row < int(d.States.size()); ++row) {
        const TConfirmState &state = d.States[row];
        // The window shows Delivery whole, step number included, while the print splits it.
        const QStringList cells { state.Delivery, state.NameSystem, state.Status, confirmtexts::dateTimeText(state.DateAndTime) };
        for (int column = 0; column < 4; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
        // Amount and charge lines are sentences across the table.
        if (state.NameSystem.isEmpty() && state.Status.isEmpty() && state.DateAndTime.isEmpty())
            m_table->setSpan(row, 0, 1, 4);
    }
}

void TfmConfirmNP::Print()
{
    try {
        // The report is built before preview is called, so a missing template or object throws
        // before any preview opens, and the error is shown instead.
        m_prompts.preview(this, confirmationReport(m_document, m_home), GetString(458));
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

void TfmConfirmNP::Save()
{
    // The button is disabled in this case, but the slot is public and may be called directly, so
    // the check is repeated.
    if (!m_document.canSave()) {
        m_prompts.inform(this, saveDisabledText());
        return;
    }
    QString file = m_prompts.saveFile(this, QString::fromUtf8(kSaveTitle), {}, QStringLiteral("*.ovz (*.ovz);;*.xml (*.xml)"));
    if (file.isEmpty())
        return;
    // Only a name with no suffix at all gets ".xml": "confirm" becomes "confirm.xml", while
    // "confirm.ovz" and "confirm.txt" are kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xml");
    try {
        m_document.SaveSigned(file);
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

void previewPrescription(QWidget *parent, const TConfirmDocument &document, const QString &homeFolder,
    const WindowPrompts &prompts)
{
    try {
        // The print time is taken at this moment, when the preview is prepared.
        prompts.preview(parent, prescriptionReport(document.InfoPrint, homeFolder, QDateTime::currentDateTime()), GetString(458));
    } catch (const OrvaError &error) {
        prompts.error(parent, error.message());
    }
}

bool showConfirmation(const ConfirmWindowContext &context, const QString &docId)
{
    // Without a dispatcher nothing is loaded and no message is shown.
    if (!context.disp)
        return false;
    DispConfirmCrypto crypto(*context.disp);
    // The document lives on this stack frame and the dialog holds a reference to it, so both end
    // together when this function returns.
    TConfirmDocument document(context.registry, crypto, context.tempFolder, context.store);
    try {
        // A false return is a known failure whose text comes from the document, and an exception
        // is shown as an error; in both cases no window opens.
        if (!document.LoadFromRegistry(docId)) {
            context.prompts.inform(context.parent, document.failure());
            return false;
        }
    } catch (const OrvaError &error) {
        context.prompts.error(context.parent, error.message());
        return false;
    }
    TfmConfirmNP window(document, context.homeFolder, context.prompts, context.parent);
    // Returns true once the dialog has run, whichever button closed it.
    context.prompts.runDialog(window);
    return true;
}

bool showPrescription(const ConfirmWindowContext &context, const QString &docId)
{
    if (!context.disp)
        return false;
    DispConfirmCrypto crypto(*context.disp);
    TConfirmDocument document(context.registry, crypto, context.tempFolder, context.store);
    try {
        if (!document.LoadPrescription(docId)) {
            context.prompts.inform(context.parent, document.failure());
            return false;
        }
    } catch (const OrvaError &error) {
        context.prompts.error(context.parent, error.message());
        return false;
    }
    previewPrescription(context.parent, document, context.homeFolder, context.prompts);
    return true;
}

bool previewRefusal(const ConfirmWindowContext &context, const QString &docId)
{
    // The registry is dereferenced for the refusal data, so it is required here, while the other
    // two functions only pass the pointer on.
    if (!context.disp || !context.registry)
        return false;
    DispConfirmCrypto crypto(*context.disp);
    TRefusePrintData data(*context.registry, crypto, context.tempFolder);
    // A refusal that fails to load returns false without any prompt, and Load writes the reason to
    // the log. An unset organisationName callback gives an empty name.
    if (!data.Load(docId, context.organisationName ? context.organisationName() : QString()))
        return false;
    try {
        context.prompts.preview(context.parent, data.report(context.homeFolder), GetString(458));
    } catch (const OrvaError &error) {
        context.prompts.error(context.parent, error.message());
        return false;
    }
    return true;
}

namespace {

// A receive can end while a message box waits for the user (the box that says the return went,
// say): the window waits until that box is answered rather than cover it.
void whenNoModalWindow(QObject *context, const std::function<void()> &show)
{
    // Shows at once when no modal widget is active; otherwise it polls again every 200
    // milliseconds until none is.
    if (!QApplication::activeModalWidget()) {
        show();
        return;
    }
    // The timer is bound to context, or to the application when context is null, so if the parent
    // widget is destroyed the pending retry is dropped and the window never opens.
    QTimer::singleShot(200, context ? context : qApp, [context, show] { whenNoModalWindow(context, show); });
}

} // namespace

void registerConfirmActions(PluginActionQueue &queue, ConfirmWindowContext context)
{
    // The context is copied into each handler and the document id into each deferred call, so the
    // action object does not need to outlive the handler.
    queue.setHandler(PluginAction::ShowConfirmation, [context](const PluginAction &action) {
        whenNoModalWindow(context.parent, [context, id = action.docId] { showConfirmation(context, id); });
    });
    queue.setHandler(PluginAction::ShowPrescription, [context](const PluginAction &action) {
        whenNoModalWindow(context.parent, [context, id = action.docId] { showPrescription(context, id); });
    });
    queue.setHandler(PluginAction::PreviewRefusal, [context](const PluginAction &action) {
        whenNoModalWindow(context.parent, [context, id = action.docId] { previewRefusal(context, id); });
    });
}

} // namespace orva
