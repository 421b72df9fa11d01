#pragma once
// The help window: pages of the home's Help folder (the user guide, help topics of the forms)
// in one reused browser window with back, forward and contents; nothing outside that folder.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QAction;
class QTextBrowser;

namespace orva {

// The contents page of the user guide in a language: "ru/index.html" for 1251,
// "kz/index.html" for 1252 (and for any other id the first).
QString UserGuideTopic(int languageId);

// The running program's help folder ("Help" in the home folder); empty before the repository
// object exists.
QString HelpFolder();

// The local file a topic names inside `helpFolder`: a relative path of safe parts ("ru/save.html",
// "ru/save.html#folder"), an existing regular file whose real location is inside the folder.
// No scheme, no absolute path, no "..". Answers nothing otherwise.
std::optional<QUrl> helpTopicUrl(const QString &helpFolder, const QString &topic);

class HelpBrowser;

class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows `topic` of `helpFolder` and raises the window. False, with the window unchanged
    // and `error` naming the file, when the topic is refused or missing.
    bool showTopic(const QString &helpFolder, const QString &topic, QString *error = nullptr);

    // The page shown, relative to the help folder, with its anchor ("ru/save.html#folder").
    QString currentTopic() const;
    QTextBrowser *browser() const;
    QAction *backAction() const { return m_back; }
    QAction *forwardAction() const { return m_forward; }
    QAction *homeAction() const { return m_home; }

    // Button texts and title in the current interface language.
    void retranslate();

private:
    void goHome();
    void updateTitle();

    HelpBrowser *m_browser;
    QAction *m_back;
    QAction *m_forward;
    QAction *m_home;
    QString m_homeTopic;
    QString m_helpFolder;
};

// The one help window, created on first use as a window of `parent`'s top-level window.
HelpWindow *SharedHelpWindow(QWidget *parent);

// Opens `topic` (relative to the help folder, see helpTopicUrl) in the shared help window. A
// topic that is refused or missing shows "Не найден файл помощи: " + path in an error box and
// answers false.
bool ShowHelp(QWidget *parent, const QString &topic);
// The same for the help folder given.
bool ShowHelpIn(QWidget *parent, const QString &helpFolder, const QString &topic);

} // namespace orva
