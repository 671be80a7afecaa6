// The texts the run shows, spelled exactly, trailing blanks included; the
// lines it logs are console/activity_log_lines.h's.
#pragma once

#include <string_view>

#include "common/version.h"
#include "console/activity_log_lines.h"

inline constexpr std::string_view kBanner = "Tarsier - Netmail for RBBS (" TARSIER_VERSION ") ";
inline constexpr std::string_view kNotice =
    "Exports RBBS-PC netmail as FidoNet type-2 packets into the outbound directory.";

inline constexpr std::string_view kCheckpointStage = "Initializing RBBS Checkpoint Record                  ";
inline constexpr std::string_view kLookingStage = "Looking for NEW mail to export                       ";
inline constexpr std::string_view kExtractingStage = "Extracting message text from Netmail Message Base    ";
inline constexpr std::string_view kConvertingStage = "Converting Origin Address to Hex Equivalent          ";
inline constexpr std::string_view kWritingStage = "Writing message to OUTBOUND netmail area             ";

inline constexpr std::string_view kNoNewMail =
    "No New Mail to Export.                                          ";

