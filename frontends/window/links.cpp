// SPDX-License-Identifier: MIT
#include "frontends/window/links.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "viewer/view_state.h"

namespace rowscan {

namespace {

// Finds web and mail addresses by laying the screen rows end to end in one string, where a cell's
// offset is row * TEXT_COLUMNS + column. The web search runs first, because the mail search skips
// any '@' inside a range already found. Both append half-open offset ranges to one list, which is
// sorted by start and turned back into cells. Hit testing goes the other way, comparing a cell's
// offset with those of a link's ends.
bool is_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What a URL may hold, printable ASCII without the characters that delimit one in text.
bool is_url_char(char c) { return c > ' ' && c < 0x7F && !std::strchr("<>\"{}|\\^`", c); }

bool is_local_char(char c) { return is_alnum(c) || std::strchr("._%+-", c); }
bool is_domain_char(char c) { return is_alnum(c) || c == '.' || c == '-'; }

// Only the text is folded to lower case, so prefix must be given in lower case. at must not exceed
// text.size(), or the unsigned subtraction wraps.
bool starts_with_nocase(std::string_view text, size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Punctuation that ends a sentence rather than the address, and a closing bracket the address
// did not open. The brackets are counted once, as a run of them would count them again for each.
size_t trim_trailing(std::string_view text, size_t begin, size_t end)
{
    const std::string_view url = text.substr(begin, end - begin);
    std::ptrdiff_t round =
        std::count(url.begin(), url.end(), '(') - std::count(url.begin(), url.end(), ')');
    std::ptrdiff_t square =
        std::count(url.begin(), url.end(), '[') - std::count(url.begin(), url.end(), ']');
    while (end > begin) {
        const char c = text[end - 1];
        if (std::strchr(".,;:!?'*", c)) {
            --end;
            continue;
        }
        std::ptrdiff_t* open_minus_close = c == ')' ? &round : c == ']' ? &square : nullptr;
        if (open_minus_close && *open_minus_close < 0) {
            ++*open_minus_close;
            --end;
            continue;
        }
        break;
    }
    return end;
}

// A host name: labels of letters, digits and hyphens, at least two of them.
bool has_dotted_host(std::string_view host)
{
    // Only the first dot is examined: "example.org" passes, ".org", "org." and "a..b" fail.
    const size_t dot = host.find('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < host.size() &&
           is_alnum(host[dot + 1]);
}

struct Found {
    size_t begin, end;
    std::string target;
};

void find_web(std::string_view text, std::vector<Found>& found)
{
    size_t i = 0;
    while (i < text.size()) {
        const bool boundary = i == 0 || !(is_alnum(text[i - 1]) || text[i - 1] == '.');
        size_t scheme = 0;
        bool www = false;
        if (boundary && starts_with_nocase(text, i, "https://")) {
            scheme = 8;
        } else if (boundary && starts_with_nocase(text, i, "http://")) {
            scheme = 7;
        } else if (boundary && starts_with_nocase(text, i, "www.")) {
            www = true;
        }
        if (scheme == 0 && !www) {
            ++i;
            continue;
        }
        // The host first: a start that is no link costs no more than its host.
        const size_t limit = std::min(text.size(), i + MAX_LINK_CHARACTERS);
        const size_t host_begin = i + scheme;
        size_t host_end = host_begin;
        while (host_end < limit && is_domain_char(text[host_end])) ++host_end;
        const std::string_view host = text.substr(host_begin, host_end - host_begin);
        bool valid = www ? host.size() > 4 && has_dotted_host(host.substr(4))
                         : !host.empty() && is_alnum(host[0]);
        size_t end = host_end;
        if (valid) {
            while (end < limit && is_url_char(text[end])) ++end;
            end = trim_trailing(text, i, end);
            // What the trim left must still hold the host.
            const std::string_view kept =
                text.substr(host_begin, std::min(host_end, end) - host_begin);
            valid = www ? kept.size() > 4 && has_dotted_host(kept.substr(4))
                        : !kept.empty() && is_alnum(kept[0]);
        }
        if (!valid) {
            ++i;
            continue;
        }
        std::string target(text.substr(i, end - i));
        if (www) target = "https://" + target;
        found.push_back({i, end, std::move(target)});
        i = end;
    }
}

void find_mail(std::string_view text, std::vector<Found>& found)
{
    // The web's links, in order and apart: the one that may hold a place is the last to begin
    // at or before it.
    const std::vector<Found> web = found;
    const auto in_web = [&web](size_t at) {
        const auto after = std::upper_bound(web.begin(), web.end(), at,
                                            [](size_t a, const Found& f) { return a < f.begin; });
        return after != web.begin() && at < std::prev(after)->end;
    };
    size_t resume = 0;  // past the last address found
    for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        if (at < resume || in_web(at)) continue;
        const size_t reach = MAX_LINK_CHARACTERS / 2;
        const size_t floor = std::max(resume, at > reach ? at - reach : 0);
        size_t begin = at;
        while (begin > floor && is_local_char(text[begin - 1])) --begin;
        while (begin < at && text[begin] == '.') ++begin;
        size_t end = at + 1;
        const size_t limit = std::min(text.size(), at + 1 + reach);
        while (end < limit && is_domain_char(text[end])) ++end;
        while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
        const std::string_view domain = text.substr(at + 1, end - at - 1);
        const size_t dot = domain.rfind('.');
        bool valid =
            begin < at && dot != std::string_view::npos && dot > 0 && domain.size() - dot - 1 >= 2;
        for (size_t k = dot + 1; valid && k < domain.size(); ++k) {
            valid =
                (domain[k] >= 'a' && domain[k] <= 'z') || (domain[k] >= 'A' && domain[k] <= 'Z');
        }
        if (!valid) continue;
        found.push_back({begin, end, "mailto:" + std::string(text.substr(begin, end - begin))});
        resume = end;
    }
}

CellPos cell_of(size_t index)
{
    return {static_cast<int>(index % TEXT_COLUMNS), static_cast<int>(index / TEXT_COLUMNS)};
}

size_t index_of(CellPos cell)
{
    return static_cast<size_t>(cell.row) * TEXT_COLUMNS + static_cast<size_t>(cell.column);
}

}  // namespace

// Offsets compare in reading order, so a link from column 70 of one row to column 5 of the next
// covers the end of the first and the start of the second, both ends included.
bool Link::covers(CellPos cell) const
{
    const size_t at = index_of(cell);
    return at >= index_of(first) && at <= index_of(last);
}

std::vector<Link> find_links(const std::vector<std::string>& rows)
{
    // The rows one after another: an address that fills a row to its last column runs on into
    // the next, and one that ends short of it ends at the spaces that pad the row.
    std::string text;
    for (const std::string& row : rows) {
        // Each row must take exactly TEXT_COLUMNS characters, or the offsets of later rows would
        // map to the wrong cells.
        std::string padded = row.substr(0, TEXT_COLUMNS);
        padded.resize(TEXT_COLUMNS, ' ');
        text += padded;
    }
    std::vector<Found> found;
    find_web(text, found);
    find_mail(text, found);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.begin < b.begin; });
    std::vector<Link> links;
    links.reserve(found.size());
    // Link::last is inclusive, hence end - 1; a found range is never empty.
    for (const Found& f : found) links.push_back({cell_of(f.begin), cell_of(f.end - 1), f.target});
    return links;
}

