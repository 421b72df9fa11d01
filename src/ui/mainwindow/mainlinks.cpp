// The main window's web links and help items: the "Web-ссылки" menu with its update item, the
// release notes, the tax code by year and the authority's web site.

#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/texts/resourcestr.h"
#include "repository/weblinks.h"
#include "startup/startup.h"
#include "ui/help/helpwindow.h"
#include "ui/mainwindow/helpitems.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/syncdialogs.h"
#include "ui/waitwindow.h"
#include "webupdate/weblinksupdate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>

namespace orva {

namespace {

constexpr StringId kMessageCaption = 757;
constexpr StringId kErrorCaption = 758;
constexpr StringId kWebLinksUnreadable = 150902;
constexpr StringId kReleaseNotesMissing = 150925;
constexpr StringId kLinkRefused = 150940;
constexpr StringId kLinkNotOpened = 150941;
// The size cap passed to readFileWithCap, 4 × 1024 × 1024 = 4 194 304 bytes.
constexpr qint64 kMaxReleaseNotesBytes = 4 * 1024 * 1024;

QString messageCaption()
{
    return GetStringOr(kMessageCaption, QStringLiteral("Сообщение"));
}

QString errorCaption()
{
    return GetStringOr(kErrorCaption, QStringLiteral("Ошибка"));
}

} // namespace

// An unreadable file empties the menu and is logged. The user sees the error only when
// reportFailure is set.
void TfmMain::fillWebLinkMenu(bool reportFailure)
{
    QList<TMenuItemsInfo> items;
    try {
        items = readWebLinks(webLinksPath(m_context.programFolder));
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmMain.WebLinks] ") + error.message(), {}, LogError);
        fillWebLinkItems({});
        if (reportFailure)
            m_services.prompts.error(this,
                GetStringOr(kWebLinksUnreadable, QStringLiteral("Ошибка загрузки меню веб-ссылок."))
                    + QLatin1Char('\n') + error.message(),
                messageCaption());
        return;
    }
    fillWebLinkItems(items);
}

void TfmMain::fillWebLinkItems(const QList<TMenuItemsInfo> &items)
{
    QMenu *menu = webLinkMenu();
    // The update item rebuilds the menu from its own click: the old items go once it returns.
    for (QAction *old : menu->actions()) {
        menu->removeAction(old);
        old->deleteLater();
    }
    for (int i = 0; i < items.size(); ++i) {
        const TMenuItemsInfo &item = items.at(i);
        QAction *action = menu->addAction(item.name);
        // Object names carry the item's position; for example, the third item is "weblink:2".
        action->setObjectName(QStringLiteral("weblink:%1").arg(i));
        action->setToolTip(item.url);
        action->setStatusTip(item.url);
        // The item is captured by value, so each action keeps its own name, address and update
        // flag after the list is gone.
        connect(action, &QAction::triggered, this, [this, item] { webLinkCommand(item); });
    }
}

void TfmMain::webLinkCommand(const TMenuItemsInfo &item)
{
    // An item marked updateList downloads a new list from its address instead of opening that
    // address.
    if (item.updateList)
        updateWebLinksCommand(item.url);
    else
        openLink(item.url);
}

bool TfmMain::openLink(const QString &url)
{
    // A refused address is logged and reported with the refusal text, and nothing is opened.
    if (!isOpenableLink(url)) {
        AddLogMessage(QStringLiteral("[TfmMain.WebLink] Адрес отклонён: ") + url, {}, LogError);
        m_services.prompts.error(this,
            formatText(GetStringOr(kLinkRefused,
                           QStringLiteral("Адрес \"%s\" не может быть открыт: допускаются только адреса http и https.")),
                { url }),
            errorCaption());
        return false;
    }
    // StrictMode leaves a malformed address invalid rather than correcting it.
    const QUrl target(url, QUrl::StrictMode);
    // An injected openUrl service, when set, replaces the desktop handler. Either way, a false
    // answer is logged and shown to the user.
    const bool opened = m_services.openUrl ? m_services.openUrl(target) : QDesktopServices::openUrl(target);
    if (!opened) {
        AddLogMessage(QStringLiteral("[TfmMain.WebLink] Адрес не открыт: ") + url, {}, LogError);
        m_services.prompts.error(this,
            formatText(GetStringOr(kLinkNotOpened, QStringLiteral("Не удалось открыть адрес %s")), { url }), errorCaption());
    }
    return opened;
}

