/*
 * Puts the interface language into Qt's own texts. applyInterfaceLanguage swaps in Qt's qtbase
 * translation for the language's code and keeps one LanguageFileTranslator installed above it,
 * which answers the Qt dialog and button texts listed in kQtTexts from the program's language
 * files. Both translators are remembered in one static pair, so each call first removes what the
 * previous call installed.
 */
#include "ui/interfacelanguage.h"

#include "foundation/texts/resourcestr.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace orva {

namespace {

// Qt's source texts (by translation context) and the ids of their texts in the language files.
struct QtText
{
    const char *context;
    const char *source;
    int id;
};

// Each entry matches its context and source text exactly, so a source with another accelerator or
// spelling is not translated. "Computer" and "My Computer" share one id and so show the same text.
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
};

// Qt's texts from the language files of the current language; texts it does not have fall
// through to Qt's own translation or the English source.
class LanguageFileTranslator : public QTranslator
{
public:
    LanguageFileTranslator()
    {
        for (const QtText &text : kQtTexts)
            m_ids.insert(key(text.context, text.source), text.id);
    }

    // It loads no file, so it reports itself as holding texts rather than the empty state a bare
    // QTranslator has.
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!context || !sourceText)
            return {};
        // A pair missing from the table gives 0 from QHash::value. Both 0 and an id the language
        // files lack answer an empty string, which lets Qt go on to the next translator.
        const int id = m_ids.value(key(context, sourceText));
        const TResourceStr &texts = TResourceStr::instance();
        if (id == 0 || !texts.hasString(id))
            return {};
        return texts.GetString(id);
    }

private:
    static QByteArray key(const char *context, const char *source)
    {
        // The separator keeps apart pairs that plain joining would merge: ("ab", "c") gives
        // "ab\x01c" and ("a", "bc") gives "a\x01bc".
        return QByteArray(context) + '\x01' + source;
    }

    QHash<QByteArray, int> m_ids;
};

struct Translators
{
    // QPointer turns null if a translator is destroyed elsewhere, for example with the
    // application, so a later call neither removes nor deletes a dangling one.
    QPointer<QTranslator> qt;
    QPointer<QTranslator> own;
};

Translators &installed()
{
    static Translators translators;
    return translators;
}

} // namespace

QString qtLanguageCode(int languageId)
{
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
    if (!app)
        return;
    Translators &translators = installed();
    // The previous Qt translator is taken out and destroyed on every call, so switching to an id
    // with no code leaves only the language-file translator.
    if (translators.qt) {
        QCoreApplication::removeTranslator(translators.qt);
        delete translators.qt.data();
    }
    const QString code = qtLanguageCode(languageId);
    if (!code.isEmpty()) {
        auto *qt = new QTranslator(app);
        // A missing qtbase file is not an error: the translator is dropped, and Qt's English texts
        // stay beneath the language files.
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
    // Parenting it to the application ties the translator's lifetime to it. It is created once and
    // removed and reinstalled on later calls.
    translators.own->setParent(app);
    QCoreApplication::installTranslator(translators.own);
}

QString programTitle()
{
    return QStringLiteral("ORVA");
}

} // namespace orva