std::vector<Link> find_links(const TextScreen& screen)
{
    std::vector<std::string> rows(static_cast<size_t>(rows_shown(screen)));
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            rows[row] += static_cast<char>(character_at(screen, {column, static_cast<int>(row)}));
        }
    }
    return find_links(rows);
}

// The result points into links, so it is valid only while that vector lives unchanged.
const Link* link_at(const std::vector<Link>& links, CellPos cell)
{
    for (const Link& link : links) {
        if (link.covers(cell)) return &link;
    }
    return nullptr;
}

void SheetLinks::use_sheet(const uint8_t* text, size_t size)
{
    if (found_ && size == sheet_.size() && std::equal(sheet_.begin(), sheet_.end(), text)) return;
    sheet_.assign(text, text + size);
    std::vector<std::string> rows;
    rows.reserve(size / TEXT_COLUMNS + 1);
    for (size_t at = 0; at < size; at += TEXT_COLUMNS) {
        const size_t count = std::min<size_t>(TEXT_COLUMNS, size - at);
        rows.emplace_back(reinterpret_cast<const char*>(text + at), count);
    }
    links_ = find_links(rows);
    found_ = true;
}

const Link* SheetLinks::link_at(CellPos screen_cell, int top_row) const
{
    const CellPos cell{screen_cell.column, screen_cell.row + top_row};
    if (cell.row < 0) return nullptr;
    // The links are in order and apart: the one over a cell is the last to begin at or before it.
    const auto after =
        std::upper_bound(links_.begin(), links_.end(), index_of(cell),
                         [](size_t at, const Link& link) { return at < index_of(link.first); });
    if (after == links_.begin() || !std::prev(after)->covers(cell)) return nullptr;
    return &*std::prev(after);
}

int top_row_of(uint16_t start_line)
{
    return start_line == ROW_BEFORE_SHEET ? -1 : start_line / ROW_BYTES;
}

}  // namespace rowscan
