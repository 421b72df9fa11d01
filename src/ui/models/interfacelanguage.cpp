/*
 * Switches the interface language of Qt's own dialogs. applyInterfaceLanguage replaces the Qt
 * translator loaded from Qt's translation directory and re-installs a single
 * LanguageFileTranslator. That translator answers Qt's texts from the application's language files
 * through the table of contexts, sources and string ids. Both translators live in one
 * function-local record of guarded pointers, so each later call finds and removes what the
 * previous call installed. Every lookup reads the text of the current language, so the same
 * translator keeps serving after any language change.
 */
#include "ui/models/interfacelanguage.h"

#include "foundation/texts/resourcestr.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace orva {

namespace {

// Qt's source texts (by translation context) and the ids of their texts in the language files.
// Qt has no Kazakh translation; the Russian texts repeat Qt's own.
struct QtText
{
    // The context Qt passes to translate; in this table it is the class name of the dialog or
    // widget.
    const char *context;
    const char *source;
    // The text's id in the language files. No entry uses 0, which translate reads as a pair not
    // listed.
    int id;
};

// Source texts must match Qt's exactly, accelerator ampersands and line breaks included, or the
// lookup misses and the next translator or the English source is used. Two sources may share one
// id, as the two computer names and the two spellings of the page set-up title do.
constexpr QtText kQtTexts[] = {
    { "QPlatformTheme", "OK", 160200 },
    { "QPlatformTheme", "Save", 160201 },
    { "QPlatformTheme", "Save All", 160202 },
    { "QPlatformTheme", "Open", 160203 },
    { "QPlatformTheme", "&Yes", 160204 },
    { "QPlatformTheme", "Yes to &All", 160205 },
    { "QPlatformTheme", "&No", 160206 },
    { "QPlatformTheme", "N&o to All", 160207 },
    { "QPlatformTheme", "Abort", 160208 },
    { "QPlatformTheme", "Retry", 160209 },
    { "QPlatformTheme", "Ignore", 160210 },
    { "QPlatformTheme", "Close", 160211 },
    { "QPlatformTheme", "Cancel", 160212 },
    { "QPlatformTheme", "Discard", 160213 },
    { "QPlatformTheme", "Help", 160214 },
    { "QPlatformTheme", "Apply", 160215 },
    { "QPlatformTheme", "Reset", 160216 },
    { "QPlatformTheme", "Restore Defaults", 160217 },
    { "QFileDialog", "Look in:", 160220 },
    { "QFileDialog", "File &name:", 160221 },
    { "QFileDialog", "Files of type:", 160222 },
    { "QFileDialog", "&Open", 160223 },
    { "QFileDialog", "&Save", 160224 },
    { "QFileDialog", "&Choose", 160225 },
    { "QFileDialog", "Directory:", 160226 },
    { "QFileDialog", "Back", 160227 },
    { "QFileDialog", "Forward", 160228 },
    { "QFileDialog", "Parent Directory", 160229 },
    { "QFileDialog", "Create New Folder", 160230 },
    { "QFileDialog", "List View", 160231 },
    { "QFileDialog", "Detail View", 160232 },
    { "QFileDialog", "New Folder", 160233 },
    { "QFileDialog", "All Files (*)", 160234 },
    { "QFileDialog", "Open", 160235 },
    { "QFileDialog", "Save As", 160236 },
    { "QFileDialog", "Find Directory", 160237 },
    { "QFileSystemModel", "Name", 160238 },
    { "QFileSystemModel", "Size", 160239 },
    { "QFileSystemModel", "Type", 160240 },
    { "QFileSystemModel", "Date Modified", 160241 },
    { "QFileSystemModel", "Computer", 160242 },
    { "QFileSystemModel", "My Computer", 160242 },
    // The print and page set-up dialogs, with the printer's job options and log-in.
    { "QPrintDialog", "%1 already exists.\nDo you want to overwrite it?", 160400 },
    { "QPrintDialog",
        "%1 does not follow the correct syntax. Please use ',' to separate ranges and pages, '-' "
        "to define ranges and make sure ranges do not intersect with each other.",
        160401 },
    { "QPrintDialog", "%1 is a directory.\nPlease choose a different file name.", 160402 },
    { "QPrintDialog", "&Options <<", 160403 },
    { "QPrintDialog", "&Options >>", 160404 },
    { "QPrintDialog", "&Print", 160405 },
    { "QPrintDialog", "All Pages", 160406 },
    { "QPrintDialog", "Bottom to Top, Left to Right", 160407 },
    { "QPrintDialog", "Bottom to Top, Right to Left", 160408 },
    { "QPrintDialog", "Duplex Settings Conflicts", 160409 },
    { "QPrintDialog", "Even Pages", 160410 },
    { "QPrintDialog", "File %1 is not writable.\nPlease choose a different file name.", 160411 },
    { "QPrintDialog", "Invalid Pages Definition", 160412 },
    { "QPrintDialog", "Left to Right, Bottom to Top", 160413 },
    { "QPrintDialog", "Left to Right, Top to Bottom", 160414 },
    { "QPrintDialog", "Local file", 160415 },
    { "QPrintDialog", "OK", 160416 },
    { "QPrintDialog", "Odd Pages", 160417 },
    { "QPrintDialog",
        "Options 'Pages Per Sheet' and 'Page Set' cannot be used together.\nPlease turn one of "
        "those options off.",
        160418 },
    { "QPrintDialog", "Print", 160419 },
    { "QPrintDialog", "Print To File ...", 160420 },
    { "QPrintDialog", "Print to File (PDF)", 160421 },
    { "QPrintDialog", "Right to Left, Bottom to Top", 160422 },
    { "QPrintDialog", "Right to Left, Top to Bottom", 160423 },
    { "QPrintDialog", "The 'From' value cannot be greater than the 'To' value.", 160424 },
    { "QPrintDialog", "There are conflicts in duplex settings. Do you want to fix them?", 160425 },
    { "QPrintDialog", "Top to Bottom, Left to Right", 160426 },
    { "QPrintDialog", "Top to Bottom, Right to Left", 160427 },
    { "QPrintDialog", "Write PDF file", 160428 },
    { "QPrintSettingsOutput", "Collate", 160429 },
    { "QPrintSettingsOutput", "Color", 160430 },
    { "QPrintSettingsOutput", "Color Mode", 160431 },
    { "QPrintSettingsOutput", "Copies", 160432 },
    { "QPrintSettingsOutput", "Copies:", 160433 },
    { "QPrintSettingsOutput", "Current Page", 160434 },
    { "QPrintSettingsOutput", "Double Sided Printing", 160435 },
    { "QPrintSettingsOutput", "Grayscale", 160436 },
    { "QPrintSettingsOutput", "Long side binding", 160437 },
    { "QPrintSettingsOutput", "Off", 160438 },
    { "QPrintSettingsOutput", "Options", 160439 },
    { "QPrintSettingsOutput", "Output Settings", 160440 },
    { "QPrintSettingsOutput", "Page Set:", 160441 },
    { "QPrintSettingsOutput", "Pages", 160442 },
    { "QPrintSettingsOutput", "Pages from", 160443 },
    { "QPrintSettingsOutput", "Print all", 160444 },
    { "QPrintSettingsOutput", "Print range", 160445 },
    { "QPrintSettingsOutput", "Reverse", 160446 },
    { "QPrintSettingsOutput", "Selection", 160447 },
    { "QPrintSettingsOutput", "Short side binding", 160448 },
    { "QPrintSettingsOutput",
        "Specify pages or ranges separated by commas. Ranges are specified by two numbers "
        "separated by a hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
        160449 },
    { "QPrintSettingsOutput", "to", 160450 },
    { "QPrintWidget", "&Name:", 160451 },
    { "QPrintWidget", "Location:", 160452 },
    { "QPrintWidget", "Output &file:", 160453 },
    { "QPrintWidget", "P&roperties", 160454 },
    { "QPrintWidget", "Preview", 160455 },
    { "QPrintWidget", "Printer", 160456 },
    { "QPrintWidget", "Type:", 160457 },
    { "QPageSetupWidget", "Cicero (CC)", 160458 },
    { "QPageSetupWidget", "Custom", 160459 },
    { "QPageSetupWidget", "Didot (DD)", 160460 },
    { "QPageSetupWidget", "Height:", 160461 },
    { "QPageSetupWidget", "Inches (in)", 160462 },
    { "QPageSetupWidget", "Landscape", 160463 },
    { "QPageSetupWidget", "Margins", 160464 },
    { "QPageSetupWidget", "Millimeters (mm)", 160465 },
    { "QPageSetupWidget", "Orientation", 160466 },
    { "QPageSetupWidget", "Page Layout", 160467 },
    { "QPageSetupWidget", "Page order:", 160468 },
    { "QPageSetupWidget", "Page size:", 160469 },
    { "QPageSetupWidget", "Pages per sheet:", 160470 },
    { "QPageSetupWidget", "Paper", 160471 },
    { "QPageSetupWidget", "Paper source:", 160472 },
    { "QPageSetupWidget", "Pica (P̸)", 160473 },
    { "QPageSetupWidget", "Points (pt)", 160474 },
    { "QPageSetupWidget", "Portrait", 160475 },
    { "QPageSetupWidget", "Reverse landscape", 160476 },
    { "QPageSetupWidget", "Reverse portrait", 160477 },
    { "QPageSetupWidget", "Width:", 160478 },
    { "QPageSetupWidget", "bottom margin", 160479 },
    { "QPageSetupWidget", "in", 160480 },
    { "QPageSetupWidget", "left margin", 160481 },
    { "QPageSetupWidget", "mm", 160482 },
    { "QPageSetupWidget", "pt", 160483 },
    { "QPageSetupWidget", "right margin", 160484 },
    { "QPageSetupWidget", "top margin", 160485 },
    { "QPrintPropertiesDialog", "Advanced Option Conflicts", 160486 },
    { "QPrintPropertiesDialog", "Job Options", 160487 },
    { "QPrintPropertiesDialog", "Page Setup Conflicts", 160488 },
    { "QPrintPropertiesDialog", "Printer Properties", 160489 },
    { "QPrintPropertiesDialog",
        "There are conflicts in page setup options. Do you want to fix them?", 160490 },
    { "QPrintPropertiesDialog",
        "There are conflicts in some advanced options. Do you want to fix them?", 160491 },
    { "QPrintPropertiesWidget", "Advanced", 160492 },
    { "QPrintPropertiesWidget", "Page", 160493 },
    { "QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.", 160494 },
    { "QCupsJobWidget", "Banner Pages", 160495 },
    { "QCupsJobWidget", "Billing information:", 160496 },
    { "QCupsJobWidget", "Classified", 160497 },
    { "QCupsJobWidget", "Confidential", 160498 },
    { "QCupsJobWidget", "Day (06:00 to 17:59)", 160499 },
    { "QCupsJobWidget", "End:", 160500 },
    { "QCupsJobWidget", "Hold Indefinitely", 160501 },
    { "QCupsJobWidget", "Job", 160502 },
    { "QCupsJobWidget", "Job Control", 160503 },
    { "QCupsJobWidget", "Job priority:", 160504 },
    { "QCupsJobWidget", "Night (18:00 to 05:59)", 160505 },
    { "QCupsJobWidget", "None", 160506 },
    { "QCupsJobWidget", "Print Immediately", 160507 },
    { "QCupsJobWidget", "Scheduled printing:", 160508 },
    { "QCupsJobWidget", "Second Shift (16:00 to 23:59)", 160509 },
    { "QCupsJobWidget", "Secret", 160510 },
    { "QCupsJobWidget", "Specific Time", 160511 },
    { "QCupsJobWidget", "Standard", 160512 },
    { "QCupsJobWidget", "Start:", 160513 },
    { "QCupsJobWidget", "Third Shift (00:00 to 07:59)", 160514 },
    { "QCupsJobWidget", "Top Secret", 160515 },
    { "QCupsJobWidget", "Unclassified", 160516 },
    { "QCupsJobWidget", "Weekend (Saturday to Sunday)", 160517 },
    { "QCupsPrinterSupport", "Authentication Needed", 160518 },
    { "QCupsPrinterSupport", "Authentication needed to use %1 on %2.", 160519 },
    { "QCupsPrinterSupport", "Authentication needed to use %1.", 160520 },
    { "QCupsPrinterSupport", "Password:", 160521 },
    { "QCupsPrinterSupport", "Username:", 160522 },
    { "QPrintPreviewDialog", "Page Setup", 160523 },
    { "QPrintPreviewDialog", "Page setup", 160523 },
    { "QPageSetupWidget", "CC", 160524 },
    { "QPageSetupWidget", "DD", 160525 },
};

// Qt's texts from the language files of the current language; texts it does not have fall
// through to Qt's own translation or the English source.
class LanguageFileTranslator : public QTranslator
{
public:
    // Builds the lookup once per translator. If a context and source pair were repeated, the later
    // id would win, because QHash::insert replaces.
    LanguageFileTranslator()
    {
        for (const QtText &text : kQtTexts)
            m_ids.insert(key(text.context, text.source), text.id);
    }

