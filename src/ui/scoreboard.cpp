/*
 * Sorts the players into groups, lays the groups out as a list of rows cut into pages, and draws
 * one page of it as a centred panel. paginate_scoreboard() works on indices alone: a row's value
 * is a player index for a player row and a group number for a header. layout_scoreboard() calls
 * it, draws the chosen page and returns what it showed, and the last two functions turn that
 * result into diagnostic text. Groups are numbered in the same way throughout: teams first, then
 * spectators, then unassigned.
 */
#include "ui/scoreboard.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "draw2d/interface_text.hpp"
#include "ui/map_diagnostics.hpp"

namespace tovek::ui {
namespace {

using draw2d::Rgba;

constexpr Rgba kDim = {0.0f, 0.0f, 0.0f, 0.65f};
constexpr Rgba kPanel = {0.02f, 0.024f, 0.026f, 0.94f};
constexpr Rgba kBright = {0.94f, 0.95f, 0.95f, 1.0f};
constexpr Rgba kGrey = {0.65f, 0.7f, 0.74f, 1.0f};
constexpr Rgba kRule = {0.19f, 0.23f, 0.26f, 1.0f};
constexpr Rgba kHeaderBack = {0.078f, 0.084f, 0.0888f, 1.0f};
constexpr Rgba kOwnBack = {0.117f, 0.126f, 0.1332f, 1.0f};
constexpr Rgba kGold = {1.0f, 0.79f, 0.35f, 1.0f};

// Raises each channel to at least 0.4 so that dark team colours stay readable on the near-black
// panel: (20, 100, 220) becomes about (0.4, 0.4, 0.86).
Rgba team_text_color(const defs::TeamDef& t) {
    return {std::max(t.color[0] / 255.0f, 0.4f), std::max(t.color[1] / 255.0f, 0.4f),
            std::max(t.color[2] / 255.0f, 0.4f), 1.0f};
}

// A group's backgrounds are its text colour darkened: the other groups'
// header and own-row backgrounds are their grey at these same factors.
Rgba scaled(const Rgba& c, float k) { return {c[0] * k, c[1] * k, c[2] * k, 1.0f}; }

// Text left-aligned at x, fitted to a box.
void text_at(draw2d::InterfaceGeometry& g, float x, float y, float box, float s, std::string_view text, const Rgba& c) {
    draw2d::draw_interface_text_aligned(g, {x, y, box}, s, text, c, 0.0f);
}
// Here x is the right edge of the text, which is why callers pass cr and not a column start.
void text_right(draw2d::InterfaceGeometry& g, float x, float y, float box, float s, std::string_view text,
                const Rgba& c) {
    draw2d::draw_interface_text_aligned(g, {x, y, box}, s, text, c, 1.0f);
}

// A player's group: its team's, the spectators' (T) or the unassigned (T + 1);
// none for a team beyond the list or a membership of another kind.
std::optional<std::size_t> scoreboard_group(const ScoreboardPlayer& p, std::size_t team_count) noexcept {
    // A player without a group gets no row and is in no group's count, but still adds to the
    // CONNECTED total.
    if (p.membership == kOnTeam) return p.team < team_count ? std::optional<std::size_t>(p.team) : std::nullopt;
    if (p.membership == kSpectator) return team_count;
    if (p.membership == kNoTeamChosen) return team_count + 1;
    return std::nullopt;
}

}  // namespace

// A page of n rows makes a panel of 20n + 84 units, so subtracting 100 leaves 8 units free above
// and below. At height 720 and s = 1 that is 620 / 20 = 31 rows, a panel of 704. Tiny windows
// still get 3 rows, and the cap at 1e9 keeps the conversion to an integer in range.
std::uint64_t scoreboard_rows_per_page(float height, float s) noexcept {
    const double q = std::floor((static_cast<double>(height) - 100.0 * s) / (20.0 * s));
    const std::uint64_t rows = q > 0 ? static_cast<std::uint64_t>(std::min(q, 1.0e9)) : 0;
    return std::max<std::uint64_t>(3, rows);
}

ScoreboardPages paginate_scoreboard(std::span<const ScoreboardPlayer> players, std::size_t team_count,
                                    std::uint64_t rows_per_page) {
    ScoreboardPages out;
    // There is at least one page, even without players, so callers may subtract one from the page
    // count.
    out.starts.push_back(0);
    // Three rows are the least that fit a team header, its column header and one player. With
    // fewer, a page could hold headers and no player, and the page break below would not guarantee
    // progress.
    const std::uint64_t R = std::max<std::uint64_t>(rows_per_page, 3);
    // The players of every group in list order, in one pass: group g's are
    // grouped[first[g] .. first[g + 1]).
    const std::size_t groups = team_count + 2;
    // Counts are stored one place to the right, so that the running sum turns them into start
    // positions. With two teams and players in groups 1, 0, 3, 1, the counts 0, 1, 2, 0, 1 become
    // 0, 1, 3, 3, 4, and the last entry is the total.
    std::vector<std::size_t> first(groups + 1, 0);
    for (const ScoreboardPlayer& p : players)
        if (const auto g = scoreboard_group(p, team_count)) ++first[*g + 1];
    for (std::size_t g = 0; g < groups; ++g) first[g + 1] += first[g];
    std::vector<std::size_t> grouped(first[groups]);
    // The next free place of each group, starting at the group's first position. For the same four
    // players, grouped ends up as 1, 0, 3, 2.
    std::vector<std::size_t> filled(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < players.size(); ++i)
        if (const auto g = scoreboard_group(players[i], team_count)) grouped[filled[*g]++] = i;

    std::vector<std::size_t> members;
    for (std::size_t group = 0; group < groups; ++group) {
        const bool team = group < team_count;
        members.assign(grouped.begin() + static_cast<std::ptrdiff_t>(first[group]),
                       grouped.begin() + static_cast<std::ptrdiff_t>(first[group + 1]));
        // A team without players still gets its header, which can carry its score; empty spectator
        // and unassigned groups are left out.
        if (!team && members.empty()) continue;
        // Teams rank by more kills, then fewer deaths, then lower id; other groups go by id alone.
        // With kills/deaths of 5/2, 5/1 and 7/9, the order is 7/9, 5/1, 5/2. The id settles ties,
        // so equal scores do not depend on the sort's own order.
        std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            const ScoreboardPlayer& x = players[a];
            const ScoreboardPlayer& y = players[b];
            if (team && x.kills != y.kills) return x.kills > y.kills;
            if (team && x.deaths != y.deaths) return x.deaths < y.deaths;
            return x.id < y.id;
        });
        // Cannot wrap below zero, because a page is closed as soon as it holds R rows.
        const std::uint64_t free = out.starts.back() + R - out.rows.size();
        // Rows that must stay together: a lone header for an empty team, otherwise the headers
        // plus a first player. With R = 10 and 8 rows used, 2 are free, so a team with players
        // starts on the next page.
        const std::uint64_t needed = members.empty() ? 1 : team ? 3 : 2;
        if (free < needed) out.starts.push_back(out.rows.size());
        const auto headers = [&] {
            out.rows.push_back({ScoreboardRow::Kind::GroupHeader, group});
            if (team && !members.empty()) out.rows.push_back({ScoreboardRow::Kind::ColumnHeader, group});
        };
        headers();
        for (const std::size_t m : members) {
            // Checked before a player is added, so a new page is opened only when someone is left
            // to put on it. The headers are repeated there: with R = 3, a team of three fills
            // three pages, starting at rows 0, 3 and 6.
            if (out.rows.size() == out.starts.back() + R) {
                out.starts.push_back(out.rows.size());
                headers();
            }
            out.rows.push_back({ScoreboardRow::Kind::Player, m});
        }
    }
    return out;
}

