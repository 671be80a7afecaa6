// The texts the run shows and logs, spelled exactly, trailing blanks included.
#pragma once

#include <string_view>

#include "common/version.h"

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

inline constexpr std::string_view kStartedLine = "Tarsier (" TARSIER_VERSION ") Started";
inline constexpr std::string_view kEndedNormallyLine = "Tarsier (" TARSIER_VERSION ") Ended Normally";
inline constexpr std::string_view kEndedAbnormallyLine = "Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY";

// A run that finds the board lock taken: the log line after its stamp.
inline constexpr std::string_view kBoardBusyLine = "Tarsier (" TARSIER_VERSION ") Not run: another run holds TARSIER.LCK";
// The line for each node whose busy flag someone else held: the count, the
// node and the flag, e.g. "Left for the next run: 3 netmail for busy node
// 1:234/10 (OUT/00ea000a.bsy)".
inline constexpr std::string_view kLeftStart = "Left for the next run: ";
inline constexpr std::string_view kLeftMiddle = " netmail for busy node ";
// The messages a failure took back out of the outbound after their log lines.
inline constexpr std::string_view kTakenBackStart = "Taken back: ";
inline constexpr std::string_view kTakenBackEnd =
    " netmail logged above are not in the outbound and not marked; the next run sends them.";
inline constexpr std::string_view kBatchLeft = "the last run's unfinished batch, nothing new: its node is busy ";
