/*
 * Splits a text into lines without copying, so the views last only as long as the text's own
 * storage.
 */
#include "model/text_lines.h"

namespace model {

std::vector<std::string_view> TextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        ++i;
        if (c == '\r' && i < n && text[i] == '\n')
            ++i;
        start = i;
    }
    // A text ending in a break has start equal to n here and adds nothing.
    if (start < n)
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace model
