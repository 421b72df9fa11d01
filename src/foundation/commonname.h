#pragma once
// The common name (CN) of a certificate subject or issuer given as a distinguished name.

#include <QString>

namespace orva {

// The value of the first CN attribute of `distinguishedName`, unescaped; empty when there is
// none. Relative names are separated by "," or ";"; blanks around "=" and around values are
// ignored; a value may be quoted ("Smith, John") or use backslash escapes (\, \" \\ \2C, with
// hexadecimal pairs read as UTF-8). The type is matched as a whole name ignoring case, or as
// its object identifier 2.5.4.3, so "CN" inside another value or type never matches.
QString CommonNameOf(const QString &distinguishedName);

} // namespace orva
