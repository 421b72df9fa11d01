#pragma once
// Chooses and loads the delivery driver the settings name ([KORT] Version: 0 none, 2 or 3).

#include "delivery/dispdriver.h"

#include <QString>

#include <functional>
#include <memory>

namespace orva {

class TDispManager
{
public:
    // Makes the driver of a version; raises TDeliveryError (or any error) when it cannot.
    using DriverFactory
        = std::function<std::unique_ptr<TDispDriver>(int driverId, const QString &logFile)>;

    TDispManager(int driverId, DriverFactory factory);

    int DriverID() const { return m_driverId; }
    bool Loaded() const { return m_loaded; }

    // Makes the driver of DriverID, logging to `logFile`; null (and Loaded false) for version 0,
    // an unknown version, a version without a driver in this build, or a failure.
    std::unique_ptr<TDispDriver> LoadDispDriver(const QString &logFile);
    void UnloadDispDriver(std::unique_ptr<TDispDriver> &driver);

private:
    int m_driverId;
    bool m_loaded = false;
    DriverFactory m_factory;
};

} // namespace orva
