#pragma once

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::social {
class LeaderboardModel;
}

namespace vorpin::page {

// The Leaderboard tab's actions (it shows inside the Social view's state):
// social_board_scope {scope: "global" | "friends"}, social_board_window {window: "lifetime" |
// "monthly" | "weekly"}, social_board_toggle {id} (a row's rigs one by one, or its total).
void registerLeaderboardCommands(CommandRegistry& registry, social::LeaderboardModel& board);

} // namespace vorpin::page
