#pragma once
// The rules that choose orva-authority's answers, read from a scenario file: one rule per
// line, the first rule whose conditions all hold decides.
//
//     # comment
//     when type=rn-doc rnn=600400123456 then refuse version=3 code=12 text="Wrong period"
//     when docid={...} then confirm version=2 delay=500 duplicate
//     when op=confirm-request then silent
//     when type=request-doc-status then answer type=rn-doc-list version=2 body=@list.xml
//     when type=query_troublelist_notify then advice file=media/advice.p7s
//
// Conditions (any may be left out): type (the message type, or the body's document@type when
// the type is empty), docid, rnn (the sender's registration number), op (the body's
// operation@id). Actions: confirm (the natural answer: rn-confirm, or CRYPTO_COMPLETE for a
// crypto request), refuse (rn-refuse), answer (a given type and body; @FILE is read relative
// to the scenario), silent, advice (no answer: the advices asked for are written, signed, to
// file=PATH relative to the scenario, as the authority hands them out on media). Options: delay=MS, version=V, code=N, text=T, link.NAME=VALUE and
// error.NAME=VALUE (extra attributes), duplicate, tamper, unsigned, sign-as=CN, notes=none,
// deliver (the agency desk sends its answer as a delivery message, not as parts),
// also=TYPE[:VERSION],... (answers made from the message that go with the answer: rn-ovd-send,
// rn-doc-list, charge-result-notify, comparison-reg-data, remote-reg-status,
// confirm-remote-reg-status, krt-note, refs-sync, answer-confirms, request-confirms-error). An
// answer of one of those types needs no body; text= is the error of a request-confirms-error.
// Without a rule of its own, a refs-sync-query is answered with a generated refs-sync and a
// request-confirms with a generated answer-confirms (version=2 for the older delivery system).

#include "delivery/authorityfollowups.h"
#include "foundation/orvaerror.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace orva {

// A scenario that cannot be read; the text names the file, line and column.
class ScenarioError : public OrvaError
{
public:
    ScenarioError(const QString &file, int line, int column, const QString &what);
};

// What a rule can match on, read from one incoming message.
struct IncomingFacts
{
    QString type; // MsgType, or document@type when MsgType is empty
    QString docId;
    QString rnn;
    QString operation;
};

struct ScenarioRule
{
    enum class Action { Confirm, Refuse, Answer, Silent, Advice };

    int line = 0; // 0 for the built-in rules
    QString type;
    QString docId;
    QString rnn;
    QString operation;

    Action action = Action::Confirm;
    QString version; // empty: the action's default
    QString answerType;
    QByteArray body;
    QString code;
    QString text;
    QList<QPair<QString, QString>> linkAttributes;
    QList<QPair<QString, QString>> errorAttributes;
    int delayMs = 0;
    bool duplicate = false;
    bool tamper = false;
    bool unsignedAnswer = false;
    QString signAs; // common name of the key to sign with instead
    QString adviceFile; // the advice action: where the signed advice file is written
    bool notes = true;
    // The agency desk: the answer goes as a delivery message instead of agency parts.
    bool deliver = false;
    // Answers that go with the confirmation: rn-ovd-send before it, the others after it.
    QList<FollowUp> followUps;

    bool matches(const IncomingFacts &facts) const;
};

class Scenario
{
public:
    // The built-in rules: documents and confirmation requests are confirmed, crypto requests
    // answered, everything else gets no answer.
    static Scenario defaults();
    // Reads a scenario; its rules come before the built-in ones. Throws ScenarioError.
    static Scenario parse(const QByteArray &text, const QString &fileName, const QString &folder);
    static Scenario load(const QString &path);

    // The first rule that matches; null when none does.
    const ScenarioRule *match(const IncomingFacts &facts) const;
    const QList<ScenarioRule> &rules() const { return m_rules; }

private:
    QList<ScenarioRule> m_rules;
};

} // namespace orva
