#pragma once
// Qt's own texts (file dialogs, the buttons of message boxes) in the program's language. The
// program's windows are Russian whatever the system's locale, so Qt's Russian translation is loaded
// from the translations installed with Qt (Debian: qt6-translations-l10n), and the default locale
// becomes Russian, whatever LANG says. Without the translation Qt keeps its English texts, the
// locale is Russian all the same, and the program runs as before.
#include <QString>
#include <memory>

class QLocale;
class QTranslator;

class QtTranslations {
public:
    // Loads and installs the translation from folder; an empty folder means Qt's own
    // translations folder. Needs the application object.
    explicit QtTranslations(const QString& folder = {});
    // Removes the translation again and puts the default locale back.
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // True when the translation was found and installed.
    bool Loaded() const { return translator_ != nullptr; }

private:
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<QLocale> previousLocale_;
};
