/*
 * Runs the window where a taxpayer requests notifications about submitted returns and views the
 * answers. The user picks five criteria: forms, periods, offices, kinds and ways. Each is kept in
 * m_chosen as (key, text) pairs and echoed in a combo box, and SendRequest turns the keys into
 * ConfirmRequestCriteria and sends them through the delivery client. The tree shows each stored
 * request with its confirmations as children; RefreshLists rebuilds it from ConfirmRequestLists,
 * at startup, after sending and deleting, and when the delivery client reports an answer or an
 * error. A confirmation row opens TfmConfirmNP, a request row can be deleted, and the window size
 * is kept in the store's ini file.
 */
#include "ui/confirmrequest/confirmrequestwindow.h"

#include "delivery/disp.h"
#include "foundation/commonname.h"
#include "foundation/inifile.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/safepath.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/confirmdocument.h"
#include "inbox/confirmrequeststore.h"
#include "repository/store.h"
#include "ui/confirm/confirmwindow.h"
#include "ui/confirmrequest/confirmrequestdialogs.h"
#include "ui/formselection/formselectiondialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

// Resource string ids. The ten column headings take consecutive ids starting at kFirstColumn.
enum TextId {
    kCaption = 166710,
    kRnn = 166711,
    kPeriods = 166712,
    kForms = 166713,
    kOffices = 166714,
    kKinds = 166715,
    kWays = 166716,
    kSend = 166717,
    kShow = 166718,
    kDelete = 166719,
    kClose = 166725,
    kNothingChosen = 166726,
    kChoose = 166727,
    kFirstColumn = 166730, // .. 166739
    kFormsHeading = 166752,
    kPeriodsHeading = 166753,
    kOfficesHeading = 166754,
    kKindsHeading = 166755,
    kWaysHeading = 166756,
    kFormsCaption = 166757,
};

constexpr int kColumns = 10;
// Request rows keep their id under Qt::UserRole. Confirmation rows keep their index into
// m_lists->confirmations() under this role, so the two are never confused.
constexpr int kDocumentRole = Qt::UserRole + 1;

// Built-in headings, one per column, in the order of the tree's cells.
const char *const kColumnTexts[kColumns] = { "Дата запроса / №", "Состояние / Код ФНО", "Налоговый период", "Вид ФНО",
                                             "Способ представления", "Регистрационный номер", "Состояние начисления",
                                             "Дата приема", "РНН", "Примечание" };

// Gives the first entry of a non-empty criterion box, shown above the chosen items. It is empty
// for a value that matches no case.
QString headingOf(TfmConfirmRequest::Criterion criterion)
{
    switch (criterion) {
    case TfmConfirmRequest::Forms:
        return GetStringOr(kFormsHeading, QStringLiteral("<Список выбранных деклараций>"));
    case TfmConfirmRequest::Periods:
        return GetStringOr(kPeriodsHeading, QStringLiteral("<Список выбранных периодов>"));
    case TfmConfirmRequest::Offices:
        return GetStringOr(kOfficesHeading, QStringLiteral("<Список выбранных органов-получателей>"));
    case TfmConfirmRequest::Kinds:
        return GetStringOr(kKindsHeading, QStringLiteral("<Список выбранных видов ФНО>"));
    case TfmConfirmRequest::Ways:
        return GetStringOr(kWaysHeading, QStringLiteral("<Список выбранных способов представления>"));
    }
    return {};
}

// textsOf and keysOf split (key, text) pairs. The texts seed the dialogs' ticks, and the keys go
// into the request.
QStringList textsOf(const QList<QPair<QString, QString>> &items)
{
    QStringList texts;
    for (const auto &item : items)
        texts << item.second;
    return texts;
}

QStringList keysOf(const QList<QPair<QString, QString>> &items)
{
    QStringList keys;
    for (const auto &item : items)
        keys << item.first;
    return keys;
}

} // namespace

