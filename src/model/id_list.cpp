/*
 * Converts between a user's list of device ids and sorted id numbers. ParseIdList cuts the text at
 * commas, checks each part completely before marking its ids in a table, and stops at the first
 * error. IdListText goes the other way, joining runs of neighbouring ids into ranges.
 */
#include "model/id_list.h"

#include "model/system_data.h"
#include "model/value_text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace model {

namespace {

constexpr int kMinId = SystemData::kMinDeviceId;
constexpr int kMaxId = SystemData::kMaxDeviceId;

// The part quoted as the messages name it.
std::string Quoted(std::string_view part) {
    std::string q = "\"";
    q.append(part);
    q.append("\"");
    return q;
}

std::string OutOfRange(std::string_view part, std::string_view number) {
    std::string e = Quoted(part);
    e.append(": ");
    e.append(number);
    e.append(" is not a device id from ");
    e.append(std::to_string(kMinId));
    e.append(" to ");
    e.append(std::to_string(kMaxId));
    return e;
}

std::string NotAPart(std::string_view part) {
    std::string e = Quoted(part);
    e.append(" is neither an id nor a range of ids such as 1-9");
    return e;
}

// The digits of one id; nothing for anything else. A number too large for an int counts as
// one above the range.
std::optional<long long> Number(std::string_view text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Standing in one above the top makes a huge number fail the range check, so the message says
    // it is out of range and not that it is no id.
    if (ec == std::errc::result_out_of_range)
        return static_cast<long long>(kMaxId) + 1;
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace

// ids is filled only after the last part has passed, so it stays empty on an error; given and
// repeated may already hold what earlier parts named.
IdListParse ParseIdList(std::string_view text) {
    IdListParse r;
    if (TrimBlanks(text).empty()) {
        r.error = "the id list is empty";
        return r;
    }
    std::vector<bool> chosen(static_cast<std::size_t>(kMaxId) + 1, false);
    int index = 0;
    while (true) {
        ++index;
        const auto comma = text.find(',');
        const std::string_view raw = text.substr(0, comma);
        const std::string_view part = TrimBlanks(raw);
        // A trailing comma ends up here too: "1," leaves an empty second part.
        if (part.empty()) {
            r.error = "part ";
            r.error.append(std::to_string(index));
            r.error.append(" of the id list is empty");
            return r;
        }
        // Only the first dash splits. In "1-2-3" the end becomes "2-3", which is no number, so the
        // part is refused; "-5" fails on its empty start.
        const auto dash = part.find('-');
        const std::string_view first = TrimBlanks(part.substr(0, dash));
        const std::string_view last =
            dash == std::string_view::npos ? first : TrimBlanks(part.substr(dash + 1));
        const auto from = Number(first);
        const auto to = Number(last);
        if (!from || !to) {
            r.error = NotAPart(part);
            return r;
        }
        // Both ends are checked before the loop below, since the ids index chosen and the start is
        // narrowed to int. A single id has both ends equal and is checked twice with the same
        // result.
        for (auto [number, value] : {std::pair{first, *from}, std::pair{last, *to}}) {
            if (value < kMinId || value > kMaxId) {
                r.error = OutOfRange(part, number);
                return r;
            }
        }
        if (*to < *from) {
            r.error = Quoted(part);
            r.error.append(" runs backwards: write ");
            std::string turned(last);
            turned.append("-");
            turned.append(first);
            r.error.append(Quoted(turned));
            return r;
        }
        // For "1-5,3-4" the second part adds nothing to given, and repeated stays at 3, the first
        // id met again.
        for (int id = static_cast<int>(*from); id <= *to; ++id) {
            if (chosen[static_cast<std::size_t>(id)]) {
                if (!r.repeated)
                    r.repeated = id;
                continue;
            }
            chosen[static_cast<std::size_t>(id)] = true;
            r.given.push_back(id);
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // Walking the table from low to high puts the ids in order without a sort.
    for (int id = kMinId; id <= kMaxId; ++id)
        if (chosen[static_cast<std::size_t>(id)])
            r.ids.push_back(id);
    return r;
}

std::string IdListText(std::span<const int> ids) {
    std::vector<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        if (!text.empty())
            text.append(",");
        text.append(std::to_string(sorted[i]));
        // A range needs at least three ids. For 1, 2, 3, 5, 6 the first run gives "1-3"; the run
        // 5, 6 is too short, so each is written alone.
        if (j >= i + 2) {
            text.append("-");
            text.append(std::to_string(sorted[j]));
            i = j + 1;
        } else {
            ++i;
        }
    }
    return text;
}

} // namespace model
