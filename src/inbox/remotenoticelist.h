#pragma once
// The logged-in taxpayer's notices of desk audits (remotenotice.xml), and the requests about
// them to the authority: the advice of a notice, the advice by number, the confirmation that
// advices were received.
//
// The file is shared: the component that delivers notices writes it too, and it holds the
// notices of every taxpayer who works at this computer. A save therefore re-reads the file
// just before replacing it and merges by `regnum`: other taxpayers' notices and notices added
// meanwhile are written back as they are in the file.

#include "delivery/dsmessage.h"
#include "foundation/orvaerror.h"
#include "inbox/notice.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace orva {

class TDisp;
class TStore;

// The notice file could not be read; the message names the file and, for a file that is not
// well-formed, the line and column.
class NoticeReadError : public OrvaError
{
public:
    NoticeReadError(const QString &fileName, const QString &reason);
    const QString &fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

namespace noticerequest {
inline constexpr const char *Query = "query_troublelist_notify";
inline constexpr const char *Confirm = "confirms_troublelist_notify";
} // namespace noticerequest

// One `troubleitem` of a request; an attribute is written only when `has...` is set.
struct NoticeTroubleItem
{
    QString rnn;
    QString notifyNum;
    QString notifyDate;
    bool hasNumber = false;
    bool hasDate = false;
};

class TRemoteNoticeList
{
public:
    // The list of `fileName` for the taxpayer of registration number `rnn`. Nothing is read
    // until Refresh.
    TRemoteNoticeList(QString fileName, QString rnn);
    ~TRemoteNoticeList();
    TRemoteNoticeList(const TRemoteNoticeList &) = delete;
    TRemoteNoticeList &operator=(const TRemoteNoticeList &) = delete;

    // remotenotice.xml in the repository folder.
    static QString fileNameOf(const TStore &store);

    // Reads the taxpayer's notices; a missing file is created holding an empty list. On a
    // file that does not read, throws NoticeReadError and leaves the notices as they were;
    // saving is then refused until a Refresh succeeds, so a file that could not be read is
    // never overwritten.
    void Refresh();

    // Re-reads the file, merges the notices by `regnum` and replaces the file atomically.
    // False (logged, the file unchanged) when it could not; lastError() says why. Notices of
    // this taxpayer found in the file and not in the list are taken into the list.
    bool Save();
    const QString &lastError() const { return m_lastError; }

    TNotice *Add(std::unique_ptr<TNotice> notice);
    // Removes the notice from the list (not from the file: the next save keeps its entry).
    void Delete(const TNotice *notice);
    void Clear();
    int Count() const { return int(m_items.size()); }
    TNotice *Items(int index) const;
    // The first notice of `regnum`; null when there is none.
    TNotice *FindByRegnum(const QString &regnum) const;
    // 0: new or shown notices; 1: advices received electronically and not yet confirmed;
    // 2: all. Empty when none fits.
    QList<TNotice *> Select(int kind) const;

    const QString &FileName() const { return m_fileName; }
    const QString &rnn() const { return m_rnn; }

    // The dispatcher the requests go through (not owned); without one every request fails.
    void setDispatcher(TDisp *dispatcher) { m_disp = dispatcher; }

    // Requests the advices of `notices`: one item, for the first notice, with its number and
    // date only when it is the only one. Answers false when nothing was sent or the send
    // failed; `result` then holds the text.
    bool GetNoticeToServer(const QList<TNotice *> &notices, TSendResult &result);
    // Requests the advice of notice number `regnum` of taxpayer `rnn`.
    bool GetNoticeByNumber(const QString &rnn, const QString &regnum, TSendResult &result);
    // Confirms that the advices of `notices` were received; once sent, each notice is marked
    // confirmed and the list saved, so the next start does not confirm them again.
    bool ConfirmNotices(const QList<TNotice *> &notices, TSendResult &result);

    // The body of a request: `document` of `type`, version "1", one `troubleitem` per item.
    static QByteArray requestBody(const QString &type, const QList<NoticeTroubleItem> &items);

private:
    bool send(const char *operation, const QString &type, const QList<NoticeTroubleItem> &items,
        TSendResult &result);
    void log(const QString &text, int level) const;

    QString m_fileName;
    QString m_rnn;
    std::vector<std::unique_ptr<TNotice>> m_items;
    TDisp *m_disp = nullptr;
    QString m_lastError;
    bool m_readable = false;
};

// The notice list of start-up. A file that does not read is renamed aside (to
// "remotenotice.unreadable-<time>.xml" beside it) and the list starts empty; `warning` then
// says what happened. Never null.
struct OpenedNoticeList
{
    std::unique_ptr<TRemoteNoticeList> list;
    QString warning;
};
OpenedNoticeList openNoticeList(const QString &fileName, const QString &rnn);

} // namespace orva