ScoreboardResult layout_scoreboard(draw2d::InterfaceGeometry& g, const ScoreboardInputs& in, std::uint64_t page) {
    const float s = in.s, w = in.width, h = in.height;
    const std::size_t T = in.teams.size();
    ScoreboardResult result;
    result.rows_per_page = scoreboard_rows_per_page(h, s);
    const ScoreboardPages pages = paginate_scoreboard(in.players, T, result.rows_per_page);
    result.pages = pages.starts.size();
    // A page number past the end shows the last page, as can happen when players leave while a
    // later page is open.
    result.page = std::min<std::uint64_t>(page, result.pages - 1);
    const std::size_t first = pages.starts[result.page];
    const std::size_t last = result.page + 1 < pages.starts.size() ? pages.starts[result.page + 1] : pages.rows.size();
    result.rows_shown = last - first;
    // Counts team members of all pages, not just the one shown.
    for (const auto& p : in.players) result.not_ready += p.membership == kOnTeam && !p.ready;

    const float P = std::min(w - 16.0f * s, 960.0f * s);
    const float x0 = (w - P) / 2.0f;
    const float cl = x0 + 12.0f * s, cr = x0 + P - 12.0f * s, cw = P - 24.0f * s;
    // With several pages the panel keeps its full height, so it does not jump when a short last
    // page is shown; a single page shrinks to its rows, but not below two.
    const std::uint64_t n = result.pages > 1 ? result.rows_per_page : std::max<std::uint64_t>(2, result.rows_shown);
    // The 84 units are 54 above the first row, 10 below the last and 20 for the footer line.
    const float H = static_cast<float>(n) * 20.0f * s + 84.0f * s;
    const float y0 = (h - H) / 2.0f;
    result.panel = {x0, y0, P, H};

    const defs::Ui* ui = in.ui;
    // Null when the UI definition or its scoreboard part is missing; the kills and deaths columns
    // are then not drawn.
    const defs::ScoreboardUi* board = ui && ui->scoreboard ? &*ui->scoreboard : nullptr;
    draw2d::push_solid_quad(g, {0, 0, w, h}, kDim);
    draw2d::push_solid_quad(g, result.panel, kPanel);
    if (ui) text_at(g, cl, y0 + 9.0f * s, 0.6f * cw, s, ui->title, kBright);
    text_right(g, cr, y0 + 9.0f * s, 0.4f * cw, s, std::to_string(in.players.size()) + " CONNECTED", kGrey);
    text_at(g, cl, y0 + 30.0f * s, 0.6f * cw, s, in.roster_title, kGrey);
    if (result.not_ready > 0)
        text_right(g, cr, y0 + 30.0f * s, 0.4f * cw, s, std::to_string(result.not_ready) + " NOT READY", kGrey);
    draw2d::push_solid_quad(g, {cl, y0 + 52.0f * s, cw, s}, kRule);

    // Columns are placed from the right edge inward: PING is 56 wide, and deaths and kills are 64
    // each with gaps of 8. STATUS takes 96 plus a gap of 8 to the left of kills, or of PING when
    // there is no board.
    const float xp = cr - 56.0f * s;
    const float xk = cr - 200.0f * s, xd = cr - 128.0f * s;
    const float xs_team = (board ? xk : xp) - 104.0f * s;
    // Sizes of whole groups, so a header repeated on a later page shows the same number.
    std::vector<std::uint64_t> group_sizes(T + 2, 0);
    for (const auto& p : in.players)
        if (const auto g = scoreboard_group(p, T)) ++group_sizes[*g];
    const auto members_of = [&](std::size_t group) { return group_sizes[group]; };
    // The page's players, sorted by id, with the first life that tells each
    // one's state: one walk of the lives for the page, not one per row.
    struct PageLife {
        std::uint64_t id = 0;
        // Stays empty until a usable life is found; status_of() then reports UNKNOWN.
        std::optional<bool> alive;
    };
    std::vector<PageLife> page_lives;
    for (std::size_t i = first; i < last; ++i)
        if (pages.rows[i].kind == ScoreboardRow::Kind::Player) page_lives.push_back({in.players[pages.rows[i].value].id, {}});
    const auto by_id = [](const PageLife& a, const PageLife& b) { return a.id < b.id; };
    std::sort(page_lives.begin(), page_lives.end(), by_id);
    // Needs the sort above, since unique() removes only neighbouring duplicates. One entry per id
    // lets page_life() find it by binary search.
    page_lives.erase(std::unique(page_lives.begin(), page_lives.end(),
                                 [](const PageLife& a, const PageLife& b) { return a.id == b.id; }),
                     page_lives.end());
    // The pointer refers into page_lives, which must therefore not grow or be reordered from here
    // on.
    const auto page_life = [&](std::uint64_t id) -> PageLife* {
        const auto it = std::lower_bound(page_lives.begin(), page_lives.end(), PageLife{id, {}}, by_id);
        return it != page_lives.end() && it->id == id ? &*it : nullptr;
    };
    if (!page_lives.empty()) {
        for (const ScoreboardLife& life : in.lives) {
            if (!life.present) continue;
            // A life that is not retained counts for 6 ticks after its last update: at tick 100,
            // one updated at 94 is used and one updated at 93 is skipped.
            if (!life.retained && !(in.tick_position - static_cast<double>(life.updated_tick) <= 6.0)) continue;
            PageLife* shown = page_life(life.id);
            // The first usable life in list order decides; later ones with the same id are
            // ignored.
            if (shown != nullptr && !shown->alive) shown->alive = life.alive;
        }
    }
    // The order of the checks matters: an unready player is NOT READY whatever their life says,
    // and the local player's state comes from own_alive, not from the list of lives. The returned
    // views point at string literals, so they stay valid after the call.
    const auto status_of = [&](const ScoreboardPlayer& p) -> std::string_view {
        if (!p.ready) return "NOT READY";
        if (in.own_id && p.id == *in.own_id) return in.own_alive ? "ALIVE" : "DEAD";
        const PageLife* shown = page_life(p.id);
        if (shown != nullptr && shown->alive) return *shown->alive ? "ALIVE" : "DEAD";
        return "UNKNOWN";
    };

    for (std::size_t i = first; i < last; ++i) {
        const ScoreboardRow& row = pages.rows[i];
        const float top = y0 + 54.0f * s + static_cast<float>(i - first) * 20.0f * s;
        const float ty = top + 0.5f * s;
        const Rect box = {cl, top, cw, 20.0f * s};
        // Player rows carry an index and not a group, so the group is worked out again from the
        // membership. Players without a group never get a row, so what remains after the first two
        // cases is the unassigned group.
        const std::size_t group = row.kind == ScoreboardRow::Kind::Player
                                      ? (in.players[row.value].membership == kOnTeam ? in.players[row.value].team
                                         : in.players[row.value].membership == kSpectator ? T
                                                                                           : T + 1)
                                      : row.value;
        const bool team = group < T;
        // Only teams have a STATUS column; for the other groups xs falls back to the PING column.
        const float xs = team ? xs_team : xp;
        switch (row.kind) {
            case ScoreboardRow::Kind::GroupHeader: {
                if (team) {
                    const defs::TeamDef& t = in.teams[group];
                    const Rgba tc = team_text_color(t);
                    draw2d::push_solid_quad(g, box, scaled(tc, 0.12f));
                    draw2d::push_solid_quad(g, {cl, top, 2.0f * s, 20.0f * s}, tc);
                    text_at(g, cl + 8.0f * s, ty, 0.32f * cw - 16.0f * s, s,
                            t.label + " (" + std::to_string(members_of(group)) + ")", tc);
                    // The score list may be shorter than the team list, so the index is checked
                    // before use.
                    if (in.objective && group < in.objective->size()) {
                        const ScoreboardTeamScore& score = (*in.objective)[group];
                        if (ui && ui->markers && ui->markers->model) {
                            const auto& labels = ui->markers->labels;
                            const bool held = score.marker_held;
                            // Label 1 means held, label 0 that the team has no markers, and label
                            // 2 that it has some but holds none. The first and last are drawn in
                            // gold.
                            const std::string& label = held ? labels[1] : score.marker_count == 0 ? labels[0] : labels[2];
                            text_at(g, cl + 0.32f * cw, ty, 0.24f * cw - 8.0f * s, s, label,
                                    held || score.marker_count > 0 ? kGold : kGrey);
                        }
                        const std::string label = ui ? ui->score_label : std::string();
                        std::string text = label + " " + std::to_string(score.score);
                        if (board && board->rounds)
                            text += "  " + (ui ? ui->rounds_label : std::string()) + " " + std::to_string(score.rounds);
                        text_right(g, cr - 4.0f * s, ty, 0.44f * cw, s, text, kBright);
                    }
                } else {
                    draw2d::push_solid_quad(g, box, kHeaderBack);
                    draw2d::push_solid_quad(g, {cl, top, 2.0f * s, 20.0f * s}, kGrey);
                    text_at(g, cl + 8.0f * s, ty, 0.32f * cw - 16.0f * s, s,
                            std::string(group == T ? "SPECTATORS" : "UNASSIGNED") + " (" +
                                std::to_string(members_of(group)) + ")",
                            kGrey);
                    text_at(g, xp, ty, 56.0f * s, s, "PING", kGrey);
                }
                break;
            }
            case ScoreboardRow::Kind::ColumnHeader:
                text_at(g, cl + 8.0f * s, ty, xs - cl - 20.0f * s, s, "PLAYER", kGrey);
                text_at(g, xs, ty, 96.0f * s, s, "STATUS", kGrey);
                if (board) {
                    text_at(g, xk, ty, 64.0f * s, s, board->kills, kGrey);
                    text_at(g, xd, ty, 64.0f * s, s, board->deaths, kGrey);
                }
                text_at(g, xp, ty, 56.0f * s, s, "PING", kGrey);
                break;
            case ScoreboardRow::Kind::Player: {
                const ScoreboardPlayer& p = in.players[row.value];
                const bool own = in.own_id && p.id == *in.own_id;
                Rgba name_color = kBright;
                // The local player's row is tinted at 0.18 of the team colour, a little brighter
                // than the header's 0.12, so the two stay distinguishable.
                if (own && team) {
                    name_color = team_text_color(in.teams[group]);
                    draw2d::push_solid_quad(g, box, scaled(name_color, 0.18f));
                } else if (own) {
                    draw2d::push_solid_quad(g, box, kOwnBack);
                    name_color = kGrey;
                }
                text_at(g, cl + 8.0f * s, ty, xs - cl - 20.0f * s, s, p.name, name_color);
                if (team) {
                    const std::string_view status = status_of(p);
                    text_at(g, xs, ty, 96.0f * s, s, status, kGrey);
                    // Recorded as drawn, so the diagnostic lines cover the team players of the
                    // shown page, in row order.
                    result.statuses.emplace_back(p.id, status);
                }
                if (board) {
                    text_at(g, xk, ty, 64.0f * s, s, std::to_string(p.kills), kBright);
                    text_at(g, xd, ty, 64.0f * s, s, std::to_string(p.deaths), kBright);
                }
                // A player without a measured ping gets a dash, which keeps the unknown value
                // apart from a real 0.
                text_at(g, xp, ty, 56.0f * s, s, p.ping ? std::to_string(*p.ping) : std::string("\u2014"), kGrey);
                break;
            }
        }
    }
    const float fy = y0 + H - 20.0f * s;
    text_at(g, cl, fy, cw, s, "PING IN MS", kGrey);
    if (result.pages > 1)
        text_right(g, cr, fy, cw - 96.0f * s, s,
                   "PAGE " + std::to_string(result.page + 1) + "/" + std::to_string(result.pages), kGrey);
    return result;
}

