#include "platform/uUserLocale.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

namespace cv {
namespace {

// The separator of a locale the C library knows; empty when it is not installed.
std::string SeparatorOf(const char* name) {
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return {};
    std::string separator = nl_langinfo_l(RADIXCHAR, locale);
    freelocale(locale);
    return separator;
}

std::string LookUpSeparator() {
    // "" resolves LC_ALL, LC_NUMERIC and LANG in the POSIX order.
    std::string separator = SeparatorOf("");
    if (separator.empty()) {
        // A name without its codeset ("de_DE") often exists only as its UTF-8 form.
        for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* value = std::getenv(variable);
            if (!value || !*value)
                continue;
            std::string name = value;
            name = name.substr(0, name.find_first_of(".@")) + ".UTF-8";
            separator = SeparatorOf(name.c_str());
            break;
        }
    }
    return separator.empty() ? "." : separator;
}

} // namespace

std::string UserDecimalSeparator() {
    static const std::string separator = LookUpSeparator();
    return separator;
}

} // namespace cv
