#pragma once
// A request for the confirmations of returns submitted in any way: its criteria and body, the
// checks of a tax period, the send through the dispatcher, and the lists of requests with the
// documents their answers confirm. Model only; the window and orva-cli are thin layers.

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orva {

class ConfirmCrypto;
class TConfirmRequestStore;
class TDisp;
class XMLDocument;
class XMLNode;
struct ConfirmRequestEntry;

// The chosen keys of each criterion, in list order; headings are never among them.
struct ConfirmRequestCriteria
{
    QString rnn;
    QStringList forms; // type code + "." + version
    QStringList periods; // period codes; "" is "без периода"
    QStringList offices;
    QStringList kinds; // "1".."6"
    QList<int> ways; // 1..5
};

// The name of the first mandatory field left empty (RNN, tax period, form), else empty.
QString missingConfirmRequestField(const ConfirmRequestCriteria &criteria);
// "Поле "<name>" не заполнено!"
QString missingFieldText(const QString &field);

// The "request-confirms" body, without declaration.
QByteArray confirmRequestBody(const ConfirmRequestCriteria &criteria, const QString &docId);

// The kinds of return and their keys, in dialog order ("основная" shares 2 with "очередная").
QList<QPair<QString, QString>> confirmRequestKinds();
// The ways of submission 1..5 with their captions in the interface language.
QList<QPair<int, QString>> confirmRequestWays();

// The active tax offices of nccode.xml (code, name) in file order; empty when it does not read.
QList<QPair<QString, QString>> taxOfficesOf(const QString &nccodePath);

// One chosen tax period.
struct TTaxPeriod
{
    QString text;
    QString code;
};

// What the period dialog was given.
struct TaxPeriodInput
{
    enum Kind { Period, Range, NoPeriod };
    Kind kind = Period;
    QString month; // 1..12 or empty
    QString quarter; // 1..4 or empty
    QString year;
    QDate from;
    QDate to;
};

// The period, or the text of the first check that fails.
struct TaxPeriodCheck
{
    std::optional<TTaxPeriod> period;
    QString error;
};
TaxPeriodCheck checkTaxPeriod(const TaxPeriodInput &input);
// Appends the period unless one of the same text is there; false when it was.
bool addTaxPeriod(QList<TTaxPeriod> &periods, const TTaxPeriod &period);

struct ConfirmRequestOutcome
{
    enum Kind { Sent, Refused, Failed };
    Kind kind = Failed;
    QString text; // for the user
    QString docId;
    QString msgId;
};

// Checks the criteria and the store, records the request, sends it and completes the record;
// a failed send leaves neither entry nor body. Store errors come back as Failed.
ConfirmRequestOutcome sendConfirmRequest(TConfirmRequestStore &store, TDisp &disp,
                                         const ConfirmRequestCriteria &criteria);

// One request of the user.
struct ConfirmRequestRow
{
    QString id;
    QString dateTime; // for display
    int state = 0;
    QString stateDefine;
    QString note;
    QString answerBody;
    int isSigned = 0;
};

// One document an answer confirms.
struct ConfirmationRow
{
    int number = 0;
    QString requestId;
    QString rnn;
    QString code;
    QString type;
    QString taxPeriod;
    QString rvkid;
    QString chargeState;
    QString deliveryType;
    QString id;
    QString receiveDate;
};

// The lists of the window, read from the store; answers are verified on the way, and what a
// verification gave is kept per file until that file changes.
class ConfirmRequestLists
{
public:
    ConfirmRequestLists(TConfirmRequestStore &store, ConfirmCrypto &crypto, QString tempFolder);
    ~ConfirmRequestLists();

    void setCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }

    // The requests of `rnn` and the documents of their answers, numbered from 1.
    void RefreshLists(const QString &rnn);
    const QList<ConfirmRequestRow> &requests() const { return m_requests; }
    const QList<ConfirmationRow> &confirmations() const { return m_confirmations; }

    // The answer of a request as read for display: the verified content of a signed answer
    // (the raw file when it turns out unsigned, code 330), null when there is none or it does
    // not verify. `signer` receives the first signer.
    std::unique_ptr<XMLDocument> ReadAnswer(const QString &answerBody, bool isSigned, QString *signer = nullptr);
    int verifications() const { return m_verifications; }

private:
    struct Verified;
    std::optional<QByteArray> verifiedContent(const QString &file, bool isSigned, QString *signer);
    void addConfirmations(const ConfirmRequestRow &request);

    TConfirmRequestStore &m_store;
    ConfirmCrypto &m_crypto;
    QString m_tempFolder;
    bool m_cacheEnabled = true;
    int m_verifications = 0;
    QHash<QString, std::shared_ptr<Verified>> m_cache;
    QList<ConfirmRequestRow> m_requests;
    QList<ConfirmationRow> m_confirmations;
};

// The `confirms` element of a loaded answer ("message/document/confirms" or
// "document/confirms") when its document is an "answer-confirms"; null otherwise.
const XMLNode *confirmsOf(const XMLDocument &answer);

} // namespace orva
