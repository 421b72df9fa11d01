#include "browserfixture.h"

#include "document/documentwriter.h"
#include "document/saxdocumentreader.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"

#include <QApplication>
#include <QTest>

namespace orva::test {

RecordingHost::RecordingHost(const QString &homeFolder, const QString &repositoryFolder)
    : savePath(homeFolder + QStringLiteral("/saved.ovz"))
    , ini(repositoryFolder, homeFolder)
{
    user.login = QStringLiteral("tester");
    user.setRight(QString::fromLatin1(kRightEnterForms), QString(), true);
}

QString RecordingHost::SaveDocumentAs(TDocumentData &document)
{
    // Counted before saveAnswer is applied, so Save As calls that are cancelled or fail count too.
    ++saveAsCount;
    calls.append(QStringLiteral("SaveDocumentAs"));
    switch (saveAnswer) {
    case SaveAnswer::Cancel:
        return {};
    case SaveAnswer::Fail:
        // The message ends with savePath, which tests look for in the error box.
        throw FileError(QStringLiteral("Нет места на диске: ") + savePath);
    case SaveAnswer::Write:
        break;
    }
    // Writes to the one fixed savePath; tests use the existence of that file as proof that
    // something was saved.
    TDocumentWriter(document, IdRenewal::OnChange).SaveToFile(savePath);
    return savePath;
}

QString RecordingHost::chooseDocumentFile(const QString &title)
{
    calls.append(QStringLiteral("choose:") + title);
    return chosenFile;
}

void RecordingHost::AddWindow(const QString &caption, QWidget *)
{
    windows.append(caption);
}

void RecordingHost::RemoveWindow(QWidget *)
{
    calls.append(QStringLiteral("RemoveWindow"));
    // Drops the first caption whatever the widget, which is enough while one window is open.
    if (!windows.isEmpty())
        windows.removeFirst();
}

BrowserScreen::BrowserScreen(const QString &type, const QString &version, int language)
    : language(language)
{
    TResourceStr::instance().setFolder(home.path());
    TResourceStr::instance().SetLanguage(language);
    store = std::make_unique<TStore>(home.path());
    host = std::make_unique<RecordingHost>(home.path(), store->RootPath());
    show(std::make_unique<TDocumentData>(*store, type, version));
}

BrowserScreen::~BrowserScreen()
{
    browser.reset();
}

void BrowserScreen::reopen(const QString &file)
{
    // The old window is destroyed without any close question. The list is then emptied, so the new
    // window's AddWindow leaves a single entry.
    browser.reset();
    host->windows.clear();
    show(ReadDocumentFile(*store, file));
    browser->setFilePath(file);
}

void BrowserScreen::show(std::unique_ptr<TDocumentData> document)
{
    browser = std::make_unique<TfmBrowser>(*host, std::move(document), language, nullptr, &prompts);
    browser->resize(1200, 800);
    browser->show();
    // Tests type into the window and click it, so it must be active; a failure to activate is only
    // warned about.
    QApplication::setActiveWindow(browser.get());
    if (!QTest::qWaitForWindowActive(browser.get()))
        qWarning("the document window did not become active");
}

} // namespace orva::test
