#pragma once
// The delivery side's watch of unanswered requests, as the answer plugins release it.

#include "delivery/messagemonitor.h"
#include "inbox/pluginsteps.h"

namespace orva {

class MonitorReleases : public RequestMonitor
{
public:
    explicit MonitorReleases(TMessageMonitor &monitor)
        : m_monitor(monitor)
    {
    }
    bool ReleaseRequest(const QString &answerType, const QString &linkType) override
    {
        return m_monitor.ReleaseRequest(answerType, linkType);
    }

private:
    TMessageMonitor &m_monitor;
};

} // namespace orva
