#pragma once
// What the version 3 driver asks before every put: whether a request of the message's class
// may go now, and what it is told after a put. The watching of unanswered requests plugs in
// here; until then every request may go.

#include "delivery/dsmessage.h"

#include <QString>

namespace orva {

class TMessageGate
{
public:
    virtual ~TMessageGate() = default;

    // The class a message is watched under: its type, followed by "-" and the operation it
    // carries when it carries one.
    virtual QString RequestClassOf(const TDSMessage &message) const;
    virtual bool IsRequestAllowed(const QString &) { return true; }
    // Seconds until a refused class may go again (0 when it is not refused).
    virtual int SecondsBlocked(const QString &) const { return 0; }
    // Tells the user which requests wait for their answer.
    virtual void ShowBlockedWindow(const QString &) {}
    virtual void RegisterSent(const QString &) {}
};

// The operation id a message body carries: the attribute id of the child "operation" of its
// document element; empty when there is none or the body is not XML.
QString operationIdOf(const QByteArray &body);

} // namespace orva
