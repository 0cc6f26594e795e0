// The reader of filter text files (REW's export, Equalizer APO's configuration) over
// arbitrary bytes: what it takes keeps to the ranges, lines are numbered as the text has
// them, a filter it takes reads back the same from a line written of it, CR LF reads
// as LF does, the text decoded holds no control characters, and of Equalizer APO's channel
// sections one is taken, each as the first when asked for.
#include "fuzz_support.h"

#include "model/field_values.h"
#include "tuning/filter_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

using tuning::FilterKind;

// Lines as the text has them, counted without the reader's own split: every CR, every LF
// not after a CR, and a last line without a break. A UTF-8 byte order mark is no text.
int LineCount(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')))
            ++lines;
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        ++lines;
    return lines;
}

void CheckLines(std::string_view text) {
    const auto lines = tuning::TextLines(text);
    FUZZ_CHECK(static_cast<int>(lines.size()) == LineCount(text));
    for (std::string_view line : lines)
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
}

bool IsPass(FilterKind k) {
    return k == FilterKind::LowPass || k == FilterKind::HighPass;
}

bool IsShelf(FilterKind k) {
    return k == FilterKind::LowShelf || k == FilterKind::HighShelf;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return out;
}

// The type's name without its slope, in capitals: "PK", "LSC", ...
std::string TypeName(const tuning::FileFilter& f) {
    return Upper(std::string_view(f.type).substr(0, f.type.find(' ')));
}

void CheckFilter(const tuning::FileFilter& f) {
    // The frequency keeps to the file's range, which holds what the export writes (shelves
    // beyond the band field's), the gain to the band field's.
    const model::NumberScale gain = *model::ScaleOf(model::Coding::Gain);
    FUZZ_CHECK(f.fc >= tuning::kFileFcMin && f.fc <= tuning::kFileFcMax);
    FUZZ_CHECK(f.gainDb >= gain.low && f.gainDb <= gain.high);
    FUZZ_CHECK(f.q >= tuning::kFileQMin && f.q <= tuning::kFileQMax);
    if (IsPass(f.kind))
        FUZZ_CHECK(f.gainDb == 0);
    if (f.slopeDb) {
        FUZZ_CHECK(IsShelf(f.kind));
        FUZZ_CHECK(*f.slopeDb == 6 || *f.slopeDb == 12);
    }
    // The type as written, in single spaces, its name one the reader knows for its kind.
    FUZZ_CHECK(!f.type.empty() && f.type.front() != ' ' && f.type.back() != ' ');
    FUZZ_CHECK(f.type.find("  ") == std::string::npos);
    FUZZ_CHECK(f.type.find_first_of("\t\r\n") == std::string::npos);
    FUZZ_CHECK((f.type.find(' ') != std::string::npos) == f.slopeDb.has_value());
    const std::string name = TypeName(f);
    switch (f.kind) {
    case FilterKind::Peak:
        FUZZ_CHECK(name == "PK" || name == "PEQ");
        break;
    case FilterKind::LowShelf:
        FUZZ_CHECK(name == "LS" || name == "LSC");
        break;
    case FilterKind::HighShelf:
        FUZZ_CHECK(name == "HS" || name == "HSC");
        break;
    case FilterKind::LowPass:
        FUZZ_CHECK(name == "LP" || name == "LPQ");
        break;
    case FilterKind::HighPass:
        FUZZ_CHECK(name == "HP" || name == "HPQ");
        break;
    }
    if (name == "LS" || name == "HS" || name == "LP" || name == "HP")
        FUZZ_CHECK(f.q == 0.7071);
}

void AppendNumber(std::string& out, double v) {
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), res.ptr);
}

// The filter as a line of Equalizer APO's; the shortest decimals read back exactly.
std::string LineOf(const tuning::FileFilter& f) {
    std::string line = "Filter: ON ";
    line.append(f.type);
    line.append(" Fc ");
    AppendNumber(line, f.fc);
    line.append(" Hz");
    if (!IsPass(f.kind)) {
        line.append(" Gain ");
        AppendNumber(line, f.gainDb);
        line.append(" dB");
    }
    const std::string name = TypeName(f);
    const bool takesQ = name == "PK" || name == "PEQ" || name == "LPQ" || name == "HPQ" ||
                        ((name == "LSC" || name == "HSC") && !f.slopeDb);
    if (takesQ) {
        line.append(" Q ");
        AppendNumber(line, f.q);
    }
    return line;
}

void CheckReadsBack(const tuning::FileFilter& f) {
    const tuning::FilterFile again = tuning::ReadFilterText(LineOf(f));
    FUZZ_CHECK(again.problems.empty());
    FUZZ_CHECK(again.filters.size() == 1);
    const tuning::FileFilter& g = again.filters.front();
    FUZZ_CHECK(g.line == 1);
    FUZZ_CHECK(g.kind == f.kind && g.type == f.type);
    FUZZ_CHECK(g.fc == f.fc && g.gainDb == f.gainDb && g.q == f.q && g.slopeDb == f.slopeDb);
}