TfmConfirmRequest::TfmConfirmRequest(ConfirmRequestContext context, QWidget *parent)
    : QDialog(parent)
    , m_context(std::move(context))
    , m_store(std::make_unique<TConfirmRequestStore>(m_context.homeFolder))
    , m_rnn(new QLineEdit(this))
    , m_tree(new QTreeWidget(this))
    , m_send(new QPushButton(this))
    , m_show(new QPushButton(this))
    , m_delete(new QPushButton(this))
    , m_close(new QPushButton(this))
{
    setObjectName(QStringLiteral("fmConfirmRequest"));
    setModal(true);
    m_lists = std::make_unique<ConfirmRequestLists>(*m_store, m_context.crypto, m_context.store.TempPath());
    m_rnnValue = m_context.rnn;
    // An RNN from the context is used as given. Only an empty one is taken from the common name of
    // the delivery client's name.
    try {
        if (m_rnnValue.isEmpty())
            m_rnnValue = CommonNameOf(m_context.disp.GetDSName());
    } catch (const std::exception &) {
        // Without the delivery client there is no taxpayer to ask for: the field stays blank.
    }
    m_rnn->setObjectName(QStringLiteral("edRNN"));
    m_rnn->setReadOnly(true);
    m_rnn->setText(m_rnnValue);

    auto *grid = new QGridLayout;
    buildCriteria(grid);
    m_tree->setObjectName(QStringLiteral("tvRequests"));
    m_tree->setColumnCount(kColumns);
    m_tree->setRootIsDecorated(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_send->setObjectName(QStringLiteral("btnSend"));
    m_show->setObjectName(QStringLiteral("btnShow"));
    m_delete->setObjectName(QStringLiteral("btnDelete"));
    m_close->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : { m_send, m_show, m_delete })
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(m_tree, 1);

    connect(m_send, &QPushButton::clicked, this, &TfmConfirmRequest::SendRequest);
    connect(m_show, &QPushButton::clicked, this, &TfmConfirmRequest::ShowConfirmation);
    connect(m_delete, &QPushButton::clicked, this, &TfmConfirmRequest::DeleteSelectedRequest);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { enableButtons(); });
    // Activating a confirmation row opens it, while activating a request row does nothing.
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        if (item && item->parent())
            ShowConfirmation();
    });
    // The menu appears only over a confirmation, and it holds just the show action, under the show
    // button's text.
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (!selectedConfirmation())
            return;
        QMenu menu(this);
        menu.addAction(m_show->text(), this, &TfmConfirmRequest::ShowConfirmation);
        menu.exec(m_tree->viewport()->mapToGlobal(position));
    });
    // Both an answer and a request error from the delivery client reload the lists, so the tree
    // follows incoming messages while the window is open.
    for (const QString &type : { QStringLiteral("answer-confirms"), QStringLiteral("request-confirms-error") })
        m_context.disp.RegisterWindow(this, type, [this] { RefreshLists(); });

    // Uses the saved size, or 980 by 560 when the ini holds none; done() writes it back.
    const IniFile ini(m_store->iniPath());
    resize(ini.readInteger(QStringLiteral("Form"), QStringLiteral("Width"), 980),
           ini.readInteger(QStringLiteral("Form"), QStringLiteral("Height"), 560));
    // retranslate runs after buildCriteria and after the buttons exist, since it sets their texts
    // and fills every criterion box.
    retranslate();
    try {
        // Failures to create folders or settle pending requests are logged, not shown, so the
        // window still opens. SettlePending asks the delivery client for each id's committed
        // message id.
        m_store->makeFolders();
        m_store->SettlePending([this](const QString &id) { return m_context.disp.committedMsgId(id); });
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmConfirmRequest] ") + error.message(), {}, LogError);
    }
    RefreshLists();
}

TfmConfirmRequest::~TfmConfirmRequest() = default;

void TfmConfirmRequest::buildCriteria(QGridLayout *grid)
{
    m_captions[0] = new QLabel(this);
    grid->addWidget(m_captions[0], 0, 0);
    grid->addWidget(m_rnn, 0, 1);
    // Caption 0 belongs to the RNN, so criterion c takes caption c + 1 and grid row c + 1, below
    // the RNN row.
    for (int criterion = Forms; criterion <= Ways; ++criterion) {
        m_captions[criterion + 1] = new QLabel(this);
        m_boxes[criterion] = new QComboBox(this);
        // The names follow the criterion order, so the criterion indexes the list directly, and
        // each Choose button's name is its box's name plus "Choose".
        m_boxes[criterion]->setObjectName(QStringList { "cbDocList", "cbTaxPeriod", "cbCommitteCode", "cbDeclType",
                                                        "cbDeliveryType" }
                                              .at(criterion));
        m_boxes[criterion]->setMinimumWidth(360);
        m_captions[criterion + 1]->setBuddy(m_boxes[criterion]);
        m_choose[criterion] = new QPushButton(this);
        m_choose[criterion]->setObjectName(m_boxes[criterion]->objectName() + QStringLiteral("Choose"));
        // The criterion is captured by value, so each button opens its own chooser.
        connect(m_choose[criterion], &QPushButton::clicked, this, [this, criterion] { chooseCriterion(Criterion(criterion)); });
        grid->addWidget(m_captions[criterion + 1], criterion + 1, 0);
        grid->addWidget(m_boxes[criterion], criterion + 1, 1);
        grid->addWidget(m_choose[criterion], criterion + 1, 2);
    }
    grid->setColumnStretch(1, 1);
}

