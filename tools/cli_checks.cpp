/*
 * Builds two CLI11 validators for option text; each returns an empty string to accept the text, or
 * a message that the parser shows to refuse it.
 */
#include "cli_checks.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tarvex_tool {

CLI::Validator positive() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            if (!CLI::detail::lexical_cast(text, value)) return "'" + text + "' is not a number";
            // Written as !(value > 0) so that NaN is refused along with zero and negative numbers.
            if (!(value > 0)) return "must be greater than 0, not " + text;
            return "";
        },
        "> 0", "positive");
}

CLI::Validator fitsIn64Bits() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // Reset first because strtoull sets errno only on failure, never to clear it.
            errno = 0;
            char* end = nullptr;
            std::strtoull(text.c_str(), &end, 0);  // as the parser reads it
            // Only overflow is refused here; text that is not a number is left to the option's own
            // conversion.
            if (errno == ERANGE) return "'" + text + "' is more than " + std::to_string(UINT64_MAX);
            return "";
        },
        "", "64-bit");
}

}  // namespace tarvex_tool
