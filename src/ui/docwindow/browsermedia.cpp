// The document window's commands for removable media and authorised agencies.

#include "ui/docwindow/browser.h"

#include "document/documentdata.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocument.h"
#include "repository/store.h"
#include "ui/docwindow/browserprompts.h"
#include "ui/docwindow/documentwindowhost.h"
#include "ui/docwindow/waitguard.h"

namespace orva {

namespace {

constexpr StringId kNewIdQuestion = 784;
constexpr StringId kSavingDocument = 1701;
constexpr StringId kSendingDocument = 291;
constexpr StringId kSendQuestion = 57;
constexpr StringId kAlreadySent = 58;
constexpr StringId kMakeACopy = 438;

// Resource text for `id` through GetStringOr, with `fallback` decoded from UTF-8 as its default.
QString text(StringId id, const char *fallback)
{
    return GetStringOr(id, QString::fromUtf8(fallback));
}

// The saving caption followed by an ellipsis and four spaces of padding.
QString savingWaitText()
{
    return text(kSavingDocument, "Сохранение документа") + QStringLiteral("...    ");
}

// An OrvaError gives its own message; any other exception falls back to what(), decoded in the
// local 8-bit encoding.
QString errorText(const std::exception &error)
{
    const auto *known = dynamic_cast<const OrvaError *>(&error);
    return known ? known->message() : QString::fromLocal8Bit(error.what());
}

} // namespace

// Saves the signed document to removable media in a fixed order. The host may refuse first, and
// the id is renewed if needed. The edit is then committed under the wait window, an editable
// window runs the check, and the save follows once the wait window is closed. Any exception is
// logged and shown, never rethrown.
void TfmBrowser::saveToMediaCommand()
{
    // CanSend returns an empty string when the document may go; otherwise the text is the reason,
    // shown as it is.
    if (const QString refusal = m_host.CanSend(*m_document, true); !refusal.isEmpty()) {
        m_prompts->information(this, refusal);
        return;
    }
    const QString id = m_document->GetId();
    // A document the registry knows would reach the authority twice under one id; an
    // agency-signed one keeps its id, which the agency signed.
    if (m_host.AlreadyRegistered(id) && m_host.registeredState(id) != outdocstate::AgencySigned) {
        // The id is renewed before the commit below, so what gets saved carries the new id.
        m_document->setId(newGuidText());
        updateCaption();
        AddLogMessage(QStringLiteral("[fmBrowser.N3Click] Изменён идентификатор документа."), {}, LogInfo);
    }
    try {
        // The wait window is held in an optional so reset() can close it early; an early return
        // closes it on unwinding.
        std::optional<WaitGuard> wait(std::in_place, savingWaitText());
        // If commit returns false, the command ends with nothing shown here.
        if (!commit())
            return;
        if (!m_viewOnly) {
            // The check shows its own boxes: the wait window goes first.
            wait.reset();
            if (!m_host.BasedCheckedDocument(*m_document))
                return;
        }
        // Reset again for a view-only window, where the branch above is skipped; resetting an
        // empty optional does nothing.
        wait.reset();
        m_host.SaveSignedToMedia(*m_document);
    } catch (const std::exception &error) {
        // The same text is logged with a prefix and then shown to the user.
        AddLogMessage(QStringLiteral("Ошибка при сохранении на магнитный носитель: ") + errorText(error), {}, LogError);
        m_prompts->error(this, errorText(error));
    }
}

// Saves the document for an authorised agency under a fresh id, once the user agrees to the
// renewal; a view-only window does nothing. The id changes before the commit, and the save runs as
// the session's check-then-act action.
void TfmBrowser::saveForAgencyCommand()
{
    if (m_viewOnly || !m_prompts->confirm(this, text(kNewIdQuestion, "Документу будет присвоен новый идентификатор. Продолжить?")))
        return;
    // Renewed every time, unlike the media command, which renews only an id the registry knows.
    m_document->setId(newGuidText());
    updateCaption();
    try {
        {
            // Up while the edit is committed; every box after it stands alone.
            WaitGuard wait(savingWaitText());
            if (!commit())
                return;
        }
        if (!m_host.BasedCheckedDocument(*m_document))
            return;
        // An empty or whitespace-only agency for the document's type and version means this kind
        // of report has no agency to receive it.
        if (m_document->store().GetAuthAgency(m_document->type(), m_document->version()).trimmed().isEmpty()) {
            m_prompts->information(this,
                QStringLiteral("Данный вид налоговой отчетности нельзя сохранять для передачи в уполномоченный орган!"));
            return;
        }
        // Adapts this window's prompts for the session, so the check's questions and its wait
        // window use this window as parent.
        WindowSessionPrompts prompts(*m_prompts, this);
        // The lambda runs only if the check passes or the user accepts its errors; the user's
        // total-checking setting is passed through as it is.
        m_session->checkThenAct(m_host.settings().GetTotalChecking(), ErrorSaveMode::SaveForAgency, prompts,
            [&] { m_host.SaveForAuthAgency(*m_document); });
    } catch (const std::exception &error) {
        AddLogMessage(QStringLiteral("Ошибка при сохранении для уполномоченного органа: ") + errorText(error), {}, LogError);
        m_prompts->error(this, errorText(error));
    }
}

// Returns Refused on every early exit and after an exception; otherwise it returns what the host's
// Send gave back inside the check's action.
SendResult TfmBrowser::sendToAgencyCommand()
{
    // Stays Refused unless the action below runs and overwrites it.
    SendResult result = SendResult::Refused;
    // The commit sits outside the try, so an exception from it leaves this method instead of being
    // shown here.
    if (!commit())
        return result;
    try {
        {
            WaitGuard wait(text(kSendingDocument, "Отправка документа") + QStringLiteral("..."));
        }
        if (!m_host.BasedCheckedDocument(*m_document))
            return result;
        if (m_document->store().GetAuthAgency(m_document->type(), m_document->version()).trimmed().isEmpty()) {
            m_prompts->information(this, QStringLiteral("Данный вид налоговой отчетности не отправляется в уполномоченный орган!"));
            return result;
        }
        // The question ends with the document's name followed by " ?".
        if (!m_prompts->confirm(this, text(kSendQuestion, "Отправить документ ") + m_document->name() + QStringLiteral(" ?")))
            return result;
        // Any registered id is refused here, with no exception for agency-signed documents as in
        // the media command; the user is told to send a copy instead.
        if (m_host.AlreadyRegistered(m_document->GetId())) {
            // The two texts are joined by a carriage return.
            m_prompts->error(this,
                text(kAlreadySent, "Документ с таким идентификатором уже отправлялся.") + QLatin1Char('\r')
                    + text(kMakeACopy, "Создайте копию документа и отправьте ее."));
            return result;
        }
        WindowSessionPrompts prompts(*m_prompts, this);
        // `result` is captured by reference, so Send's return value reaches the caller.
        m_session->checkThenAct(m_host.settings().GetTotalChecking(), ErrorSaveMode::SendToAgency, prompts,
            [&] { result = m_host.Send(*m_document, true); });
    } catch (const std::exception &error) {
        AddLogMessage(QStringLiteral("Ошибка при вызове mmSendToAuthAgencyClick ") + errorText(error), {}, LogError);
        m_prompts->error(this, errorText(error));
    }
    return result;
}

} // namespace orva
