#pragma once
// A fresh demo home with what start-up hands the main window (settings, texts, repository,
// log), a login answered from a script, and message boxes and dialogs that record what they
// would have shown.

#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "repository/integritycheck.h"
#include "repository/store.h"
#include "startup/startup.h"
#include "ui/mainwindow/mainwindow.h"
#include "users/manageruser.h"

#include "recordingbrowserprompts.h"
#include "temphome.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QUrl>
#include <QTest>

#include <memory>

namespace orva::test {

// Logs in with the login and password given; every other question of the user steps fails.
class ScriptedLogin : public UserStartupUi
{
public:
    ScriptedLogin(QString profile, QString login, QString password)
        : m_profile(std::move(profile))
        , m_login(std::move(login))
        , m_password(std::move(password))
    {
    }
    QString askProfilePath() override { return m_profile; }
    std::optional<Credentials> askLogin(
        const QStringList &, const QString &, const QString &error) override
    {
        if (!error.isEmpty())
            return std::nullopt; // a wrong password in a script is not retried
        return Credentials { m_login, m_password };
    }
    void showError(const QString &text) override { qWarning("login error: %s", qPrintable(text)); }
    void showWarning(const QString &, const QString &) override { }
    bool runRequisitesWizard(TUserInfo &) override { return false; }

private:
    QString m_profile;
    QString m_login;
    QString m_password;
};

// What the window showed, in order, and the answers it gets.
struct Shown
{
    QString kind; // "error", "warning", "inform", "ask", "choose", "preview"
    QString text;
};

struct ScriptedMainPrompts
{
    QList<Shown> shown;
    QList<QMessageBox::StandardButton> answers; // taken in order; Yes when none is left
    DropOperation dropOperation = DropOperation::None;
    // Runs when a question is asked, before it is answered (a disk changed, say).
    std::function<void(const QString &text)> beforeAnswer;
    // The file dialogs' answers in order; `openFile` when none is left.
    QStringList openFileQueue;
    QString openFile;
    QStringList openFiles;
    QString saveFile;
    std::function<int(QDialog &)> dialog = [](QDialog &d) {
        d.reject();
        return int(QDialog::Rejected);
    };

    QStringList texts(const QString &kind) const
    {
        QStringList result;
        for (const Shown &s : shown) {
            if (s.kind == kind)
                result << s.text;
        }
        return result;
    }

    MainPrompts prompts()
    {
        MainPrompts p;
        auto record = [this](const char *kind) {
            return [this, kind](QWidget *, const QString &text, const QString &) {
                shown.append({ QString::fromLatin1(kind), text });
            };
        };
        p.error = record("error");
        p.warning = record("warning");
        p.inform = record("inform");
        p.ask = [this](
                    QWidget *, const QString &text, const QString &, QMessageBox::StandardButtons) {
            shown.append({ QStringLiteral("ask"), text });
            if (beforeAnswer)
                beforeAnswer(text);
            return answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst();
        };
        p.openFile = [this](QWidget *, const QString &, const QString &, const QString &) {
            return openFileQueue.isEmpty() ? openFile : openFileQueue.takeFirst();
        };
        p.openFiles = [this](QWidget *, const QString &, const QString &, const QString &) {
            return openFiles;
        };
        p.saveFile = [this](QWidget *, const QString &, const QString &, const QString &) {
            return saveFile;
        };
        p.chooseFolder = [](QWidget *, const QString &) { return QString(); };
        p.chooseDropOperation = [this](QWidget *, const QString &file) {
            shown.append({ QStringLiteral("choose"), file });
            return dropOperation;
        };
        p.runDialog = [this](QDialog &d) { return dialog(d); };
        p.preview = [this](QWidget *, const Report &, const QString &caption) {
            shown.append({ QStringLiteral("preview"), caption });
        };
        return p;
    }
};

class MainFixture
{
public:
    MainFixture()
    {
        QVERIFY(home.isValid());
        StartLogging(home.path());
        TResourceStr::instance().setFolder(home.path());
        resetContext();
    }
    ~MainFixture()
    {
        window.reset();
        context.reset();
        settings.reset();
        store = nullptr;
        TStore::destroyInstance();
        StopLogging();
    }

    // Settings and repository as a new start of the program makes them.
    void resetContext()
    {
        window.reset();
        context.reset();
        settings.reset();
        // The process-wide repository, as start-up makes it (the help window finds its folder
        // through it).
        store = &TStore::createInstance(home.path());
        settings = std::make_unique<TINI>(store->RootPath(), home.path());
        context.reset(new StartupContext {
            home.path(), QString(), *settings, TResourceStr::instance(), *store, nullptr });
    }

    // A new main window over the home, created with the login given; answers its ready flag.
    bool start(const QString &login = QStringLiteral("buh"),
        const QString &password = QStringLiteral("buh123"))
    {
        window.reset();
        MainWindowServices services;
        services.prompts = prompts.prompts();
        services.documentPrompts = &browserPrompts;
        services.deliveryDriver = deliveryDriver;
        services.driveProbe = driveProbe;
        // Never the desktop's browser: the addresses are recorded.
        services.openUrl = [this](const QUrl &url) {
            openedUrls.append(url);
            return true;
        };
        const QString profile = home.filePath(QStringLiteral("profile.xml"));
        services.userStartupUi = [=](TManagerUser &, TStore &, QWidget *) {
            return std::make_unique<ScriptedLogin>(profile, login, password);
        };
        window = std::make_unique<TfmMain>(*context, std::move(services));
        return window->FormCreate();
    }

    // Gives `login` exactly the rights in `rights` ("I", "S", "E" letters) in the profile.
    void setRights(const QString &login, const QString &rights)
    {
        TManagerUser users = TManagerUser::forStore(*store);
        users.Load();
        const int index = users.IndexOfLogin(login);
        QVERIFY(index >= 0);
        for (const char *type : { kRightEnterForms, kRightDeleteArchive, kRightSend }) {
            const QString letter = QString::fromLatin1(type);
            users.at(index).setRight(letter, letter, rights.contains(letter));
        }
        users.Save();
    }

    // A new document of the demo repository written to `name` in the home; answers its path.
    QString writeDocument(const QString &name, const QString &type = QStringLiteral("d110.00"),
        const QString &version = QStringLiteral("19"))
    {
        const QString path = home.filePath(name);
        TDocumentData document(*store, type, version);
        TDocumentWriter(document, IdRenewal::OnChange).SaveToFile(path, true);
        return path;
    }

    QString logText() const
    {
        return QString::fromUtf8(
            readFile(QDir(logFolder()).filePath(QString::fromLatin1(kDefaultLogName))));
    }

    TempHome home;
    TStore *store = nullptr;
    std::unique_ptr<TINI> settings;
    std::unique_ptr<StartupContext> context;
    ScriptedMainPrompts prompts;
    RecordingBrowserPrompts browserPrompts;
    // The delivery driver of the next start; empty: the drivers of the build.
    TDispManager::DriverFactory deliveryDriver;
    // The drive kind of the next start; empty: the system's.
    DriveProbe driveProbe;
    // The web addresses the window opened.
    QList<QUrl> openedUrls;
    std::unique_ptr<TfmMain> window;
};

} // namespace orva::test
