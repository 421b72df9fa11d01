#pragma once
// A fresh home with its user list loaded and merged as at start-up, for the window tests; and
// the pictures of the windows, written to $ORVA_SCREENSHOT_DIR when it is set.

#include "foundation/settings/ini.h"
#include "repository/store.h"
#include "ui/prompts/windowprompts.h"
#include "users/manageruser.h"

#include "temphome.h"

#include <QDir>
#include <QWidget>

#include <memory>

namespace orva::test {

struct WindowHome
{
    WindowHome()
    {
        store = std::make_unique<TStore>(home.path());
        settings = std::make_unique<TINI>(store->RootPath(), home.path());
        users = std::make_unique<TManagerUser>(TManagerUser::forStore(*store));
        users->setProfilePath(home.filePath("profile.xml"));
        users->Load();
        users->MergeAndMarkAvailable();
    }

    TempHome home;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TINI> settings;
    std::unique_ptr<TManagerUser> users;
};

// Records what would have been shown and answers from a script.
struct ScriptedPrompts
{
    QStringList shown;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QString folder;
    QString file;

    WindowPrompts prompts()
    {
        WindowPrompts p;
        p.inform = [this](QWidget *, const QString &text, const QString &) { shown << text; };
        p.ask = [this](
                    QWidget *, const QString &text, const QString &, QMessageBox::StandardButtons) {
            shown << text;
            return answer;
        };
        p.chooseFolder = [this](QWidget *, const QString &) { return folder; };
        p.openFile
            = [this](QWidget *, const QString &, const QString &, const QString &) { return file; };
        return p;
    }
};

inline void saveScreenshot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("ORVA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace orva::test
