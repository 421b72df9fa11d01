// The main window's part in signed documents on removable media and in the documents of
// authorised agencies: saving to a disk, opening a signed document, reading an agency's disk.

#include "delivery/disp.h"
#include "document/documentdata.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/agencyplugins.h"
#include "inbox/disppluginmanager.h"
#include "inbox/outdocmanager.h"
#include "repository/agencybooks.h"
#include "repository/store.h"
#include "session/signedmedia.h"
#include "startup/startup.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mediadialogs.h"
#include "ui/users/agencywindow.h"
#include "users/manageruser.h"
#include "users/passport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QScopeGuard>

namespace orva {

namespace {

const QString kCaption = QStringLiteral("ORVA");
// Resource text ids looked up through text(); each call site passes its own fallback, which is
// shown when the resources have no text for the id.
constexpr StringId kSaveToMedia = 26;
constexpr StringId kOpenSigned = 63;
constexpr StringId kChooseFolder = 785;
constexpr StringId kSaveForAgency = 783;
constexpr StringId kReceivedFromMedia = 150926;
constexpr StringId kSeeOutgoing = 150927;
// The first entry takes both whole signed files and the pieces of a set split over several disks;
// the second lets the user pick any file.
const QString kSignedFilter = QStringLiteral("Подписанные документы (*.ovz *.part*);;Все файлы (*)");

// The fallbacks in this file are plain char literals with Cyrillic text, so they are decoded as
// UTF-8 before being handed to GetStringOr.
QString text(StringId id, const char *fallback)
{
    return GetStringOr(id, QString::fromUtf8(fallback));
}

// The normal cursor while a box is up over a busy one.
class NormalCursor
{
public:
    // Pops one level of the application's override cursor only when one is set. The destructor
    // pushes a wait cursor back, so the override stack has the same depth afterwards and the
    // caller's own restoreOverrideCursor still matches.
    NormalCursor()
        : m_busy(QApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QApplication::restoreOverrideCursor();
    }
    ~NormalCursor()
    {
        if (m_busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    NormalCursor(const NormalCursor &) = delete;
    NormalCursor &operator=(const NormalCursor &) = delete;

private:
    // Whether the constructor popped a cursor. Only then does the destructor push one, so a box
    // shown while nothing was busy leaves no cursor behind.
    bool m_busy;
};

// The questions of media work as the main window's boxes; the part size in an input window.
class WindowMediaPrompts : public SignedMediaPrompts
{
public:
    // Holds a reference to the prompts and a raw parent pointer. It is built on the stack of each
    // command and must not outlive either of them.
    WindowMediaPrompts(MainPrompts &prompts, QWidget *parent)
        : m_prompts(prompts)
        , m_parent(parent)
    {
    }
    // These three messages are shown under whatever cursor is current. Only inform and retry lift
    // the wait cursor.
    void information(const QString &message) override { m_prompts.inform(m_parent, message, kCaption); }
    void warning(const QString &message) override { m_prompts.warning(m_parent, message, kCaption); }
    void error(const QString &message) override { m_prompts.error(m_parent, message, kCaption); }
    // The disk prompts come up during long work: the busy cursor is lifted while they are shown.
    void inform(const QString &message) override
    {
        const NormalCursor normal;
        m_prompts.inform(m_parent, message, kCaption);
    }
    // Returns true only for Ok. Cancel, or closing the box, counts as not retrying.
    bool retry(const QString &message) override
    {
        const NormalCursor normal;
        return m_prompts.ask(m_parent, message, kCaption, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    // Returns nullopt unless the dialog is accepted. The value comes from an int spin range, so it
    // lies between 0 and INT_MAX.
    std::optional<qint64> askPartSize(const QString &caption, const QString &prompt, qint64 preset) override
    {
        // The unique_ptr deletes the dialog on both the cancel return and the value return.
        const std::unique_ptr<QInputDialog> input = makePartSizeInput(m_parent, caption, prompt, preset);
        if (m_prompts.runDialog(*input) != QDialog::Accepted)
            return std::nullopt;
        return input->intValue();
    }

private:
    MainPrompts &m_prompts;
    QWidget *m_parent;
};

} // namespace

// The range is 0 to INT_MAX, and a preset above INT_MAX is shown as INT_MAX. For example, a preset
// of 3000000000 appears as 2147483647, because the dialog only holds an int.
std::unique_ptr<QInputDialog> makePartSizeInput(QWidget *parent, const QString &caption, const QString &prompt, qint64 preset)
{
    auto input = std::make_unique<QInputDialog>(parent);
    input->setObjectName(QStringLiteral("partSizeInput"));
    input->setWindowTitle(caption);
    input->setLabelText(prompt);
    input->setInputMode(QInputDialog::IntInput);
    input->setIntRange(0, std::numeric_limits<int>::max());
    input->setIntValue(int(std::min<qint64>(preset, std::numeric_limits<int>::max())));
    return input;
}

void TfmMain::registerMediaPlugins()
{
    // The user-id lambda calls currentUser() each time it runs, so it follows a change of user and
    // throws when no one is logged in. This dereferences m_pluginServices, so it must run after
    // that object is made, as loadOutgoingRegistry does.
    m_agencyServices = std::make_unique<AgencyPluginServices>(AgencyPluginServices { *m_pluginServices, m_context.store,
        [this] { return currentUser().id; }, agencyParticipantsOf(m_context.programFolder) });
    registerAgencyPlugins(*m_plugins, *m_agencyServices);
}

bool TfmMain::mediaReady()
{
    // Both the dispatcher and the registry must exist, because mediaContext dereferences both of
    // them.
    if (m_disp && m_outDocs)
        return true;
    showError(QStringLiteral("Система доставки или реестр исходящих документов не загружены."));
    return false;
}

// Precondition: mediaReady() returned true. The agency list is empty when the agency services were
// never registered. currentUser() throws if no user is logged in.
SignedMediaContext TfmMain::mediaContext()
{
    return { *m_disp, *m_outDocs, m_context.store.TempPath(), currentUser().id, m_services.driveProbe,
        m_agencyServices ? m_agencyServices->agencies : QStringList(), m_context.store.RootPath() };
}

// Returns -1 when the registry is not loaded or has no entry with this id; otherwise returns the
// entry's stored state.
int TfmMain::registeredState(const QString &id)
{
    const TDocument *entry = m_outDocs ? m_outDocs->FindById(id) : nullptr;
    return entry ? entry->state : -1;
}

void TfmMain::SaveSignedToMedia(TDocumentData &document)
{
    if (!mediaReady())
        return;
    // Returns early on an empty path, which is how a cancelled save dialog shows up.
    const QString file = m_services.prompts.saveFile(this, text(kSaveToMedia, "Сохранить на магнитный носитель"),
        m_context.settings.GetDocumentDir(), QStringLiteral("*.ovz"));
    if (file.isEmpty())
        return;
    WindowMediaPrompts prompts(m_services.prompts, this);
    SignedMediaWriter writer(mediaContext(), prompts);
    // The wait cursor is set before the save and popped by the guard even if the save throws. The
    // block closes before the result box, so that box shows the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MediaSaveOutcome outcome;
    {
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        outcome = writer.saveSignedDocument(document, file);
    }
    // Any other result shows nothing here.
    if (outcome.result == MediaSaveResult::Saved) {
        QStringList names;
        // The written paths are listed one per line in the platform's own separator form.
        for (const QString &written : std::as_const(outcome.files))
            names << QDir::toNativeSeparators(written);
        m_services.prompts.inform(this, QStringLiteral("Подписанный документ сохранён:\n") + names.join(QLatin1Char('\n')), kCaption);
    }
}

void TfmMain::SaveForAuthAgency(TDocumentData &document)
{
    if (!mediaReady())
        return;
    // The agency is chosen before a file is asked for. A non-empty error stops the command after
    // one box, before any file dialog opens.
    const AuthAgencyChoice choice = SelectAuthAgency(m_context.store, document.type(), document.version(),
        m_context.settings.GetKortVersion(), [this](const ReferenceTable &agencies) { return TfmAuthAgency::choose(agencies, this); });
    if (!choice.error.isEmpty()) {
        m_services.prompts.inform(this, choice.error, kCaption);
        return;
    }
    const QString file = m_services.prompts.saveFile(this, text(kSaveForAgency, "Сохранить для уполномоченного органа"),
        m_context.settings.GetDocumentDir(), QStringLiteral("*.ovz"));
    if (file.isEmpty())
        return;
    WindowMediaPrompts prompts(m_services.prompts, this);
    SignedMediaWriter writer(mediaContext(), prompts);
    const MediaSaveOutcome outcome = writer.saveForAgency(document, file, choice.address);
    // The box appears only for Saved with an empty outcome.text; a non-empty text suppresses it.
    if (outcome.result == MediaSaveResult::Saved && outcome.text.isEmpty())
        m_services.prompts.inform(this,
            QStringLiteral("Документ для уполномоченного органа сохранён:\n") + outcome.files.join(QLatin1Char('\n')), kCaption);
}

void TfmMain::openSignedDocumentCommand()
{
    QCoreApplication::processEvents();
    if (hasDocumentWindow() || !mediaReady())
        return;
    const QString file = m_services.prompts.openFile(this, text(kOpenSigned, "Открыть подписанный документ"),
        m_context.settings.GetDocumentDir(), kSignedFilter);
    if (file.isEmpty())
        return;
    // A set that goes on over several removable disks asks for each next disk.
    WindowMediaPrompts prompts(m_services.prompts, this);
    SignedOpen open;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The prompts passed here let the reader ask for the next disk and lift the wait cursor
        // while it asks.
        open = openSignedDocument(*m_disp, m_context.store.TempPath(), file, { m_services.driveProbe, &prompts });
    }
    // A cancel is checked before the empty-file test, so a set the user stopped is logged as
    // information and not shown as an error.
    if (open.cancelled) {
        AddLogMessage(QStringLiteral("Сборка подписанного документа прервана пользователем: ") + open.failure, {}, LogInfo);
        return;
    }
    // An empty documentFile without a cancel means unpacking failed. The failure is both logged
    // and shown.
    if (open.documentFile.isEmpty()) {
        AddLogMessage(QStringLiteral("Ошибка при разархивации подписанного документа: ") + open.failure, {}, LogError);
        m_services.prompts.warning(this, open.failure, kCaption);
        return;
    }
    OpenDoc(open.documentFile, OpenMode::Edit);
}

void TfmMain::openAgencyDocumentCommand()
{
    if (hasDocumentWindow() || !mediaReady())
        return;
    const QString folder = m_services.prompts.chooseFolder(this, text(kChooseFolder, "Выберите папку или дисковод:"));
    if (folder.isEmpty())
        return;
    AgencyMediaOutcome outcome;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The wait cursor covers only the read and is popped by the guard before any box, even if
        // receiveAgencyMedia throws.
        outcome = receiveAgencyMedia(mediaContext(), folder);
    }
    // Success needs at least one accepted document and no failures at all. With two accepted and
    // one failure, the error box is shown instead.
    if (outcome.accepted > 0 && outcome.failures.isEmpty()) {
        m_services.prompts.inform(this,
            text(kReceivedFromMedia, "Документ с магнитного носителя успешно получен.") + QLatin1Char('\n')
                + text(kSeeOutgoing, "Результат смотрите в окне «Исходящие»."),
            kCaption);
        return;
    }
    QString message = QStringLiteral("Ошибка при получении документа с магнитного носителя");
    // An empty folder produces no failures from the reader, so this line names the folder as the
    // failure. That way the user still sees why nothing arrived.
    if (outcome.accepted == 0 && outcome.failures.isEmpty())
        outcome.failures << QStringLiteral("В папке %1 нет документов уполномоченного органа").arg(QDir::toNativeSeparators(folder));
    for (const QString &failure : std::as_const(outcome.failures)) {
        AddLogMessage(message + QStringLiteral(": ") + failure, {}, LogError);
        message += QLatin1Char('\n') + failure;
    }
    // All failures are listed one per line under the heading, in a single error box.
    m_services.prompts.error(this, message, kCaption);
}

} // namespace orva
