/*
 * Reads one document version's description from the repository into a ConversionModel. load checks
 * that the version's folder exists and reads the form list, then loadForm reads each form's page
 * codes, and checkedPageRevision opens each page's structure and text files and vets the
 * structure's children. Revisions are normalised with TStore::normalizeCvsId, as buildPage and
 * add_forms also do for the revisions they write into documents. The lookups form and page search
 * linearly and return pointers into the model's vectors, so those pointers stay valid only while
 * the vectors are unchanged.
 */
#include "legacy/conversionmodel.h"

#include "document/docerror.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmlnode.h"
#include "legacy/conversionerror.h"
#include "repository/store.h"
#include "repository/storeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace orva {
namespace {

// The set is built once, on the first call, and shared by every later call.
const QSet<QString> &knownElementTypes()
{
    static const QSet<QString> types {
        QStringLiteral("numeric"),
        QStringLiteral("string"),
        QStringLiteral("memo"),
        QStringLiteral("comboedit"),
        QStringLiteral("combobox"),
        QStringLiteral("lookupcombobox"),
        QStringLiteral("date"),
        QStringLiteral("check"),
        QStringLiteral("app-check"),
        QStringLiteral("currency"),
        QStringLiteral("radio"),
        QStringLiteral("label"),
    };
    return types;
}

// The page's revision; its structure must hold only elements of known types and rowsets.
QString checkedPageRevision(const QString &structurePath, const QString &textPath)
{
    const std::unique_ptr<XMLNode> structure
        = loadRepositoryFile(structurePath, StoreMessages::Localized);
    // The text file's tree is thrown away at once; the call matters only for any error it raises
    // while loading.
    loadRepositoryFile(textPath, StoreMessages::Localized);
    for (const XMLNode *child : structure->Children()) {
        // A rowset passes whatever it holds. An element passes only with a type attribute from
        // knownElementTypes. Anything else fails the whole load.
        const bool known = child->GetName() == QLatin1String("rowset")
            || (child->GetName() == QLatin1String("element")
                && knownElementTypes().contains(child->GetAttribute(QStringLiteral("type"))));
        // The message names the structure file, the child's name and its type attribute, so the
        // offending child can be found.
        if (!known)
            throw TConversionError(GetStringOr(29, QStringLiteral("Ошибка конвертации документа."))
                + QLatin1Char(' ') + structurePath + QStringLiteral(": ") + child->GetName()
                + QLatin1Char(' ') + child->GetAttribute(QStringLiteral("type")));
    }
    return TStore::normalizeCvsId(structure->GetAttribute(QStringLiteral("cvsid")));
}

ConversionForm loadForm(
    const TStore &store, const QString &type, const QString &version, const TFormDefs &defs)
{
    ConversionForm form;
    form.id = defs.id;
    if (defs.type == QLatin1String("list"))
        form.list = true;
    else if (defs.type != QLatin1String("simple"))
        throw TDocError(DocErrorCode::UnknownFormType,
            QStringLiteral("Нарушена структура описания документа! Неизвестный тип формы!"));
    // chopped(1) drops the last character of the form folder's path. Page folders below are taken
    // instead from the directory of each page's structure file.
    form.folder = store.FormFolder(type, version, defs.id).chopped(1);
    // Pages keep the order of the repository's page codes; ConversionForm::page later finds them
    // by code.
    const TPageCodesEx pages = store.ReadPageCodesEx(type, version, defs.id);
    form.cvsid = pages.cvsid;
    for (const QString &code : pages.codes) {
        ConversionPage page;
        page.code = code;
        const QString structure = store.PageStructurePath(type, version, code, defs.id);
        // QFileInfo::path gives the directory that holds the structure file, which is where that
        // page's scripts are looked for.
        page.folder = QFileInfo(structure).path();
        page.cvsid
            = checkedPageRevision(structure, store.PageTextPath(type, version, code, defs.id));
        form.pages.push_back(std::move(page));
    }
    return form;
}

} // namespace

// Linear search by code: the first page with the code wins, and null means the form has no such
// page.
const ConversionPage *ConversionForm::page(const QString &code) const
{
    for (const ConversionPage &page : pages) {
        if (page.code == code)
            return &page;
    }
    return nullptr;
}

const ConversionForm *ConversionModel::form(const QString &id) const
{
    for (const ConversionForm &form : forms) {
        if (form.id == id)
            return &form;
    }
    return nullptr;
}

ConversionModel ConversionModel::load(
    const TStore &store, const QString &type, const QString &version)
{
    ConversionModel model;
    model.type = type;
    model.version = version;
    model.folder = store.DocFolder(type, version);
    // A missing folder is both logged and raised, and the raised message carries the same text
    // behind the conversion-error prefix.
    if (!QFileInfo(model.folder).isDir()) {
        const QString missing = GetStringOr(1621, QStringLiteral("Не найдено описание документа"))
            + QLatin1Char(' ') + type + QLatin1Char('.') + version;
        AddLogMessage(missing, {}, LogError);
        throw TConversionError(GetStringOr(29, QStringLiteral("Ошибка конвертации документа."))
            + QLatin1Char(' ') + missing);
    }
    const TFormListEx list = store.ReadFormListEx(type, version);
    model.cvsid = list.cvsid;
    // Forms are loaded in list order, and the first form that fails ends the whole load with its
    // error.
    for (const TFormDefs &defs : list.forms)
        model.forms.push_back(loadForm(store, type, version, defs));
    return model;
}

} // namespace orva
