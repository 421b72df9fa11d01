#include "document/documentfilegrammar.h"

#include "document/baseelement.h"
#include "document/documentwalk.h"
#include "document/form.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/saxhandler.h"

#include <QFileInfo>

namespace orva {

namespace {

constexpr StringId kInElement = 1755;

} // namespace

void checkFileNesting(int depth, FileNode parent, const DocumentReadLimits &limits,
    const BaseElement *value, const QString &name)
{
    if (depth >= limits.maxDepth) {
        throw TSAXReadError(int(SAXReadErrorCode::ElementMismatch),
            QStringLiteral("Вложенность элементов больше %1").arg(limits.maxDepth));
    }
    if (parent == FileNode::Value) {
        throw TSAXReadError(int(SAXReadErrorCode::ElementMismatch),
            QStringLiteral(
                "Ошибка в структуре документа!\rЗначение элемента %1 содержит элемент %2")
                .arg(value ? value->tag() : QString(), name));
    }
}

FileNode classifyFileElement(FileNode parent, const QString &name, const Form *form,
    const PageFileLayout &layout, bool omitsSheets)
{
    switch (parent) {
    case FileNode::Root:
        return FileNode::Form;
    case FileNode::Form:
        return form->isList() && !omitsSheets && name == QLatin1String("sheet") ? FileNode::Sheet
                                                                                : FileNode::Page;
    case FileNode::Sheet:
        return FileNode::Page;
    case FileNode::Page:
    case FileNode::Rowset:
    case FileNode::Row:
        break;
    default:
        return FileNode::Ignored;
    }
    const FormKind kind = form->kind();
    if (name == QLatin1String("rowset") && parent == FileNode::Page
        && ((kind == FormKind::MultiRow && layout.hasRows) || kind == FormKind::MultiSheet)) {
        return FileNode::Rowset;
    }
    if (name == QLatin1String("row") && parent == FileNode::Rowset)
        return FileNode::Row;
    return FileNode::Value;
}

TSAXReadError valueTooLongError(int maxValueLength)
{
    return TSAXReadError(int(SAXReadErrorCode::ElementMismatch),
        QStringLiteral("Значение длиннее %1 символов").arg(maxValueLength));
}

TSAXReadError locatedReadError(
    const OrvaError &error, const QString &elementName, const TSAXLocator *locator)
{
    const QStringList args { elementName };
    QString message = error.message() + QLatin1Char(' ')
        + GetStringOr(kInElement, formatText(QStringLiteral("(элемент %s)"), args), args);
    const int line = locator ? locator->getLineNumber() : 0;
    const int column = locator ? locator->getColumnNumber() : 0;
    if (locator) {
        message += QStringLiteral(" строка=") + QString::number(line) + QStringLiteral(" позиция=")
            + QString::number(column);
    }
    return TSAXReadError(error.code(), message, line, column);
}

void checkDocumentFileSize(const QString &path, const DocumentReadLimits &limits)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() > limits.maxFileBytes) {
        throw TSAXReadError(int(SAXReadErrorCode::NotADocument),
            QStringLiteral("Документ слишком велик: %1 байт, допускается не больше %2 файл=%3")
                .arg(QString::number(info.size()), QString::number(limits.maxFileBytes), path));
    }
}

} // namespace orva