    // No file is loaded into this translator, so the base implementation would report it empty; it
    // answers from the language files instead.
    bool isEmpty() const override { return false; }

    // The disambiguation and count arguments are not used: one source text in one context always
    // maps to one text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Null pointers give an empty string, which Qt reads as no translation.
        if (!context || !sourceText)
            return {};
        // value() answers 0 for a pair that is not in the table.
        const int id = m_ids.value(key(context, sourceText));
        const TResourceStr &texts = TResourceStr::instance();
        // An empty answer passes the question on: Qt asks the next installed translator, and
        // failing that shows the source text.
        if (id == 0 || !texts.hasString(id))
            return {};
        // A language file keeps one text a line: Qt's line breaks are written as "\n" there.
        return texts.GetString(id).replace(QLatin1String("\\n"), QLatin1String("\n"));
    }

private:
    // The \x01 byte separates context from source, so two different pairs cannot join into the
    // same key as long as neither part contains that byte.
    static QByteArray key(const char *context, const char *source)
    {
        return QByteArray(context) + '\x01' + source;
    }

    // Maps each context and source key to its text id, filled from kQtTexts.
    QHash<QByteArray, int> m_ids;
};

// Guarded pointers turn null once their object is deleted, for example together with the
// application. The checks below then see null rather than a dangling pointer.
struct Translators
{
    QPointer<QTranslator> qt;
    QPointer<QTranslator> own;
};

