// Translation of user-visible texts. The English text is the key: gettext looks it up in the
// catalog of the user's language (text domain "default") and returns it unchanged when there is no
// catalog or no usable entry. The language is chosen once at start-up, before any window exists;
// gettext and the formatting helpers may then be called from any thread.
#pragma once

#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cv {

// The language code: LANG when it is set and not empty, otherwise the user's locale (LC_ALL, then
// LC_MESSAGES) with the language "no" given as "nb"; cut at its first ".". Empty when neither is
// set. Codes that could not name a catalog folder (anything but letters, digits, "_", "@", "-")
// give the empty code, so the environment never reaches outside the locale folder.
std::string ChooseLanguageCode(std::string_view lang, std::string_view userLocale);
// The same from this process's environment.
std::string LanguageCodeFromEnvironment();

// "locale\<code>\LC_MESSAGES\default.mo", the catalog's name relative to the executable's folder
// (with backslashes, as the embedded directory names it).
std::string CatalogName(std::string_view code);
// The codes whose catalogs are tried in order: the full code, then its first two letters.
std::vector<std::string> CatalogCandidates(std::string_view code);

struct TTranslationSource {
    std::string Code;    // the chosen language code, empty for English
    std::string Catalog; // the name of the catalog in use, empty when every text stays English
    bool Embedded = false;
};

// Start-up: chooses the language from the environment and loads its catalog, looking for each
// candidate code first among the files embedded in the executable, then beside it on disk. Call it
// once before the first window is created; it writes nothing to the log (the log starts later).
TTranslationSource InitTranslations(const std::string& executablePath);
// The same for a given language code (tests, tools).
TTranslationSource InitTranslations(const std::string& executablePath, std::string_view languageCode);
// Back to English for every text.
void ResetTranslations();

// The translation of an English text, or the text itself. A "\r\n" in text is looked up as the
// "\n" the catalog keys hold, and comes back as "\r\n". A translation whose placeholders ("%s",
// "%d", ...) differ from the key's in number, kind or order is not used: a damaged catalog must
// never change what the formatting receives.
//
// Outside namespace cv call it as cv::gettext: the C library declares a ::gettext of its own, which a
// "using namespace cv" would otherwise let win for a string literal (the const char* overload makes
// that case ambiguous, so it cannot compile silently wrong).
std::string gettext(std::string_view text);
inline std::string gettext(const char* text) {
    return gettext(std::string_view(text ? text : ""));
}

// The placeholders of a format text in order ("%%" is none); "%" at the very end counts as one.
std::vector<std::string> Placeholders(std::string_view text);

class TFormatArg {
public:
    template <std::integral T> TFormatArg(T value) : FValue(static_cast<long long>(value)) {}
    TFormatArg(std::string value) : FValue(std::move(value)) {}
    TFormatArg(std::string_view value) : FValue(std::string(value)) {}
    TFormatArg(const char* value) : FValue(std::string(value ? value : "")) {}

    const std::variant<long long, std::string>& Value() const { return FValue; }

private:
    std::variant<long long, std::string> FValue;
};

// Fills "%s" with a text and "%d" with a whole number, in order; "%%" gives "%". Nothing when the
// placeholders do not match the arguments in number and kind, or one is not "%s" or "%d": the
// format text is never interpreted by printf.
std::optional<std::string> FormatText(std::string_view format, std::initializer_list<TFormatArg> args);

// Looks key up and fills the translation; falls back to the English key, and to the key unfilled
// when even that does not match the arguments.
std::string FormatTranslatedArgs(std::string_view key, std::initializer_list<TFormatArg> args);

template <class... TArgs> std::string FormatTranslated(std::string_view key, const TArgs&... args) {
    return FormatTranslatedArgs(key, {TFormatArg(args)...});
}

} // namespace cv
