#pragma once
// The confirmation requests sent and their answers: the folder "ConfirmRequest" of the program
// folder holds ConfirmRequestStore.xml (one `request` per request, its text the request's
// document id), the request bodies in out/ and the answers in in/, each named by that id.
// The only class that reads or writes them; every rewrite of the store is atomic.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orva {

class TMSXMLDOMDocument2;

struct ConfirmRequestEntry
{
    static constexpr int kInProgress = 19;
    static constexpr int kProcessed = 18;

    QString id; // the request's document id
    QString kortid;
    QString datetime; // "yyyymmddhhnnss"
    QString rnn;
    QString requestBody; // relative to the store folder
    QString stateText; // as stored; empty when absent
    QString signedText;
    QString receiveDate;
    QString answerBody; // relative to the store folder
    QString note;

    // The state as a number: a value that is not a number counts as in progress; 0 when absent.
    int state() const;
    bool isSigned() const { return signedText.trimmed() == QLatin1String("1"); }
};

class TConfirmRequestStore
{
public:
    static constexpr const char *kFolderName = "ConfirmRequest";
    static constexpr const char *kStoreName = "ConfirmRequestStore.xml";

    // `programFolder`: the folder the store folder lies in. Nothing is read or created yet.
    explicit TConfirmRequestStore(const QString &programFolder);
    ~TConfirmRequestStore();
    TConfirmRequestStore(const TConfirmRequestStore &) = delete;
    TConfirmRequestStore &operator=(const TConfirmRequestStore &) = delete;

    const QString &folder() const { return m_folder; }
    QString storePath() const;
    QString iniPath() const;
    bool exists() const;
    // Creates the store folder and its out/ and in/.
    void makeFolders() const;

    // The entries in file order. A store that does not read is moved aside (see damagedCopy)
    // and the list starts empty.
    std::vector<ConfirmRequestEntry> entries();
    std::optional<ConfirmRequestEntry> find(const QString &id);
    // The warning of the last read that found the store damaged; empty otherwise.
    const QString &warning() const { return m_warning; }

    // False when a request of `rnn` is still in progress.
    bool CanRequest(const QString &rnn);

    // Writes the body to out/<id> and appends the entry (state 19, no kortid) before the
    // send, so that an answer always finds its request. FileError/XMLError on failure, with
    // nothing left behind.
    void AppendPending(const QString &id, const QString &rnn, const QString &datetime, const QByteArray &body);
    // The send went: the entry gets its message id.
    void Complete(const QString &id, const QString &kortid);
    // The send failed: the entry and its body go.
    void RemovePending(const QString &id);
    // Entries left without kortid by an interrupted send: `committed` answers the MsgID of the
    // put made under the id, nothing when none was (the entry and body go); it may throw, and
    // then the entry stays for the next opening. Answers how many were settled.
    int SettlePending(const std::function<std::optional<QString>(const QString &id)> &committed);

    // Files an answer: copies `answerFile` to in/<id> and sets the answer's attributes and
    // state 18. False (nothing copied) when no request has that id.
    bool FileAnswer(const QString &id, const QString &answerFile, bool isSigned, const QString &receiveDate,
                    const QString &note);

    // Removes the entry and its two files; only files inside out/ and in/ are deleted.
    // False when there is no such entry.
    bool DeleteRequest(const QString &id);

    // The file a stored relative path names, when it lies inside `subfolder` ("out" or "in");
    // empty otherwise.
    QString resolveInside(const QString &relative, const QString &subfolder) const;

private:
    // The store as a document; an empty store when it does not exist or was damaged.
    TMSXMLDOMDocument2 &open();
    void save();
    void keepDamaged(const QString &reason);

    QString m_folder;
    std::unique_ptr<TMSXMLDOMDocument2> m_document;
    QString m_warning;
};

} // namespace orva
