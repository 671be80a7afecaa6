// The texts the toss shows, spelled exactly; the lines it logs are
// console/activity_log_lines.h's.
#pragma once

#include <string_view>

#include "common/version.h"
#include "console/activity_log_lines.h"

inline constexpr std::string_view kTossBanner = "Tarsier-toss - Inbound Netmail for RBBS (" TARSIER_VERSION ") ";
inline constexpr std::string_view kTossNotice =
    "Tosses inbound FidoNet netmail packets and bundles into the RBBS-PC message base.";

// A caller is on the board: the rest of the inbound waits for the next run.
inline constexpr std::string_view kCallerOnNode = "A caller is on the board (node ";
inline constexpr std::string_view kLeftForNextRun = "): the inbound is left for the next run";

inline constexpr std::string_view kNothingToToss = "No Inbound Netmail to Toss.";

// The three stage texts are padded to one length of 53 characters (50 + 3, 47 + 6, 45 + 8 blanks),
// so that one shown in the place of another covers it whole.
inline constexpr std::string_view kOpeningStage = "Opening the RBBS Message Base and the toss history   ";
inline constexpr std::string_view kListingStage = "Looking for inbound netmail packets and bundles      ";
inline constexpr std::string_view kTossingStage = "Tossing inbound netmail into the Message Base        ";