bool SameReading(const tuning::FilterFile& a, const tuning::FilterFile& b) {
    if (a.filters.size() != b.filters.size() || a.problems.size() != b.problems.size() ||
        a.preampDb != b.preampDb)
        return false;
    for (std::size_t i = 0; i < a.filters.size(); ++i) {
        const auto& f = a.filters[i];
        const auto& g = b.filters[i];
        if (f.line != g.line || f.kind != g.kind || f.type != g.type || f.fc != g.fc ||
            f.gainDb != g.gainDb || f.q != g.q || f.slopeDb != g.slopeDb)
            return false;
    }
    for (std::size_t i = 0; i < a.problems.size(); ++i)
        if (a.problems[i].line != b.problems[i].line || a.problems[i].why != b.problems[i].why)
            return false;
    return true;
}

} // namespace

// What is read of the file: no control character but tab and the breaks, and ASCII text
// as it was.
void CheckDecoded(std::string_view bytes, const std::optional<std::string>& text) {
    if (!text)
        return;
    for (char ch : *text) {
        const auto c = static_cast<unsigned char>(ch);
        FUZZ_CHECK(c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
        FUZZ_CHECK(c != 0x7F);
    }
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    if (ascii)
        FUZZ_CHECK(*text == bytes);
}

// The channel taken is the first the file names; asked for by name, in another case, each
// is taken as the file writes it.
void CheckChannels(std::string_view text, const tuning::FilterFile& file) {
    FUZZ_CHECK(file.apoChannel.empty() == file.apoChannels.empty());
    if (file.apoChannels.empty())
        return;
    FUZZ_CHECK(file.apoChannel == file.apoChannels.front());
    for (std::size_t i = 0; i < file.apoChannels.size() && i < 3; ++i) {
        const tuning::FilterFile again = tuning::ReadFilterText(text, Upper(file.apoChannels[i]));
        FUZZ_CHECK(again.apoChannel == file.apoChannels[i]);
        FUZZ_CHECK(again.apoChannels == file.apoChannels);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tuning::FilterFile file = tuning::ReadFilterText(bytes);
    if (bytes.size() > tuning::kFilterFileMaxBytes) {
        FUZZ_CHECK(file.filters.empty() && !file.preampDb);
        FUZZ_CHECK(file.problems.size() == 1 && file.problems.front().line == 0);
        return 0;
    }
    const std::optional<std::string> decoded = tuning::DecodedText(bytes);
    CheckDecoded(bytes, decoded);
    if (!decoded) {
        FUZZ_CHECK(file.filters.empty() && !file.preampDb && file.notApplied.empty());
        FUZZ_CHECK(file.problems.size() == 1 && file.problems.front().line == 0 &&
                   file.problems.front().why == tuning::kNotTextFile);
        return 0;
    }
    const std::string_view text = *decoded;
    CheckChannels(bytes, file);
    // The split's own check walks every byte again; a few lines are enough for it.
    if (text.size() <= 4096)
        CheckLines(text);

    const int lines = LineCount(text);
    int previous = 0;
    for (const tuning::FileFilter& f : file.filters) {
        FUZZ_CHECK(f.line > previous && f.line <= lines);
        previous = f.line;
        CheckFilter(f);
    }
    previous = 0;
    for (const tuning::LineProblem& p : file.problems) {
        // A line 0 problem only for a channel the file has no section for, never asked here.
        FUZZ_CHECK(p.line > previous && p.line <= lines);
        previous = p.line;
        FUZZ_CHECK(!p.why.empty());
        // A line gives a filter or a problem, never both.
        FUZZ_CHECK(std::none_of(file.filters.begin(), file.filters.end(),
                                [&](const tuning::FileFilter& f) { return f.line == p.line; }));
    }
    if (file.preampDb)
        FUZZ_CHECK(std::isfinite(*file.preampDb));
    previous = 0;
    for (const tuning::LineProblem& p : file.notApplied) {
        FUZZ_CHECK(p.line > previous && p.line <= lines);
        previous = p.line;
        FUZZ_CHECK(!p.why.empty());
    }

    // Written again, the first filters read back as they were.
    const std::size_t rewritten = std::min<std::size_t>(file.filters.size(), 8);
    for (std::size_t i = 0; i < rewritten; ++i)
        CheckReadsBack(file.filters[i]);

    // With CR LF for every LF, the same lines and the same reading. The text goes behind a
    // UTF-8 byte order mark, which is dropped and takes the rest as it is: decoded text may
    // itself begin with bytes that read as a UTF-16 mark (a UTF-8 mark, then FE FF).
    if (text.size() <= 4096 && text.find('\r') == std::string_view::npos) {
        std::string crlf = "\xEF\xBB\xBF";
        for (char c : text) {
            if (c == '\n')
                crlf.push_back('\r');
            crlf.push_back(c);
        }
        FUZZ_CHECK(SameReading(file, tuning::ReadFilterText(crlf)));
        FUZZ_CHECK(tuning::ReadFilterText(crlf).notApplied.size() == file.notApplied.size());
    }
    return 0;
}
