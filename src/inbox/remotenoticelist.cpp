/*
 * Holds one taxpayer's notices (those whose `rnn` attribute equals m_rnn) from the shared notice
 * file, and sends query and confirm requests about them through a dispatcher. Refresh must succeed
 * before Save is allowed: m_readable gates it. Save re-reads the file under a lock file, merges
 * the in-memory notices in by `regnum` and replaces the file atomically. The three request methods
 * differ only in which `troubleitem` attributes they fill before handing over to send.
 * openNoticeList wraps construction and a first Refresh, moving an unreadable file aside and
 * retrying once.
 */
#include "inbox/remotenoticelist.h"

#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/saxwriter.h"
#include "inbox/remotenoticefile.h"
#include "repository/store.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>

#include <deque>

namespace orva {

namespace {

constexpr StringId kSendFailed = 451;

// Writers of the file (this program, orva-cli, the delivering component when it takes part)
// hold this lock from the re-read to the rename, so no save loses another's notice.
constexpr int kLockWaitMs = 10000;

// The lock sits beside the data file, e.g. remotenotice.xml.lock.
QString lockPathOf(const QString &fileName)
{
    return fileName + QStringLiteral(".lock");
}

} // namespace

NoticeReadError::NoticeReadError(const QString &fileName, const QString &reason)
    : OrvaError(QStringLiteral("Не удалось прочитать список извещений %1: %2")
                    .arg(QDir::toNativeSeparators(fileName), reason))
    , m_fileName(fileName)
{
}

TRemoteNoticeList::TRemoteNoticeList(QString fileName, QString rnn)
    : m_fileName(std::move(fileName))
    , m_rnn(std::move(rnn))
{
}

TRemoteNoticeList::~TRemoteNoticeList() = default;

QString TRemoteNoticeList::fileNameOf(const TStore &store)
{
    return QDir(store.RootPath()).filePath(QStringLiteral("remotenotice.xml"));
}

void TRemoteNoticeList::log(const QString &text, int level) const
{
    AddLogMessage(text, {}, level);
}

void TRemoteNoticeList::Refresh()
{
    log(QStringLiteral("Запуск чтения из ") + m_fileName + QStringLiteral("(TRemoteNoticeList.Refresh)"),
        LogInfo);
    // A missing file is first created holding an empty list, along with its folder, so the read
    // below always has a file. A failure to create it is reported as a NoticeReadError, like a
    // read failure.
    if (!QFileInfo::exists(m_fileName)) {
        try {
            QDir().mkpath(QFileInfo(m_fileName).absolutePath());
            saveFileAtomically(m_fileName, remotenoticefile::write({}));
        } catch (const OrvaError &error) {
            throw NoticeReadError(m_fileName, error.message());
        }
        log(QStringLiteral("Создан ") + m_fileName + QStringLiteral(" (TRemoteNoticeList.Refresh)"),
            LogInfo);
    }
    QList<NoticeAttributes> records;
    try {
        records = remotenoticefile::read(m_fileName);
    } catch (const OrvaError &error) {
        // The flag is cleared before throwing, so Save refuses afterwards; m_items keeps what the
        // last good read gave.
        m_readable = false;
        log(QStringLiteral("[TRemoteNoticeList.Refresh] ") + error.message(), LogError);
        throw NoticeReadError(m_fileName, error.message());
    }
    std::vector<std::unique_ptr<TNotice>> items;
    for (const NoticeAttributes &record : std::as_const(records)) {
        // Only entries of this taxpayer enter the list. Other entries stay in the file only, and
        // Save copies them back from the file.
        if (remotenoticefile::value(record, QLatin1StringView("rnn")) == m_rnn)
            items.push_back(std::make_unique<TNotice>(remotenoticefile::toNotice(record)));
    }
    // The list is replaced only after the whole read worked.
    m_items = std::move(items);
    m_readable = true;
}

bool TRemoteNoticeList::Save()
{
    m_lastError.clear();
    auto fail = [this](const QString &why) {
        m_lastError = QStringLiteral("Список извещений %1 не сохранён: %2")
                          .arg(QDir::toNativeSeparators(m_fileName), why);
        log(QStringLiteral("[TRemoteNoticeList.Save] ") + m_lastError, LogError);
        return false;
    };
    if (!m_readable)
        return fail(QStringLiteral("файл не был прочитан"));

    // The lock is released when QLockFile is destroyed on return, so it covers both the re-read
    // and the atomic save.
    QLockFile lock(lockPathOf(m_fileName));
    if (!lock.tryLock(kLockWaitMs))
        return fail(QStringLiteral("файл занят другой программой"));

    QList<NoticeAttributes> records;
    // A missing file simply leaves nothing to merge with.
    if (QFileInfo::exists(m_fileName)) {
        try {
            records = remotenoticefile::read(m_fileName);
        } catch (const OrvaError &error) {
            return fail(error.message());
        }
    }

    // Each notice of the list replaces the file's entry of its number (the n-th of a number
    // the n-th); what the file holds beyond that stays as it is.
    QHash<QString, std::deque<TNotice *>> byRegnum;
    // Each regnum maps to a queue of list notices in list order, so duplicates pair up by
    // position. For example, with list A1, A2 and file entries A, B, A, A: the first A becomes A1,
    // B stays, the second A becomes A2, and the third A stays as it is in the file.
    for (const auto &item : m_items)
        byRegnum[item->regnum].push_back(item.get());
    QList<NoticeAttributes> merged;
    merged.reserve(records.size() + qsizetype(m_items.size()));
    std::vector<std::unique_ptr<TNotice>> adopted;
    for (NoticeAttributes &record : records) {
        const QString regnum = remotenoticefile::value(record, QLatin1StringView("regnum"));
        auto found = byRegnum.find(regnum);
        if (found != byRegnum.end() && !found->empty()) {
            merged.append(remotenoticefile::fromNotice(*found->front()));
            found->pop_front();
            continue;
        }
        // A file entry of this taxpayer that no list notice replaced is taken into the list after
        // a successful write. This covers notices another writer added and notices removed with
        // Delete.
        if (remotenoticefile::value(record, QLatin1StringView("rnn")) == m_rnn)
            adopted.push_back(std::make_unique<TNotice>(remotenoticefile::toNotice(record)));
        merged.append(std::move(record));
    }
    // Appends the list notices that had no file entry left, in list order. Only a notice at the
    // front of its queue is written. For example, with list A1, A2, A3 and one A in the file: A1
    // replaced that entry, A1 is skipped here, then A2 and A3 are appended.
    for (const auto &item : m_items) {
        std::deque<TNotice *> &rest = byRegnum[item->regnum];
        if (!rest.empty() && rest.front() == item.get()) {
            merged.append(remotenoticefile::fromNotice(*item));
            rest.pop_front();
        }
    }
    try {
        saveFileAtomically(m_fileName, remotenoticefile::write(merged));
    } catch (const OrvaError &error) {
        return fail(error.message());
    }
    // Adopted notices join the list only once the write succeeded, so a failed save leaves the
    // list as it was.
    for (auto &notice : adopted)
        m_items.push_back(std::move(notice));
    return true;
}

// A null notice is ignored and null returned. The list owns the notice; the returned pointer stays
// valid until Delete, Clear or a Refresh replaces m_items.
TNotice *TRemoteNoticeList::Add(std::unique_ptr<TNotice> notice)
{
    if (!notice)
        return nullptr;
    m_items.push_back(std::move(notice));
    return m_items.back().get();
}

void TRemoteNoticeList::Delete(const TNotice *notice)
{
    // Matches by address; a pointer that is not in the list changes nothing.
    std::erase_if(m_items, [notice](const auto &item) { return item.get() == notice; });
}

void TRemoteNoticeList::Clear()
{
    m_items.clear();
}

TNotice *TRemoteNoticeList::Items(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}

TNotice *TRemoteNoticeList::FindByRegnum(const QString &regnum) const
{
    for (const auto &item : m_items) {
        if (item->regnum == regnum)
            return item.get();
    }
    return nullptr;
}

// A kind other than 0, 1 or 2 fits nothing, so the result is empty.
QList<TNotice *> TRemoteNoticeList::Select(int kind) const
{
    QList<TNotice *> selected;
    for (const auto &item : m_items) {
        const int state = item->state;
        const bool fits = kind == 0
            ? state == noticestate::New || state == noticestate::Shown
            : kind == 1 ? state == noticestate::AdviceReceived && item->isconfirmed == 0
                        : kind == 2;
        if (fits)
            selected.append(item.get());
    }
    return selected;
}

// For example, one item with only a number gives a `document` element with the type and version
// "1", holding one empty `troubleitem` with `rnn` and `notify_num`.
QByteArray TRemoteNoticeList::requestBody(const QString &type, const QList<NoticeTroubleItem> &items)
{
    TSAXMSXmlWriter out;
    out.setIndent(true);
    out.startDocument();
    TSAXAttributes attributes;
    attributes.addAttribute(QStringLiteral("type"), type);
    attributes.addAttribute(QStringLiteral("version"), QStringLiteral("1"));
    out.startElement(QStringLiteral("document"), attributes);
    for (const NoticeTroubleItem &item : items) {
        attributes.clear();
        attributes.addAttribute(QStringLiteral("rnn"), item.rnn);
        if (item.hasNumber)
            attributes.addAttribute(QStringLiteral("notify_num"), item.notifyNum);
        if (item.hasDate)
            attributes.addAttribute(QStringLiteral("notify_date"), item.notifyDate);
        out.startElement(QStringLiteral("troubleitem"), attributes);
        out.endElement(QStringLiteral("troubleitem"));
    }
    out.endElement(QStringLiteral("document"));
    out.endDocument();
    return out.output();
}

bool TRemoteNoticeList::send(const char *operation, const QString &type,
    const QList<NoticeTroubleItem> &items, TSendResult &result)
{
    const QString name = QString::fromLatin1(operation);
    // The result starts as a failure with the generic text, so an empty item list or a missing
    // dispatcher reports failure without sending anything.
    result = {};
    result.Failed = true;
    result.Message = GetStringOr(kSendFailed, QStringLiteral("Ошибка при отправке сообщения."));
    if (items.isEmpty()) {
        log(QStringLiteral("[TRemoteNoticeList.%1] Список пуст, запрос не отправлен").arg(name), LogInfo);
    } else if (!m_disp) {
        log(QStringLiteral("[TRemoteNoticeList.%1] Диспетчер не создан, запрос не отправлен").arg(name),
            LogError);
    } else {
        TDSMessage message;
        // The timestamp is 14 digits, year through seconds, with no separators.
        message.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
        message.Encrypt = false;
        message.Sign = true;
        message.SetNotify(0);
        message.SetCompressLevel(1);
        message.Log = false;
        message.From = { m_disp->GetDSName(), QStringLiteral("is-orva-client"),
            QStringLiteral("s-tax-payer"), {} };
        message.To = { m_disp->ClSerName(), QStringLiteral("is-orva-server"), QStringLiteral("s-kkrvu"),
            {} };
        message.SetBody(requestBody(type, items));
        AddLogMessage(
            QStringLiteral("Передача сообщения TDSMessage в ProcessingSend (в %1)").arg(name),
            QString::fromLatin1(TDisp::kLogFile), LogInfo);
        TSendResult sent;
        m_disp->ProcessingSend(message, 0, sent, false, false);
        result = sent;
        // The dispatcher's result replaces the preset one, so a failure it returns without text
        // gets the generic message again.
        if (result.Failed && result.Message.isEmpty())
            result.Message = GetStringOr(kSendFailed, QStringLiteral("Ошибка при отправке сообщения."));
    }
    log(QStringLiteral("Завершение процедуры формирования и отправки запроса ") + name, LogInfo);
    return !result.Failed;
}

bool TRemoteNoticeList::GetNoticeToServer(const QList<TNotice *> &notices, TSendResult &result)
{
    QList<NoticeTroubleItem> items;
    // Only the first notice is used. A null first entry leaves no items, so nothing is sent and
    // false is returned. With two or more notices the item carries only `rnn`.
    if (!notices.isEmpty() && notices.first()) {
        const TNotice &first = *notices.first();
        NoticeTroubleItem item;
        item.rnn = first.rnn;
        // Several notices ask for everything the taxpayer has; one asks for its own advice.
        if (notices.size() == 1) {
            item.notifyNum = first.regnum;
            item.notifyDate = first.noticeDateText();
            item.hasNumber = item.hasDate = true;
        }
        items.append(item);
    }
    return send("GetNoticeToServer", QString::fromLatin1(noticerequest::Query), items, result);
}

bool TRemoteNoticeList::GetNoticeByNumber(const QString &rnn, const QString &regnum, TSendResult &result)
{
    QList<NoticeTroubleItem> items;
    // An empty rnn or regnum leaves no items, so send reports failure without reaching the
    // dispatcher.
    if (!rnn.isEmpty() && !regnum.isEmpty()) {
        NoticeTroubleItem item;
        item.rnn = rnn;
        item.notifyNum = regnum;
        item.hasNumber = true;
        items.append(item);
    }
    return send("GetNoticeByNumber", QString::fromLatin1(noticerequest::Query), items, result);
}

bool TRemoteNoticeList::ConfirmNotices(const QList<TNotice *> &notices, TSendResult &result)
{
    QList<NoticeTroubleItem> items;
    // Null entries are skipped; if every entry is null, nothing is sent and false is returned.
    for (const TNotice *notice : notices) {
        if (!notice)
            continue;
        NoticeTroubleItem item;
        item.rnn = notice->rnn;
        item.notifyNum = notice->regnum;
        item.notifyDate = notice->noticeDateText();
        item.hasNumber = item.hasDate = true;
        items.append(item);
    }
    if (!send("ConfirmNotices", QString::fromLatin1(noticerequest::Confirm), items, result))
        return false;
    // Notices are marked only after the send succeeded. Save's result is not checked.
    for (TNotice *notice : notices) {
        if (notice)
            notice->isconfirmed = 1;
    }
    // The confirmation went out; a failed save only means it is sent once more next time.
    Save();
    return true;
}

OpenedNoticeList openNoticeList(const QString &fileName, const QString &rnn)
{
    OpenedNoticeList opened;
    opened.list = std::make_unique<TRemoteNoticeList>(fileName, rnn);
    // Only NoticeReadError is caught here; any other exception from Refresh leaves this function.
    // On success the warning stays empty.
    try {
        opened.list->Refresh();
        return opened;
    } catch (const NoticeReadError &error) {
        opened.warning = error.message();
    }
    const QFileInfo info(fileName);
    QString aside;
    if (info.exists()) {
        const QString stamp = Clock::current().now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        // Tries up to 100 names: first with no suffix, then "-1" to "-99". A name that already
        // exists is skipped. If a name is free but the rename fails, the loop stops and `aside`
        // stays empty.
        for (int attempt = 0; attempt < 100 && aside.isEmpty(); ++attempt) {
            const QString candidate = info.dir().filePath(info.completeBaseName()
                + QStringLiteral(".unreadable-") + stamp
                + (attempt ? QStringLiteral("-%1").arg(attempt) : QString()) + QStringLiteral(".xml"));
            if (!QFileInfo::exists(candidate) && QFile::rename(fileName, candidate))
                aside = candidate;
            else if (!QFileInfo::exists(candidate))
                break;
        }
    }
    if (!aside.isEmpty()) {
        opened.warning += QStringLiteral("\n\nФайл сохранён как %1; список извещений начат заново.")
                              .arg(QDir::toNativeSeparators(aside));
        AddLogMessage(QStringLiteral("[TRemoteNoticeList] %1 сохранён как %2").arg(fileName, aside), {},
            LogError);
        try {
            // The path is now free, so this Refresh creates an empty file and the list starts
            // empty with saving allowed.
            opened.list->Refresh();
        } catch (const NoticeReadError &error) {
            opened.warning += QStringLiteral("\n") + error.message();
        }
    } else {
        // Without the rename the list stays unreadable, so every Save is refused, as the warning
        // says.
        opened.warning += QStringLiteral("\n\nФайл не удалось переименовать; извещения не будут сохраняться.");
    }
    return opened;
}

} // namespace orva
