/*
 * Walks a document tree from the top down and brings each level to its current revision. For each
 * node, guessRevision is called with the node's folder and level, applyHistory runs that level's
 * commands through the matching convert runner, and stampCurrentRevision records the model's
 * revision. The document level finishes before its forms are matched to the model, and each form
 * finishes before its pages, because a level's commands can rename, add or move the children that
 * the next level looks up by name. Failures inside these steps are raised again with a prefix that
 * names the level and the form or page.
 */
#include "legacy/formconversion.h"

#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmlnode.h"
#include "legacy/conversioncommands.h"
#include "legacy/conversionerror.h"
#include "legacy/conversionmodel.h"
#include "legacy/revisionhistory.h"

namespace orva {
namespace {

// Runs `step`, re-raising a failure with `prefix` before its message.
template <typename Step> void wrapped(const QString &prefix, Step step)
{
    try {
        step();
    } catch (const OrvaError &error) {
        // The original error code is kept; only the message gains the prefix.
        throw TConversionError(prefix + error.message(), error.code());
    }
}

void convertPage(XMLNode &page, const ConversionPage &model)
{
    // The revision is guessed outside wrapped, so its errors reach the caller without the page
    // prefix.
    guessRevision(page, model.folder, RevisionLevel::Page);
    bool applied = false;
    wrapped(QStringLiteral(" Ошибка при конвертаций на уровне страницы ") + model.code
            + QStringLiteral("  "),
        [&] {
            applied = applyHistory(page, model.folder,
                [&](const XMLNode &command) { convert::runPageCommand(page, command); });
            stampCurrentRevision(page, applied, model.cvsid);
        });
}

void convertPagesOf(XMLNode &pages, const ConversionForm &model)
{
    for (XMLNode *page : pages.Children()) {
        // Pages are matched by element name against the form's page codes.
        const ConversionPage *pageModel = model.page(page->GetName());
        // A list form and a simple form report a missing page with different messages. Either way
        // the whole conversion stops.
        if (!pageModel && model.list)
            throw TConversionError(
                QStringLiteral("Нарушена структура документа! Отсутствует данная страница ")
                + page->GetName() + QStringLiteral(" в репозиторий"));
        if (!pageModel)
            throw TConversionError(QStringLiteral(" Ошибка при конвертации на уровне формы ")
                + model.id + QStringLiteral(" отсутствует страница ") + page->GetName()
                + QStringLiteral(" в документе "));
        convertPage(*page, *pageModel);
    }
}

void convertForm(XMLNode &form, const ConversionForm &model)
{
    guessRevision(form, model.folder, RevisionLevel::Form);
    const QString prefix = model.list ? QStringLiteral(" Ошибка при конвертаций на уровне формы ")
                                      : QStringLiteral(" Ошибка при конвертации на уровне формы ");
    bool applied = false;
    wrapped(prefix + model.id + QLatin1Char(' '), [&] {
        // A list form advances its revision once, its commands run on every sheet.
        applied = applyHistory(form, model.folder, [&](const XMLNode &command) {
            // For a simple form the form element itself holds the pages.
            if (!model.list) {
                convert::runFormCommand(form, command);
                return;
            }
            for (XMLNode *sheet : form.Children())
                convert::runFormCommand(*sheet, command);
        });
    });
    // The stamp comes only after the history has run over every sheet, so a list form gets its
    // revision once, however many sheets it has.
    wrapped(prefix + model.id + QLatin1Char(' '),
        [&] { stampCurrentRevision(form, applied, model.cvsid); });
    // A list form's pages are converted sheet by sheet, each sheet against the same form model.
    if (model.list) {
        for (XMLNode *sheet : form.Children())
            convertPagesOf(*sheet, model);
    } else {
        convertPagesOf(form, model);
    }
}

} // namespace

void convertDocumentNode(
    XMLNode &document, const ConversionModel &model, const ConversionProgress &progress)
{
    const auto advance = [&](int steps) {
        if (progress.advance)
            progress.advance(steps);
    };
    // The maximum counts one step per form plus the two steps spent once the document level is
    // stamped.
    if (progress.setMaximum)
        progress.setMaximum(int(model.forms.size()) + 2);
    guessRevision(document, model.folder, RevisionLevel::Document);
    bool applied = false;
    wrapped(GetStringOr(1620, QStringLiteral("Ошибка при конвертации на уровне документа:"))
            + QLatin1Char(' '),
        [&] {
            applied = applyHistory(document, model.folder,
                [&](const XMLNode &command) { convert::runDocumentCommand(document, command); });
        });
    // An unknown revision stops here, before its forms are read against the wrong layout.
    stampCurrentRevision(document, applied, model.cvsid);
    advance(1);
    advance(1);
    for (XMLNode *form : document.Children()) {
        // A form element with no entry in the model ends the whole conversion; the failure is
        // logged as well as raised.
        const ConversionForm *formModel = model.form(form->GetName());
        if (!formModel) {
            const QString missing
                = GetStringOr(1621, QStringLiteral("Не найдено описание документа"))
                + QLatin1Char(' ') + model.type + QLatin1Char('.') + model.version
                + GetStringOr(323, QStringLiteral(", отсутствует форма")) + QLatin1Char(' ')
                + form->GetName();
            AddLogMessage(missing, {}, LogError);
            throw TConversionError(GetStringOr(29, QStringLiteral("Ошибка конвертации документа."))
                + QLatin1Char(' ') + missing);
        }
        convertForm(*form, *formModel);
        advance(1);
    }
}

} // namespace orva
