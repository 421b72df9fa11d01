// The user windows and Qt's own buttons in the interface language: in Kazakh no English and no
// Russian text is left on the login, password, taxpayer-data and user windows or on a
// Yes/No/Cancel box.

#include "foundation/texts/resourcestr.h"
#include "ui/models/interfacelanguage.h"
#include "ui/users/adminwindow.h"
#include "ui/users/loginwindow.h"
#include "ui/users/passportwindow.h"
#include "ui/users/passwordwindow.h"
#include "ui/users/userwindow.h"
#include "users/useradmin.h"
#include "users/userlogin.h"

#include "testregistry.h"
#include "windowhome.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Every text a window shows: title, labels, buttons, group titles, list items, column
// headings and the hints of empty fields.
QStringList textsOf(QWidget &window)
{
    // The title comes first, every collector below appends to the same list, and empty strings are
    // removed at the end.
    QStringList texts { window.windowTitle() };
    for (auto *label : window.findChildren<QLabel *>())
        texts << label->text();
    for (auto *button : window.findChildren<QAbstractButton *>())
        texts << button->text();
    for (auto *group : window.findChildren<QGroupBox *>())
        texts << group->title();
    // Every item of each combo box counts, not only the current one.
    for (auto *box : window.findChildren<QComboBox *>()) {
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    }
    // Only the hint of each line edit is taken, not its content, which is data.
    for (auto *edit : window.findChildren<QLineEdit *>())
        texts << edit->placeholderText();
    for (auto *tabs : window.findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    for (auto *table : window.findChildren<QTableWidget *>()) {
        for (int i = 0; i < table->columnCount(); ++i) {
            // Hidden columns and columns without a header item are skipped, so only headings a
            // user can see are checked.
            if (table->horizontalHeaderItem(i) && !table->isColumnHidden(i))
                texts << table->horizontalHeaderItem(i)->text();
        }
    }
    // Without this, empty labels, buttons and placeholders would be checked as texts.
    texts.removeAll(QString());
    return texts;
}

// The texts of one language file.
QSet<QString> languageTexts(const QString &path)
{
    QFile file(path);
    QSet<QString> texts;
    // A file that cannot be opened gives an empty set, and checks against an empty set find
    // nothing.
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    // Each line is split at its first tab, and the rest of the line is the text. Lines with no
    // tab, or with a tab at position 0, add nothing; for example "12\tЛогин" adds "Логин".
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            texts.insert(QString::fromUtf8(line.mid(tab + 1)));
    }
    return texts;
}

void useLanguage(int id)
{
    // Switches both the program's resource strings and Qt's own translations, so the standard
    // buttons change together with the window texts.
    TResourceStr::instance().SetLanguage(id);
    applyInterfaceLanguage(id);
}

} // namespace

class TestWindowLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Language files are read from the test home, and "buh" becomes the current user for the
        // password-change window.
        TResourceStr::instance().setFolder(m_home.home.path());
        m_home.users->setCurrentIndex(m_home.users->IndexOfLogin(QStringLiteral("buh")));
    }
    // Leaves the resource strings and Qt on 1251 once this class is done.
    void cleanupTestCase() { useLanguage(1251); }

    void standardButtons_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts"); // Yes, No, Cancel
        QTest::newRow("Russian") << 1251 << QStringList { "&Да", "&Нет", "Отмена" };
        QTest::newRow("Kazakh") << 1252 << QStringList { "&Иә", "&Жоқ", "Бас тарту" };
    }
    void standardButtons()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        useLanguage(language);
        // The box title must be the program title, and each standard button must carry the
        // translated text, accelerator included.
        QMessageBox box(QMessageBox::Question, programTitle(), QStringLiteral("?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.windowTitle(), QStringLiteral("ORVA"));
        QCOMPARE(box.button(QMessageBox::Yes)->text(), texts.at(0));
        QCOMPARE(box.button(QMessageBox::No)->text(), texts.at(1));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), texts.at(2));
        if (language == 1252)
            saveScreenshot(box, QStringLiteral("question-box_1252"));
    }

    void windowsInKazakh_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name :
            { "login", "password-change", "taxpayer-data", "user-administration", "user-window",
                "print-dialog", "page-setup" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void windowsInKazakh()
    {
        QFETCH(QString, window);
        // Russian texts that the Kazakh file does not share ("Логин" is both).
        const QSet<QString> kazakh = languageTexts(m_home.home.filePath("1252.gui"))
            + languageTexts(m_home.home.filePath("1252.fno"));
        QSet<QString> russianOnly = languageTexts(m_home.home.filePath("1251.gui"))
            + languageTexts(m_home.home.filePath("1251.fno"));
        russianOnly.subtract(kazakh);

        // Builds the named window in the given language and returns its texts. The change,
        // administration and editor objects are declared before the widget, so they outlive it.
        const auto shown = [&](int language) {
            useLanguage(language);
            TPasswordChange change(*m_home.users, *m_home.settings);
            TUserAdministration administration(*m_home.users);
            TUserEditor editor(administration, -1, QStringLiteral("admin"));
            std::unique_ptr<QWidget> widget;
            QPrinter printer(QPrinter::HighResolution);
            if (window == QLatin1String("print-dialog"))
                widget = std::make_unique<QPrintDialog>(&printer);
            else if (window == QLatin1String("page-setup"))
                widget = std::make_unique<QPageSetupDialog>(&printer);
            else if (window == QLatin1String("login"))
                widget = std::make_unique<TfmLogin>(
                    QStringList { "admin", "buh" }, QStringLiteral("buh"), QString());
            else if (window == QLatin1String("password-change"))
                widget = std::make_unique<Tf_Change_pwd>(change);
            else if (window == QLatin1String("taxpayer-data"))
                widget = std::make_unique<TfmPassport>(*m_home.users, *m_home.store);
            else if (window == QLatin1String("user-administration"))
                widget = std::make_unique<TfUsers>(*m_home.users, QStringLiteral("admin"));
            else
                widget = std::make_unique<TfUser>(editor);
            widget->show();
            if (language == 1252)
                saveScreenshot(*widget, window + QStringLiteral("_1252"));
            return textsOf(*widget);
        };
        // A non-empty Russian list shows the window was built and read, so an empty Kazakh list
        // cannot pass by accident.
        QVERIFY(!shown(1251).isEmpty());
        // Two or more Latin letters in a row count as English, while single letters are allowed.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
        const QStringList logins { QStringLiteral("admin"), QStringLiteral("buh") };
        const QStringList kazakhTexts = shown(1252);
        // Paper sizes keep their standard names ("A4", "Letter") in every language.
        QStringList paperNames;
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
            paperNames << QPageSize::name(QPageSize::PageSizeId(id));
        for (const QString &text : kazakhTexts) {
            // Logins and standard paper names are data, and they may stay in Latin letters.
            if (logins.contains(text) || paperNames.contains(text))
                continue; // data, not interface text
            // "PDF" names the file format in every language.
            QVERIFY2(!latin.match(QString(text).remove(QStringLiteral("PDF"))).hasMatch(),
                qPrintable(window + ": " + text));
            // A text found only in the Russian files is Russian left untranslated. Each message
            // names the window and the text.
            QVERIFY2(!russianOnly.contains(text), qPrintable(window + ": " + text));
        }
    }

private:
    // One home serves the whole class. It is created with the test object and prepared in
    // initTestCase.
    WindowHome m_home;
};

ORVA_REGISTER_TEST(TestWindowLanguage)
#include "tst_windowlanguage.moc"
