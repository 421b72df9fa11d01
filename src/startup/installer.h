#pragma once
// The environment checks made at every start before any window: single instance, the record
// table engine, the backup of the outgoing registry, the XML parser, the one-time purge of
// cached form data, and the choice of the delivery client version from what is installed.

#include <QString>

#include <memory>

namespace orva {

class InstanceLock;
class RegistryIni;
class TINI;

class TInstaler
{
public:
    // The delivery-client classes, in the order of their bits (row 1 is bit value 2, row 2 is 4).
    static constexpr const char *kDeliveryClientV2 = "{778D85EB-AE8F-49CC-B9E9-5C8F2CBAC609}";
    static constexpr const char *kDeliveryClientV3 = "{43E45C95-7A6D-4A73-B676-CA472E4558B3}";
    // Backup copies of OutDocs.xml kept in Backup/.
    static constexpr int kBackupsKept = 30;

    // Takes the lock named instance name + "Mutex"; answers nothing when another process holds
    // it. The lock is held as long as the answer lives.
    static std::unique_ptr<InstanceLock> CheckSingleInstance(const QString &instanceName);

    // Record tables are kept in memory; there is no engine to install, so this always passes.
    static bool CheckBDE() { return true; }

    // Makes the folder Backup/, then copies Repository/OutDocs.xml to
    // Backup/<yyyyMMddhhmmss>_OutDocs.xml and keeps the newest kBackupsKept copies. A missing
    // registry is no error; any failure is logged and otherwise ignored.
    static void BackupOutDocs(const QString &programFolder);

    // The XML parser (libxml2) is linked into the program; there is nothing to register or
    // install, so this always passes.
    static bool CheckXmlParser() { return true; }

    // When Repository/ClearStore.ini says Changed=1, deletes every folder named "store" (any
    // case) below the "d..." document-type folders of the repository, never following a
    // symbolic link. Changed=0 is written once the purge succeeded (or there was nothing to
    // do); a purge that failed is logged and tried again at the next start.
    // Answers the number of folders deleted.
    static int PurgeStoreCache(const QString &repositoryFolder);

    // Bit set of installed delivery clients: 2 when the executable registered for the version 2
    // class exists, 4 for the version 3 class.
    static int DetectDeliveryClients(const RegistryIni &registry);

    // The delivery system version to use for the bits found and the stored version.
    static int kortVersionFor(int bits, int storedVersion);

    // When the stored version is not 0, replaces it by the one the installed clients allow.
    static void ApplyDeliveryClients(TINI &ini, const RegistryIni &registry);

    // The version of the installed version 2 client: the value FileVersion beside its
    // registered executable, "0.0.0.0" when the executable does not exist or names none.
    static QString DeliveryClientVersion(const RegistryIni &registry);
};

} // namespace orva