void TfmConfirmRequest::retranslate()
{
    setWindowTitle(GetStringOr(kCaption, QStringLiteral("Запрос уведомлений по представленным ФНО")));
    m_captions[0]->setText(GetStringOr(kRnn, QStringLiteral("РНН")));
    // Both arrays follow the criterion order and are indexed by criterion, like m_boxes.
    const int ids[] = { kForms, kPeriods, kOffices, kKinds, kWays };
    const char *const fallbacks[] = { "Код налоговой отчетности", "Налоговый период", "Органы-получатели", "Вид ФНО",
                                      "Способ представления" };
    for (int criterion = Forms; criterion <= Ways; ++criterion) {
        m_captions[criterion + 1]->setText(GetStringOr(ids[criterion], QString::fromUtf8(fallbacks[criterion])));
        m_choose[criterion]->setText(GetStringOr(kChoose, QStringLiteral("Выбрать...")));
        // Refilling the boxes here also redraws their built-in entries in the current language.
        showChosen(Criterion(criterion));
    }
    m_send->setText(GetStringOr(kSend, QStringLiteral("Отправить запрос")));
    m_show->setText(GetStringOr(kShow, QStringLiteral("Показать уведомление")));
    m_delete->setText(GetStringOr(kDelete, QStringLiteral("Удалить запрос и его результат")));
    m_close->setText(GetStringOr(kClose, QStringLiteral("Закрыть")));
    QStringList headers;
    for (int column = 0; column < kColumns; ++column)
        headers << GetStringOr(kFirstColumn + column, QString::fromUtf8(kColumnTexts[column]));
    m_tree->setHeaderLabels(headers);
}

void TfmConfirmRequest::changeEvent(QEvent *event)
{
    // Re-texts the window when the language changes, then lets QDialog handle the event as usual.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TfmConfirmRequest::done(int result)
{
    // Accept and reject both end in done(), so the size is saved however the dialog is closed.
    saveGeometryToIni();
    QDialog::done(result);
}

void TfmConfirmRequest::saveGeometryToIni() const
{
    // A failure to write the ini is only logged, and closing goes on.
    try {
        IniFile ini(m_store->iniPath());
        ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Width"), width());
        ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Height"), height());
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmConfirmRequest] ") + error.message(), {}, LogError);
    }
}

// --- Criteria ----------------------------------------------------------------------------------

void TfmConfirmRequest::showChosen(Criterion criterion)
{
    QComboBox *box = m_boxes[criterion];
    // The box holds a lone "nothing chosen" entry when the criterion is empty. Otherwise it holds
    // a heading with empty data, then one entry per item with its key as data.
    box->clear();
    const QList<QPair<QString, QString>> &items = m_chosen[criterion];
    if (items.isEmpty()) {
        box->addItem(GetStringOr(kNothingChosen, QStringLiteral("<Нет выбранных элементов>")));
        return;
    }
    box->addItem(headingOf(criterion), QString());
    for (const auto &[key, text] : items)
        box->addItem(text, key);
}

void TfmConfirmRequest::setChosen(Criterion criterion, const QList<QPair<QString, QString>> &items)
{
    m_chosen[criterion] = items;
    // Periods are also kept as TTaxPeriod values (text, code), so the periods dialog reopens with
    // them. The pairs here come as (code, text).
    if (criterion == Periods) {
        m_periods.clear();
        for (const auto &[code, text] : items)
            m_periods.append({ text, code });
    }
    showChosen(criterion);
}

ConfirmRequestCriteria TfmConfirmRequest::criteria() const
{
    ConfirmRequestCriteria criteria;
    criteria.rnn = m_rnnValue;
    // Only keys are sent: form type.version, period codes, office codes, kind keys, and ways
    // turned back into ints. toInt gives 0 for a key that is not a number.
    criteria.forms = keysOf(m_chosen[Forms]);
    criteria.periods = keysOf(m_chosen[Periods]);
    criteria.offices = keysOf(m_chosen[Offices]);
    criteria.kinds = keysOf(m_chosen[Kinds]);
    for (const QString &way : keysOf(m_chosen[Ways]))
        criteria.ways << way.toInt();
    return criteria;
}

