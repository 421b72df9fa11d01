/*
 * Loads the delivery driver of one configured version through an injected factory and records
 * whether the last load produced a driver; UnloadDispDriver frees a driver only while that record
 * is set.
 */
#include "delivery/dispmanager.h"

#include "foundation/logging/logging.h"

namespace orva {

TDispManager::TDispManager(int driverId, DriverFactory factory)
    : m_driverId(driverId)
    , m_factory(std::move(factory))
{
}

std::unique_ptr<TDispDriver> TDispManager::LoadDispDriver(const QString &logFile)
{
    AddLogMessage(QStringLiteral("DispManager: LoadDispDriver: DriverID=") + QString::number(m_driverId),
                  logFile, LogInfo);
    // Cleared first, so a refused or failed load leaves Loaded false.
    m_loaded = false;
    if ((m_driverId != 2 && m_driverId != 3) || !m_factory)
        return nullptr;
    try {
        std::unique_ptr<TDispDriver> driver = m_factory(m_driverId, logFile);
        m_loaded = driver != nullptr;
        return driver;
    } catch (const TDeliveryError &error) {
        AddLogMessage(QStringLiteral("DispManager: LoadDispDriver: %1 (%2)").arg(error.message()).arg(error.componentCode()),
                      logFile, LogError);
    } catch (const std::exception &error) {
        AddLogMessage(QStringLiteral("DispManager: LoadDispDriver: ") + QString::fromUtf8(error.what()), logFile,
                      LogError);
    }
    return nullptr;
}

void TDispManager::UnloadDispDriver(std::unique_ptr<TDispDriver> &driver)
{
    // A driver that was not reported loaded is left to its owner.
    if (m_loaded)
        driver.reset();
    m_loaded = false;
}

} // namespace orva
