/*
 * Loads one MO catalog for the language taken from the environment or given by the caller, and
 * translates texts through it with their printf-style placeholders checked. InitTranslations
 * clears the current catalog, then tries the full code and then its first two characters, each
 * first from the executable's embedded files and then from the locale folder beside it. The first
 * catalog that parses is published through an atomic shared pointer. Each gettext call loads that
 * pointer, so a lookup sees either the old catalog or the new one as a whole.
 */
#include "core/uTranslate.h"

#include "core/uEmbeddedFiles.h"
#include "core/uMoCatalog.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace cv {

namespace {

// Null means no translation, and gettext then returns its input.
std::atomic<std::shared_ptr<const TMoCatalog>> CurrentCatalog;

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Allows only letters, digits, '_', '@' and '-', up to 64 characters, so a code cannot bring
// separators or dots into the catalog path built from it.
bool IsUsableCode(std::string_view code) {
    if (code.empty() || code.size() > 64)
        return false;
    for (const char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '@' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text. Without this, replacing \n by \r\n would find
    // its own \n again and never end; "a\nb" gives "a\r\nb".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool IsFlagOrWidth(char c) {
    switch (c) {
    case '-':
    case '+':
    case ' ':
    case '#':
    case '.':
    case '*':
    case 'h':
    case 'l':
    case 'j':
    case 'z':
    case 't':
    case 'L':
    case '\'':
        return true;
    default:
        return c >= '0' && c <= '9';
    }
}

} // namespace

std::string ChooseLanguageCode(std::string_view lang, std::string_view userLocale) {
    std::string code;
    if (!lang.empty()) {
        code = std::string(lang);
    } else if (!userLocale.empty()) {
        code = std::string(userLocale);
        // Applies only to the user locale, not to LANG: "no_NO.UTF-8" becomes "nb_NO.UTF-8" and
        // then "nb_NO".
        if (code == "no" || code.starts_with("no_") || code.starts_with("no."))
            code.replace(0, 2, "nb");
    }
    // Drops the encoding after the first dot; without a dot, find gives npos and substr keeps the
    // whole code.
    code = code.substr(0, code.find('.'));
    return IsUsableCode(code) ? code : std::string();
}

std::string LanguageCodeFromEnvironment() {
    // LC_ALL wins over LC_MESSAGES, but ChooseLanguageCode uses either one only when LANG is
    // empty.
    std::string_view userLocale = Environment("LC_ALL");
    if (userLocale.empty())
        userLocale = Environment("LC_MESSAGES");
    return ChooseLanguageCode(Environment("LANG"), userLocale);
}

std::string CatalogName(std::string_view code) {
    return "locale\\" + std::string(code) + "\\LC_MESSAGES\\default.mo";
}

std::vector<std::string> CatalogCandidates(std::string_view code) {
    std::vector<std::string> candidates;
    if (!IsUsableCode(code))
        return candidates;
    candidates.emplace_back(code);
    // "de_AT" gives "de_AT" and then "de"; a two-letter code gives one candidate.
    if (code.size() > 2)
        candidates.emplace_back(code.substr(0, 2));
    return candidates;
}

TTranslationSource InitTranslations(const std::string& executablePath) {
    return InitTranslations(executablePath, LanguageCodeFromEnvironment());
}

TTranslationSource InitTranslations(const std::string& executablePath, std::string_view languageCode) {
    TTranslationSource source;
    source.Code = std::string(languageCode);
    // Clearing first means a failed load leaves texts untranslated rather than in the previous
    // language.
    ResetTranslations();
    const std::vector<std::string> candidates = CatalogCandidates(languageCode);
    if (candidates.empty())
        return source;
    const TEmbeddedFiles embedded = TEmbeddedFiles::Open(executablePath);
    const std::filesystem::path folder = std::filesystem::path(executablePath).parent_path();
    for (const std::string& candidate : candidates) {
        const std::string name = CatalogName(candidate);
        std::optional<TMoCatalog> catalog;
        bool fromExecutable = false;
        if (const auto bytes = embedded.Read(name)) {
            catalog = TMoCatalog::Parse(*bytes);
            // Counts as embedded only when the embedded bytes also parse; otherwise the file
            // beside the executable is tried.
            fromExecutable = catalog.has_value();
        }
        if (!catalog) {
            const auto path = folder / "locale" / candidate / "LC_MESSAGES" / "default.mo";
            catalog = TMoCatalog::LoadFile(path.string());
        }
        if (catalog) {
            CurrentCatalog.store(std::make_shared<const TMoCatalog>(std::move(*catalog)));
            source.Catalog = name;
            source.Embedded = fromExecutable;
            return source;
        }
    }
    return source;
}

void ResetTranslations() {
    CurrentCatalog.store(nullptr);
}

std::vector<std::string> Placeholders(std::string_view text) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // A placeholder runs over flags, width and length to one conversion character: "%-5s of
        // %d" gives "%-5s" and "%d", and a final lone '%' gives "%".
        std::size_t end = i + 1;
        while (end < text.size() && IsFlagOrWidth(text[end]))
            ++end;
        if (end < text.size())
            ++end;
        result.emplace_back(text.substr(i, end - i));
        i = end - 1;
    }
    return result;
}

std::string gettext(std::string_view text) {
    const std::shared_ptr<const TMoCatalog> catalog = CurrentCatalog.load();
    if (!catalog || text.empty())
        return std::string(text);
    // Catalog keys use bare \n, so a text with \r\n is looked up with \n, and the translation gets
    // \r\n back.
    const bool windowsBreaks = text.find("\r\n") != std::string_view::npos;
    const std::string key = windowsBreaks ? ReplaceAll(std::string(text), "\r\n", "\n") : std::string(text);
    const std::string* translation = catalog->Find(key);
    // A translation whose placeholders differ in kind or order from the key's is refused and the
    // original text is used, so formatting never pairs arguments with the wrong conversion.
    if (!translation || Placeholders(*translation) != Placeholders(key))
        return std::string(text);
    if (!windowsBreaks)
        return *translation;
    // Reducing \r\n to \n first keeps a translation that already has \r\n from turning into
    // \r\r\n.
    return ReplaceAll(ReplaceAll(*translation, "\r\n", "\n"), "\n", "\r\n");
}

std::optional<std::string> FormatText(std::string_view format, std::initializer_list<TFormatArg> args) {
    std::string result;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            result += format[i];
            continue;
        }
        // A '%' at the end, a missing or leftover argument, or a kind that does not match its
        // argument gives nullopt instead of a partial text.
        if (i + 1 >= format.size())
            return std::nullopt;
        const char kind = format[++i];
        if (kind == '%') {
            result += '%';
            continue;
        }
        if (next == args.end())
            return std::nullopt;
        const auto& value = next->Value();
        ++next;
        if (kind == 's' && std::holds_alternative<std::string>(value))
            result += std::get<std::string>(value);
        else if (kind == 'd' && std::holds_alternative<long long>(value))
            result += std::to_string(std::get<long long>(value));
        else
            return std::nullopt;
    }
    if (next != args.end())
        return std::nullopt;
    return result;
}

std::string FormatTranslatedArgs(std::string_view key, std::initializer_list<TFormatArg> args) {
    // A translation that does not format falls back to the formatted English key, and when that
    // fails as well, to the key unformatted.
    if (auto translated = FormatText(gettext(key), args))
        return *translated;
    if (auto english = FormatText(key, args))
        return *english;
    return std::string(key);
}

} // namespace cv
