#pragma once
// The interface language of Qt's own texts: standard buttons, message boxes, file and print
// dialogs follow the language chosen for the program's texts. Qt's translations are used where
// Qt ships them; the language files provide the rest (Kazakh has no Qt translation).

#include <QString>

namespace orva {

// The Qt translation name of a language id of the language files ("ru" for 1251, "kk" for
// 1252); empty for an unknown id.
QString qtLanguageCode(int languageId);

// Installs the translators of `languageId` for Qt's texts, replacing those of the previous
// language; open windows receive the language-change event.
void applyInterfaceLanguage(int languageId);

// The title message boxes carry when their caller gives none.
QString programTitle();

} // namespace orva
