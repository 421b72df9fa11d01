#pragma once
// The choice of the delivery client version and its address, shared by the version dialog and
// `orva-cli delivery version`: which versions are installed (a class key of registry.ini names
// a program that exists), what is configured, and the checks before the choice is written.

#include <QString>

namespace orva {

class TINI;

struct TKortVersionChoice
{
    static constexpr const char *kClassV2 = "{778D85EB-AE8F-49CC-B9E9-5C8F2CBAC609}";
    static constexpr const char *kClassV3 = "{43E45C95-7A6D-4A73-B676-CA472E4558B3}";

    int version = 0; // 0 none, 2 or 3 (any other stored value shows as 0)
    QString address = QStringLiteral("127.0.0.1");
    bool v2Installed = false;
    bool v3Installed = false;

    // What the settings and registry.ini of `homeFolder` say.
    static TKortVersionChoice load(const QString &homeFolder, TINI &settings);

    bool installed(int choice) const { return choice == 0 || (choice == 2 && v2Installed) || (choice == 3 && v3Installed); }

    // Why `choice` with `address` cannot be written; empty when it can.
    QString problem(int choice, const QString &address) const;
    // Writes the choice (Version, and ServiceIP for version 3); it takes effect when the
    // dispatcher is next created. Throws what the settings file throws.
    static void save(TINI &settings, int choice, const QString &address);

    // The texts of the dialog.
    static QString caption();
    static QString prompt();
    static QString buttonText(int choice);
    static QString explanation(int choice);
    static QString addressPrompt();
};

} // namespace orva