// The page is stored from zero and printed from one, matching the footer. Here pending is the
// number of unready team members, and capacity is the number of rows a page can hold.
std::string scoreboard_stats_line(const ScoreboardResult& r, std::size_t teams, std::size_t players,
                                  std::uint64_t vertices, std::uint64_t clipped) {
    return "scoreboard_stats page=" + std::to_string(r.page + 1) + " pages=" + std::to_string(r.pages) +
           " teams=" + std::to_string(teams) + " players=" + std::to_string(players) +
           " pending=" + std::to_string(r.not_ready) + " rows=" + std::to_string(r.rows_shown) +
           " capacity=" + std::to_string(r.rows_per_page) + " vertices=" + std::to_string(vertices) +
           " clipped=" + std::to_string(clipped);
}

// Pass the result and the inputs of the same layout call, with the vertices it produced: clipping
// is measured against the window size in the inputs. The summary line comes last, after one line
// per recorded status.
std::vector<std::string> scoreboard_diagnostic_lines(const ScoreboardResult& result, const ScoreboardInputs& in,
                                                     std::span<const draw2d::HudVertex> vertices) {
    std::vector<std::string> lines;
    for (const auto& [id, status] : result.statuses)
        lines.push_back("scoreboard_player id=" + std::to_string(id) + " status=" + std::string(status));
    lines.push_back(scoreboard_stats_line(result, in.teams.size(), in.players.size(), vertices.size(),
                                          clipped_vertices(vertices, in.width, in.height)));
    return lines;
}

}  // namespace tovek::ui