int TfmConfirmRequest::runDialog(QDialog &dialog)
{
    // When dialogOpened is set, it is shown every dialog before the dialog runs through the
    // prompts.
    if (dialogOpened)
        dialogOpened(dialog);
    return m_context.prompts.runDialog(dialog);
}

void TfmConfirmRequest::chooseForms()
{
    try {
        FormSelectionDialog dialog(m_context.store, FormSelectionDialog::SaveOnOk, m_context.prompts, this);
        dialog.setWindowTitle(GetStringOr(kFormsCaption, QStringLiteral("Список деклараций")));
        // Each saved selection is passed to formsSaved when that is set. The chosen list itself
        // changes only on OK.
        connect(&dialog, &FormSelectionDialog::selectionSaved, this, [this](const TDocList &ticked) {
            if (m_context.formsSaved)
                m_context.formsSaved(ticked);
        });
        if (runDialog(dialog) != QDialog::Accepted)
            return;
        QList<QPair<QString, QString>> items;
        for (const TDocDefs &entry : dialog.panel()->selection().ticked())
            items.append({ entry.type + QLatin1Char('.') + entry.version,
                           entry.displayName.isEmpty() ? entry.name : entry.displayName });
        setChosen(Forms, items);
    } catch (const OrvaError &error) {
        m_context.prompts.error(this, error.message());
    }
}

void TfmConfirmRequest::choosePeriods()
{
    // The dialog gets a copy of m_periods, and the window's periods change only if the dialog is
    // accepted.
    TfmTaxPeriod dialog(m_periods, this);
    dialog.showError = [this](QWidget *parent, const QString &text) { m_context.prompts.error(parent, text); };
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    QList<QPair<QString, QString>> items;
    for (const TTaxPeriod &period : dialog.periods())
        items.append({ period.code, period.text });
    setChosen(Periods, items);
}

void TfmConfirmRequest::chooseCriterion(Criterion criterion)
{
    // Forms and periods have dialogs of their own. The other three share TfmCheckList, seeded with
    // the texts already chosen.
    if (criterion == Forms)
        return chooseForms();
    if (criterion == Periods)
        return choosePeriods();
    const QStringList chosen = textsOf(m_chosen[criterion]);
    // The factories return heap dialogs parented to this window. The unique_ptr deletes the dialog
    // when the method ends.
    std::unique_ptr<TfmCheckList> dialog(
        criterion == Offices ? makeNKCodeDialog(resolveCaseInsensitivePath(m_context.store.RootPath(),
                                                                           QStringLiteral("spr/nccode.xml")),
                                                chosen, this)
        : criterion == Kinds ? makeDocumentTypeDialog(chosen, this)
                             : makeDeliveryTypeDialog(chosen, this));
    if (runDialog(*dialog) == QDialog::Accepted)
        setChosen(criterion, dialog->chosen());
}

// --- Lists -------------------------------------------------------------------------------------

void TfmConfirmRequest::RefreshLists()
{
    try {
        // A failed refresh is reported, but the tree is still rebuilt from whatever the lists
        // hold.
        m_lists->RefreshLists(m_rnnValue);
    } catch (const OrvaError &error) {
        m_context.prompts.error(this, error.message());
    }
    // A non-empty store warning is shown after each refresh.
    if (!m_store->warning().isEmpty())
        m_context.prompts.error(this, m_store->warning());
    m_tree->clear();
    const QList<ConfirmationRow> &documents = m_lists->confirmations();
    for (const ConfirmRequestRow &request : m_lists->requests()) {
        // Request rows fill only the first two columns and the note column, 9.
        auto *item = new QTreeWidgetItem(m_tree, { request.dateTime, request.stateDefine });
        item->setText(9, request.note);
        item->setData(0, Qt::UserRole, request.id);
        // Each confirmation goes under the request whose id matches its requestId. Its index in
        // confirmations() is stored so the selection can find it, and a confirmation matching no
        // request is not shown.
        for (int index = 0; index < documents.size(); ++index) {
            const ConfirmationRow &row = documents.at(index);
            if (row.requestId != request.id)
                continue;
            auto *child = new QTreeWidgetItem(item, { QString::number(row.number), row.code, row.taxPeriod, row.type,
                                                      row.deliveryType, row.rvkid, row.chargeState, row.receiveDate,
                                                      row.rnn });
            child->setData(0, kDocumentRole, index);
        }
        item->setExpanded(true);
    }
    for (int column = 0; column < kColumns; ++column)
        m_tree->resizeColumnToContents(column);
    enableButtons();
}

