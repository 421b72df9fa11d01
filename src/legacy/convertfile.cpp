/*
 * Runs one file conversion from end to end. convertDocumentFile loads the file with values kept
 * exactly as written. convertTree finds the document node, unwrapping an rn-doc envelope, and then
 * either passes the exempt version through or loads the repository model and converts the tree in
 * place. Only after that is the tree serialised. When the output resolves to the same file as the
 * input, a backup is made first, and then the bytes are written atomically.
 */
#include "legacy/convertfile.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "legacy/conversionerror.h"
#include "legacy/conversionmodel.h"

#include <QFileInfo>

namespace orva {
namespace {

// Document files of several hundred megabytes exist; the tree needs a multiple of that.
constexpr qint64 kMaxDocumentBytes = qint64(256) * 1024 * 1024;

// Canonical paths are empty for a file that does not exist, so a new output file never counts as
// the input, and no backup is made for it.
bool sameFile(const QString &a, const QString &b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

// This version was never described by revisions: it passes through as it is.
bool isExempt(const XMLNode &node)
{
    return node.GetAttribute(QStringLiteral("type")) == QLatin1String("d100.00")
        && node.GetAttribute(QStringLiteral("version")) == QLatin1String("6");
}

XMLNode &documentNodeOf(XMLNode &root)
{
    // Only a root typed rn-doc counts as an envelope. Its first child is taken as the document,
    // and any further children are left untouched.
    if (root.GetAttribute(QStringLiteral("type")) != QLatin1String("rn-doc"))
        return root;
    XMLNode *document = root.FirstChild();
    if (!document)
        throw TConversionError(QStringLiteral("Конверт rn-doc не содержит документа"));
    return *document;
}

ConversionOutcome convertTree(
    const TStore &store, XMLDocument &file, const ConversionProgress &progress)
{
    XMLNode &document = documentNodeOf(*file.Root());
    // The exempt check comes before the model is loaded, so that version needs no repository
    // description at all.
    if (isExempt(document))
        return ConversionOutcome::Exempt;
    const ConversionModel model
        = ConversionModel::load(store, document.GetAttribute(QStringLiteral("type")),
            document.GetAttribute(QStringLiteral("version")));
    convertDocumentNode(document, model, progress);
    return ConversionOutcome::Converted;
}

} // namespace

QString backupPathOf(const QString &file)
{
    return file + QStringLiteral(".bak");
}

void makeBackupCopy(const QString &file)
{
    // The copy is read with the same cap as the document load, so any file the conversion accepted
    // can also be copied.
    const QByteArray content = readFileWithCap(file, kMaxDocumentBytes);
    const QString backup = backupPathOf(file);
    saveFileAtomically(backup, content);
    // The copy is read back and compared byte for byte before the original may be overwritten.
    if (readFileWithCap(backup, kMaxDocumentBytes) != content)
        throw FileError(
            QStringLiteral("Резервная копия %1 не совпадает с файлом %2").arg(backup, file));
}

ConversionOutcome convertDocumentFile(const TStore &store, const QString &input,
    const QString &output, const ConversionProgress &progress)
{
    try {
        XMLDocument file;
        file.SetTextMode(XMLTextMode::Exact);
        file.LoadFromFile(input, kMaxDocumentBytes);
        const ConversionOutcome outcome = convertTree(store, file, progress);
        // Serialising comes before the backup and the write, so a failure in the conversion or in
        // serialising leaves both files as they were.
        const QByteArray bytes = file.SaveToBuffer(true, true);
        if (sameFile(input, output))
            makeBackupCopy(input);
        saveFileAtomically(output, bytes);
        return outcome;
    } catch (const OrvaError &error) {
        AddLogMessage(
            QStringLiteral("Ошибка при конвертации деклараций ") + error.message(), {}, LogError);
        throw;
    }
}

} // namespace orva
