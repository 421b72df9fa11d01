/*
 * Shows help pages from a help folder in one shared window. helpTopicUrl turns a relative topic
 * such as "ru/index.html#part" into a local file URL. It refuses empty or absolute topics,
 * schemes, unsafe path parts, files that are not pages, and files outside the folder. HelpBrowser
 * applies the same folder limit to every link it follows and every resource it loads. showTopic
 * sets that folder as the browser's root, picks a contents page and opens the URL. ShowHelp and
 * ShowHelpIn show an error box when a topic cannot be opened.
 */
#include "helpwindow.h"

#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "repository/storeerror.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace orva {

namespace {

// Language-file ids of the window caption and the three toolbar texts.
constexpr StringId kHelpCaption = 329;
constexpr StringId kBack = 160102;
constexpr StringId kForward = 160103;
constexpr StringId kContents = 160104;

// The QPointer turns null when the window is deleted, so the next SharedHelpWindow call creates a
// new one.
QPointer<HelpWindow> g_sharedWindow;

// Follows links to the real location, and gives an empty string for a folder that does not exist,
// which makes isInside refuse every file.
QString canonicalFolder(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

// True when `file` exists as a regular file whose real location is inside `root` (a canonical
// folder), so a link in the help folder cannot lead out of it.
bool isInside(const QString &root, const QString &file)
{
    const QFileInfo info(file);
    if (root.isEmpty() || !info.isFile())
        return false;
    // The trailing '/' stops a root "/opt/Help" from accepting "/opt/Helpers/a.html".
    return info.canonicalFilePath().startsWith(root + QLatin1Char('/'));
}

// The suffix test ignores case, so "Page.HTM" counts as a page; images and style sheets do not.
bool isPage(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

} // namespace

// A text browser that goes only to pages, and loads only style sheets and images, of its
// help folder; every other link is refused and logged.
class HelpBrowser : public QTextBrowser
{
public:
    explicit HelpBrowser(QWidget *parent)
        : QTextBrowser(parent)
    {
        // External links are never opened; with setOpenLinks on, clicked links reach doSetSource
        // and its checks.
        setOpenExternalLinks(false);
        setOpenLinks(true);
        document()->setDocumentMargin(12);
    }

    void setRoot(const QString &root) { m_root = root; }
    QString root() const { return m_root; }

    QVariant loadResource(int type, const QUrl &name) override
    {
        QUrl url = name;
        // While a page loads, source() still names the previous page, so relative resources
        // resolve against m_loading. "img/a.png" on "ru/x.html" gives "ru/img/a.png".
        if (url.isRelative())
            url = (m_loading.isValid() ? m_loading : source()).resolved(name);
        // A resource that is not a local file inside the root is logged and loads as an empty
        // QVariant, so the page shows without it.
        if (!url.isLocalFile() || !isInside(m_root, url.toLocalFile())) {
            refuse(name);
            return {};
        }
        return QTextBrowser::loadResource(type, url);
    }

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override
    {
        // A relative link resolves against the page now shown, and it must lead to a page inside
        // the root.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (!url.isLocalFile() || !isInside(m_root, url.toLocalFile())
            || !isPage(url.toLocalFile())) {
            refuse(name);
            return;
        }
        // m_loading is set only during the base call, so the resources of the new page resolve
        // from it; it is cleared afterwards.
        m_loading = url;
        QTextBrowser::doSetSource(url, type);
        m_loading = QUrl();
    }

private:
    static void refuse(const QUrl &url)
    {
        AddLogMessage(QStringLiteral("[Help] Ссылка вне папки справки отклонена: ")
                + url.toString(QUrl::None),
            {}, LogError);
    }

    QString m_root;
    QUrl m_loading;
};

QString UserGuideTopic(int languageId)
{
    return languageId == 1252 ? QStringLiteral("kz/index.html") : QStringLiteral("ru/index.html");
}

QString HelpFolder()
{
    // An unreadable store gives an empty folder, which helpTopicUrl then refuses for every topic.
    try {
        return resolveCaseInsensitive(TStore::instance().ProgramPath(), QStringLiteral("Help"));
    } catch (const TStoreError &) {
        return {};
    }
}

std::optional<QUrl> helpTopicUrl(const QString &helpFolder, const QString &topic)
{
    // Refuses topics that begin with a scheme such as "http:" or "file:"; a drive letter such as
    // "C:" matches too.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const QString trimmed = topic.trimmed();
    if (helpFolder.isEmpty() || trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/'))
        || trimmed.startsWith(QLatin1Char('\\')) || scheme.match(trimmed).hasMatch())
        return std::nullopt;
    const qsizetype hash = trimmed.indexOf(QLatin1Char('#'));
    // "ru/a.html#part" gives the file "ru/a.html" and the fragment "part"; the fragment is put
    // back on the URL at the end.
    const QString file = hash < 0 ? trimmed : trimmed.left(hash);
    // Both kinds of slash split the path, so "ru\a.html" and "ru/a.html" give the same parts.
    const QStringList parts = file.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString &part : parts) {
        if (!isSafePathPart(part))
            return std::nullopt;
    }
    QString path;
    try {
        path = safeChildPath(helpFolder, parts, QStringLiteral("help topic"));
    } catch (const UnsafePathError &) {
        return std::nullopt;
    }
    // The canonical check comes after safeChildPath, so a link inside the folder that points
    // outside it is refused, as is a path that is not an existing file.
    if (!isPage(path) || !isInside(canonicalFolder(helpFolder), path))
        return std::nullopt;
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (hash >= 0)
        url.setFragment(trimmed.mid(hash + 1));
    return url;
}

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new HelpBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    m_browser->setObjectName(QStringLiteral("helpBrowser"));

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("helpToolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
    m_back->setObjectName(QStringLiteral("helpBack"));
    m_back->setShortcut(QKeySequence::Back);
    m_back->setEnabled(false);
    m_forward = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString());
    m_forward->setObjectName(QStringLiteral("helpForward"));
    m_forward->setShortcut(QKeySequence::Forward);
    m_forward->setEnabled(false);
    m_home = toolBar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QString());
    m_home->setObjectName(QStringLiteral("helpHome"));
    m_home->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    for (QAction *action : { m_back, m_forward, m_home })
        action->setShortcutContext(Qt::WindowShortcut);

    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_home, &QAction::triggered, this, &HelpWindow::goHome);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_browser);
    setFocusProxy(m_browser);
    resize(820, 640);
    retranslate();
}