QString TfmConfirmRequest::selectedRequestId() const
{
    // A document row has no request id: only a request can be deleted.
    const QTreeWidgetItem *item = m_tree->currentItem();
    // Only top-level rows are requests. A child row, or no current item, gives an empty id.
    return item && !item->parent() ? item->data(0, Qt::UserRole).toString() : QString();
}

const ConfirmationRow *TfmConfirmRequest::selectedConfirmation() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !item->parent())
        return nullptr;
    const int index = item->data(0, kDocumentRole).toInt();
    // The index is checked against the current list, so an out-of-range index yields null instead
    // of reading past the list.
    return index >= 0 && index < m_lists->confirmations().size() ? &m_lists->confirmations().at(index) : nullptr;
}

void TfmConfirmRequest::enableButtons()
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    // Delete needs a request row and show needs a confirmation row. With no current item, both are
    // disabled.
    m_delete->setEnabled(item && !item->parent());
    m_show->setEnabled(selectedConfirmation() != nullptr);
}

// --- Actions -----------------------------------------------------------------------------------

void TfmConfirmRequest::SendRequest()
{
    const ConfirmRequestOutcome outcome = sendConfirmRequest(*m_store, m_context.disp, criteria());
    // When sent, the lists are refreshed and then the text is shown. When refused, only the text
    // is shown and the lists are untouched. Any other outcome is shown as an error, followed by a
    // refresh.
    if (outcome.kind == ConfirmRequestOutcome::Sent) {
        RefreshLists();
        m_context.prompts.inform(this, outcome.text);
    } else if (outcome.kind == ConfirmRequestOutcome::Refused) {
        m_context.prompts.inform(this, outcome.text);
    } else {
        m_context.prompts.error(this, outcome.text);
        RefreshLists();
    }
}

void TfmConfirmRequest::ShowConfirmation()
{
    const ConfirmationRow *row = selectedConfirmation();
    if (!row)
        return;
    // A copy keeps the row's values independent of later changes to m_lists.
    const ConfirmationRow selected = *row;
    const ConfirmRequestRow *request = nullptr;
    // The request is looked up by the confirmation's requestId. Without a match, nothing opens.
    for (const ConfirmRequestRow &candidate : m_lists->requests())
        if (candidate.id == selected.requestId)
            request = &candidate;
    if (!request)
        return;
    QString signer;
    // The stored answer body is read, with isSigned deciding whether it is read as signed; the
    // signer comes back through signer.
    const std::unique_ptr<XMLDocument> answer = m_lists->ReadAnswer(request->answerBody, request->isSigned != 0, &signer);
    const XMLNode *confirms = answer ? confirmsOf(*answer) : nullptr;
    // A missing answer, or an answer without a confirms node, ends the method without a message.
    if (!confirms)
        return;
    TConfirmDocument confirmation(nullptr, m_context.crypto, m_context.store.TempPath(), &m_context.store);
    // The confirmation is built from the confirms node, its id and the signer. A failure shows its
    // reason and opens nothing.
    if (!confirmation.LoadFromRequestAnswer(selected.id, *confirms, signer)) {
        m_context.prompts.error(this, confirmation.failure());
        return;
    }
    TfmConfirmNP window(confirmation, m_context.homeFolder, m_context.prompts, this);
    runDialog(window);
}

void TfmConfirmRequest::DeleteSelectedRequest()
{
    const QString question = QStringLiteral("Удаление запроса приведет к потере полученных уведомлений по данному запросу.")
        + QLatin1Char('\r') + QStringLiteral("Вы действительно хотите продолжить действие?");
    // Only Yes goes on, and the question is asked before the selection is checked.
    if (m_context.prompts.ask(this, question, windowTitle(), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString id = selectedRequestId();
    // Any id that is not exactly 38 characters long, including the empty id of a confirmation row
    // or of no selection, counts as no request chosen.
    if (id.size() != 38) {
        m_context.prompts.inform(this, QStringLiteral("Выберите результат запроса!"));
        return;
    }
    try {
        // A failed delete is shown, and the tree is refreshed in either case.
        m_store->DeleteRequest(id);
    } catch (const OrvaError &error) {
        m_context.prompts.error(this, error.message());
    }
    RefreshLists();
}

} // namespace orva
