#include "ui/docwindow/checkthenact.h"

#include "document/documentdata.h"
#include "formula/documenttotalcontrol.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "ui/docwindow/waitguard.h"

namespace orva {

namespace {

constexpr int kCheckWait = 82;
constexpr int kCheckFailed = 84;

} // namespace

CheckThenAct::CheckThenAct(
    bool totalChecking, DocumentCheck check, BrowserPrompts &prompts, QWidget *parent)
    : m_totalChecking(totalChecking)
    , m_check(std::move(check))
    , m_prompts(prompts)
    , m_parent(parent)
{
}

CheckThenAct::Outcome CheckThenAct::run(
    ErrorSaveMode mode, const QString &documentName, const std::function<void()> &action)
{
    if (m_totalChecking) {
        action();
        return Outcome::ActedUnchecked;
    }
    QString report;
    if (!m_check(report)) {
        action();
        return Outcome::ActedClean;
    }
    if (!m_prompts.confirmErrors(m_parent, mode, documentName, report))
        return Outcome::Cancelled;
    action();
    return Outcome::ActedDespiteErrors;
}

QString runDocumentCheckReport(TDocumentData &document, bool *hasErrors)
{
    WaitGuard wait(GetStringOr(kCheckWait, QStringLiteral("Результат проверки документа:")));
    try {
        TDocumentTotalControl control(document);
        if (hasErrors)
            *hasErrors = control.error();
        return control.reportText();
    } catch (const std::exception &error) {
        AddLogMessage(QStringLiteral("Ошибка при проверке документа (%1)")
                          .arg(QString::fromUtf8(error.what())),
            {}, LogError);
        if (hasErrors)
            *hasErrors = true;
        return GetStringOr(kCheckFailed, QStringLiteral("Ошибка при проверке документа."));
    }
}

DocumentCheck CheckThenAct::wholeDocumentCheck(TDocumentData &document)
{
    return [&document](QString &report) {
        bool errors = false;
        report = runDocumentCheckReport(document, &errors);
        return errors;
    };
}

} // namespace orva
