/*
 * Loads, checks and stores which delivery client version is used and the service address for it.
 * load reads which versions are registered in the registry.ini of the home folder, plus the stored
 * version and address. problem checks a candidate choice against those flags before save writes
 * it. The remaining static functions only supply the dialog texts.
 */
#include "delivery/kortversion.h"

#include "delivery/kortclient.h"
#include "foundation/settings/ini.h"
#include "platform/registryini.h"

namespace orva {

TKortVersionChoice TKortVersionChoice::load(const QString &homeFolder, TINI &settings)
{
    TKortVersionChoice choice;
    const RegistryIni registry(homeFolder);
    // A version counts as installed only when registeredProgram finds a program under its class
    // key; nothing else about that program is kept.
    choice.v2Installed = registeredProgram(registry, QLatin1String(kClassV2)).has_value();
    choice.v3Installed = registeredProgram(registry, QLatin1String(kClassV3)).has_value();
    const int stored = settings.GetKortVersion();
    // Any stored number other than 2 or 3 (for example 1 or -5) is shown as 0, the same as no
    // version.
    choice.version = stored == 2 || stored == 3 ? stored : 0;
    // The stored address replaces the field's default for every version, though only version 3 has
    // it checked by problem.
    choice.address = settings.GetServiceIP();
    return choice;
}

QString TKortVersionChoice::problem(int choice, const QString &address) const
{
    // The checks run in order and the first failure is returned: range, then installation, then
    // the address for version 3. For example, choice 3 with v3Installed false reports "not
    // installed" without looking at the address.
    if (choice != 0 && choice != 2 && choice != 3)
        return QStringLiteral("Версия ВКРТ может быть 0, 2 или 3, а не %1.").arg(choice);
    if (!installed(choice))
        return QStringLiteral("ВКРТ версии %1 не установлен на этом компьютере.").arg(choice);
    if (choice == 3) {
        if (address.trimmed().isEmpty())
            return QStringLiteral("Необходимо ввести IP-адрес службы ВКРТ!");
        if (!KortClient::isLoopbackAddress(address))
            return QStringLiteral("Служба ВКРТ обслуживает только этот компьютер: \"%1\" не является "
                                  "адресом этого компьютера (укажите 127.0.0.1).")
                .arg(address.trimmed());
    }
    return {};
}

void TKortVersionChoice::save(TINI &settings, int choice, const QString &address)
{
    // save does not call problem, so callers check the choice first.
    settings.SetKortVersion(choice);
    // For versions 0 and 2 the stored service address is left unchanged.
    if (choice == 3)
        settings.SetServiceIP(address.trimmed());
}

QString TKortVersionChoice::caption()
{
    return QStringLiteral("Используемая версия ВКРТ...");
}

QString TKortVersionChoice::prompt()
{
    return QStringLiteral("Вам необходимо выбрать версию ВКРТ, которую Вы будете использовать для отправки и "
                          "получения сообщений:");
}

QString TKortVersionChoice::buttonText(int choice)
{
    switch (choice) {
    case 2:
        return QStringLiteral("Использовать ВКРТ версии 2");
    case 3:
        return QStringLiteral("Использовать ВКРТ  версии 3");
    // Covers 0 and any out-of-range number.
    default:
        return QStringLiteral("Не использовать ВКРТ");
    }
}

QString TKortVersionChoice::explanation(int choice)
{
    const QString send = QStringLiteral("Выбрав данный пункт, Вы сможете формировать и отправлять налоговую "
                                        "отчетность использую возможности Системы гарантированной доставки "
                                        "сообщений");
    switch (choice) {
    case 2:
        return send;
    case 3:
        // The version 3 text is the version 2 text with a second line added.
        return send + QStringLiteral("\nИспользуя новую версию ВКРТ, Вы получите более комфортную работу и новые "
                                     "возможности!");
    default:
        return QStringLiteral("Выбрав данный пункт, Вы сможете формировать налоговую отчетность, но при этом у Вас "
                              "не будет возможности отправить ее с помощью Системы гарантированной доставки "
                              "сообщений.");
    }
}

QString TKortVersionChoice::addressPrompt()
{
    return QStringLiteral("Укажите IP-адрес компьютера, на котором установлена служба ВКРТ:");
}

} // namespace orva
