#pragma once
// What the repository says about one document version for a conversion: the current revision
// of the document, of each form and of each page, and the folders their scripts lie in.

#include <QString>

#include <vector>

namespace orva {

class TStore;

struct ConversionPage
{
    QString code;
    QString cvsid; // normalised
    QString folder;
};

struct ConversionForm
{
    QString id;
    bool list = false;
    QString cvsid; // normalised
    QString folder;
    std::vector<ConversionPage> pages;

    const ConversionPage *page(const QString &code) const;
};

struct ConversionModel
{
    QString type;
    QString version;
    QString cvsid; // normalised
    QString folder;
    std::vector<ConversionForm> forms;

    const ConversionForm *form(const QString &id) const;

    // Reads the model from the repository. A document version the repository lacks is logged
    // and fails with TConversionError; a form type other than "simple" and "list" with
    // TDocError; a page description with a child or element type the document model does not
    // know with TConversionError.
    static ConversionModel load(const TStore &store, const QString &type, const QString &version);
};

} // namespace orva
