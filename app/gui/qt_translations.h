// Qt's own texts in Chinese: the buttons, labels and menus that Qt's dialogs bring along
// (the file dialog's 打开 / 取消 / 文件名, a message box's standard buttons), so the
// window speaks one language throughout.
#pragma once

#include <QString>

namespace iploc {

// Installs Qt's zh_CN translation catalogue ("qtbase") from Qt's translations directory
// into the running application and makes Chinese (China) the default locale, which the
// file dialog uses for its dates and sizes. Returns false when the catalogue cannot be
// loaded (Debian package qt6-translations-l10n missing); Qt's texts then stay English.
// Call it once, after the QApplication is made.
bool InstallChineseQtTranslations();

// The directory the catalogue is loaded from.
QString QtTranslationsDirectory();

} // namespace iploc
