#pragma once
// registry.ini in the home folder, the stand-in for the Windows registry: one section per key
// path, one "name=value" line per value, the key's default value under "@".
//
//     [CLSID\{43E45C95-7A6D-4A73-B676-CA472E4558B3}\LocalServer32]
//     @=/usr/bin/orva-kortd
//
// Key paths are written without the root key; a leading root key (HKEY_LOCAL_MACHINE, HKLM,
// HKEY_CLASSES_ROOT, HKCR, HKEY_CURRENT_USER, HKCU) is ignored, "/" counts as "\", and
// leading, trailing and doubled separators are dropped. Key paths and value names are
// compared ignoring case, as on Windows.

#include "foundation/inifile.h"

#include <QString>

#include <optional>

namespace orva {

class RegistryIni
{
public:
    // The file "registry.ini" in `homeFolder`.
    explicit RegistryIni(const QString &homeFolder);

    // The section name a key path is stored under.
    static QString normalizedKeyPath(const QString &keyPath);

    // True when the key exists (it has a section, even an empty one).
    bool keyExists(const QString &keyPath) const;
    // The value `valueName` of the key; an empty name means the default value ("@").
    // Nothing when the key or the value is missing.
    std::optional<QString> readValue(const QString &keyPath, const QString &valueName = {}) const;
    // Writes a value (for install steps and tests); see IniFile::writeString for the errors.
    void writeValue(const QString &keyPath, const QString &valueName, const QString &value);

    const QString &fileName() const { return m_ini.fileName(); }

private:
    IniFile m_ini;
};

// The program a class key names under LocalServer32 ("CLSID\" + class + "\LocalServer32",
// default value), when that program exists. A name that is not an absolute path is taken beside
// the running program, so an installation that is moved keeps finding it.
std::optional<QString> registeredProgram(const RegistryIni &registry, const QString &classId);

} // namespace orva