void TfmMain::updateWebLinksCommand(const QString &url)
{
    WebLinksUpdateUi ui;
    ui.askProxyCredentials = [this](const QString &proxy) -> std::optional<ProxyCredentials> {
        TfmProxyLogin dialog(proxy, this);
        if (m_services.prompts.runDialog(dialog) != QDialog::Accepted)
            return std::nullopt;
        return ProxyCredentials { dialog.userEdit()->text(), dialog.passwordEdit()->text() };
    };
    ui.proxySettingsUnreadable = [this](const QString &text) { m_services.prompts.warning(this, text, errorCaption()); };
    // wait lives on this stack frame and is captured by reference. The WebLinksUpdate object is a
    // temporary that ends with its statement, so the reference is not used after this function
    // returns.
    TfrmWait *wait = nullptr;
    ui.showWait = [&wait](const QString &text) {
        wait = ShowWait(text);
        // The cursor is overridden after the window shows and restored before it hides, so each
        // override pairs with one restore.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    ui.hideWait = [&wait] {
        QApplication::restoreOverrideCursor();
        HideWait(wait);
        wait = nullptr;
    };
    const WebLinksUpdateOutcome outcome = WebLinksUpdate(m_context.programFolder, std::move(ui)).run(url);
    // Only Updated changes the menu. NotFound is an information box with the error caption, Failed
    // and Refused are error boxes, and Cancelled shows nothing.
    switch (outcome.status) {
    case WebLinksUpdateOutcome::Updated:
        fillWebLinkItems(outcome.items);
        m_services.prompts.inform(this, outcome.message, messageCaption());
        break;
    case WebLinksUpdateOutcome::NotFound:
        m_services.prompts.inform(this, outcome.message, errorCaption());
        break;
    case WebLinksUpdateOutcome::Failed:
    case WebLinksUpdateOutcome::Refused:
        m_services.prompts.error(this, outcome.message, errorCaption());
        break;
    case WebLinksUpdateOutcome::Cancelled:
        break;
    }
}

void TfmMain::releaseNotesCommand()
{
    const QString path = releaseNotesPath(m_context.programFolder);
    QString notes;
    try {
        // The file is read whole up to the cap and decoded as UTF-8. Any OrvaError from reading
        // becomes one fixed message, with the error's own text only in the log.
        notes = QString::fromUtf8(readFileWithCap(path, kMaxReleaseNotesBytes));
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmMain.ReleaseNotes] ") + error.message(), {}, LogError);
        m_services.prompts.inform(this,
            GetStringOr(kReleaseNotesMissing, QStringLiteral("Не удалось открыть файл ReliaseNotes.txt.")),
            messageCaption());
        return;
    }
    TfmReleaseNotes dialog(notes, this);
    m_services.prompts.runDialog(dialog);
}

void TfmMain::fillTaxCodeMenu()
{
    QMenu *menu = taxCodeMenu();
    // The menu is cleared first so that repeated fills do not duplicate the years. Each item
    // carries its year as data and in its object name, for example "codex:2007".
    menu->clear();
    for (const int year : kTaxCodeYears) {
        QAction *item = menu->addAction(QString::number(year));
        item->setObjectName(QStringLiteral("codex:%1").arg(year));
        item->setData(year);
        connect(item, &QAction::triggered, this, [this, year] { taxCodeCommand(year); });
    }
}

void TfmMain::taxCodeCommand(int year)
{
    const QString file = taxCodeHelpFile(year, languageId());
    // An interface language other than 1251 or 1252 has no tax code page, so the item does
    // nothing.
    if (file.isEmpty())
        return;
    const QString folder = resolveCaseInsensitive(m_context.programFolder, QStringLiteral("Help"));
    // The topic is checked here before ShowHelpIn, so a refused or missing page gives this error
    // box with the full native path and the caption "Ошибка!".
    if (!helpTopicUrl(folder, file)) {
        const QString path = QDir::toNativeSeparators(QDir(folder).filePath(file));
        AddLogMessage(QStringLiteral("[TfmMain.TaxCode] Не найден файл помощи: ") + path, {}, LogError);
        m_services.prompts.error(this, QStringLiteral("Не найден файл помощи: ") + path, QStringLiteral("Ошибка!"));
        return;
    }
    ShowHelpIn(this, folder, file);
}

void TfmMain::updateWebSiteItem()
{
    QAction *item = command("mmiWebSite");
    const QString site = authorityWebSite(m_context.programFolder);
    // The item is hidden when registry.ini names no site. Otherwise the site's address is both its
    // text and its tooltip.
    item->setVisible(!site.isEmpty());
    if (!site.isEmpty()) {
        item->setText(site);
        item->setToolTip(site);
    }
}

void TfmMain::webSiteCommand()
{
    // The site is read again at click time and goes through the same openLink checks and messages
    // as the menu links.
    openLink(authorityWebSite(m_context.programFolder));
}

} // namespace orva