bool HelpWindow::showTopic(const QString &helpFolder, const QString &topic, QString *error)
{
    const std::optional<QUrl> url = helpTopicUrl(helpFolder, topic);
    if (!url) {
        // `error` receives the folder path joined with the trimmed topic, for the caller's
        // message; the failure is also logged.
        if (error)
            *error = QDir(helpFolder).filePath(topic.trimmed());
        AddLogMessage(QStringLiteral("[Help] Не найден файл помощи: ") + helpFolder
                + QLatin1Char('/') + topic,
            {}, LogError);
        return false;
    }
    const QString root = canonicalFolder(helpFolder);
    // Changing to another root clears the history, so Back cannot return to pages the browser
    // would now refuse.
    if (root != m_browser->root()) {
        m_browser->setRoot(root);
        m_browser->clearHistory();
    }
    // Contents is the index page beside the topic when there is one, else the topic itself.
    const QString index
        = QFileInfo(url->toLocalFile()).dir().filePath(QStringLiteral("index.html"));
    m_homeTopic = QFileInfo::exists(index) ? QDir(helpFolder).relativeFilePath(index) : topic;
    m_helpFolder = helpFolder;
    // Refreshes the texts and title before loading; sourceChanged updates the title again once the
    // new page is in.
    retranslate();
    m_browser->setSource(*url);
    show();
    raise();
    activateWindow();
    m_browser->setFocus();
    return true;
}

QString HelpWindow::currentTopic() const
{
    // A source that is not a local file, as before any page is loaded, gives an empty topic.
    const QUrl source = m_browser->source();
    if (!source.isLocalFile())
        return {};
    // The topic is relative to the canonical root, with any fragment kept after '#', for example
    // "ru/a.html#part".
    QString topic = QDir(m_browser->root())
                        .relativeFilePath(QFileInfo(source.toLocalFile()).canonicalFilePath());
    if (source.hasFragment())
        topic += QLatin1Char('#') + source.fragment();
    return topic;
}

QTextBrowser *HelpWindow::browser() const
{
    return m_browser;
}

void HelpWindow::retranslate()
{
    m_back->setText(GetStringOr(kBack, QStringLiteral("Назад")));
    m_forward->setText(GetStringOr(kForward, QStringLiteral("Вперед")));
    m_home->setText(GetStringOr(kContents, QStringLiteral("Содержание")));
    // Each tooltip is the action's text followed by its shortcut in the platform's notation, for
    // example "Содержание (Alt+Home)".
    for (QAction *action : { m_back, m_forward, m_home })
        action->setToolTip(action->text() + QStringLiteral(" (")
            + action->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    updateTitle();
}

void HelpWindow::goHome()
{
    // Does nothing before the first topic has been shown.
    if (!m_homeTopic.isEmpty())
        showTopic(m_helpFolder, m_homeTopic);
}

void HelpWindow::updateTitle()
{
    const QString caption = GetStringOr(kHelpCaption, QStringLiteral("Помощь"));
    const QString title = m_browser->documentTitle();
    // With no page title the window is just the caption; otherwise it reads "Помощь — page title".
    setWindowTitle(title.isEmpty() ? caption : caption + QStringLiteral(" — ") + title);
}

HelpWindow *SharedHelpWindow(QWidget *parent)
{
    // The window is parented to the caller's top-level window the first time only; later calls
    // reuse it, whatever parent they pass.
    if (!g_sharedWindow)
        g_sharedWindow = new HelpWindow(parent ? parent->window() : nullptr);
    return g_sharedWindow;
}

bool ShowHelp(QWidget *parent, const QString &topic)
{
    return ShowHelpIn(parent, HelpFolder(), topic);
}

bool ShowHelpIn(QWidget *parent, const QString &helpFolder, const QString &topic)
{
    QString missing;
    // The window is created even when the topic is then refused, and it stays hidden in that case.
    if (SharedHelpWindow(parent)->showTopic(helpFolder, topic, &missing))
        return true;
    QMessageBox::critical(
        parent, QStringLiteral("Ошибка!"), QStringLiteral("Не найден файл помощи: ") + missing);
    return false;
}

} // namespace orva