// One record for the whole program, created on first use.
Translators &installed()
{
    static Translators translators;
    return translators;
}

} // namespace

QString qtLanguageCode(int languageId)
{
    // Only these two ids have a Qt language code. Any other id gives an empty code, so no Qt
    // translator is loaded.
    switch (languageId) {
    case 1251:
        return QStringLiteral("ru");
    case 1252:
        return QStringLiteral("kk");
    default:
        return {};
    }
}

void applyInterfaceLanguage(int languageId)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is nothing to install into, and the current translators
    // stay as they are.
    if (!app)
        return;
    Translators &translators = installed();
    // The previous Qt translator is removed and deleted before the new one loads. A switch to a
    // language without a Qt file therefore leaves no earlier language's Qt texts behind. Deleting
    // through data() makes the QPointer turn null by itself.
    if (translators.qt) {
        QCoreApplication::removeTranslator(translators.qt);
        delete translators.qt.data();
    }
    // The id selects only Qt's translation file; the language files' texts come through
    // LanguageFileTranslator whatever the id.
    const QString code = qtLanguageCode(languageId);
    if (!code.isEmpty()) {
        // Parented to the application, so it is deleted along with it.
        auto *qt = new QTranslator(app);
        // Loads qtbase_ plus the code from Qt's translation directory. A failed load deletes the
        // translator and leaves translators.qt null, so Qt's texts then come from the language
        // files or the English source.
        if (qt->load(QStringLiteral("qtbase_") + code,
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt);
            translators.qt = qt;
        } else {
            delete qt;
        }
    }
    // Installed last, so asked first: the language files' texts win over Qt's own.
    if (translators.own)
        QCoreApplication::removeTranslator(translators.own);
    else
        translators.own = new LanguageFileTranslator;
    // Reparented on every call so the application owns it. Removing and re-installing it places it
    // ahead of the Qt translator that was just installed.
    translators.own->setParent(app);
    QCoreApplication::installTranslator(translators.own);
}

QString programTitle()
{
    // A fixed title, not taken from the language files, so it reads the same in every language.
    return QStringLiteral("ORVA");
}

} // namespace orva
