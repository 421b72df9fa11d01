#pragma once
// Where the help menu's items lead: the tax code of a year in a language, the release notes and
// the authority's web site of the home.

#include <QString>

namespace orva {

// The years of "Просмотр налогового кодекса", in menu order.
inline constexpr int kTaxCodeYears[] = { 2005, 2006, 2007, 2008 };

// The page of the tax code of `year` in the help folder for the interface language (1251
// Russian, 1252 Kazakh); empty for another language. Years before 2006 and unknown years show
// the code of 2005.
QString taxCodeHelpFile(int year, int languageId);

// The release notes of the installation: home + "ReliaseNotes.txt".
QString releaseNotesPath(const QString &home);

// The authority's public web site as registry.ini names it; empty when it names none.
QString authorityWebSite(const QString &home);

inline constexpr const char *kWebSiteKey = "SOFTWARE\\ORVA\\Web";

} // namespace orva
