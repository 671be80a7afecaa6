// The export mark: how a message is kept from being exported twice.
#pragma once

// Rewrites the current message's header from messageHeader with the export
// mark: "." as the sixth character of the time field and "*" after the
// subject's last non-blank character (cut off when the subject is full).
// The names are written in their current form; every other field as read.
// The record written is runState.nextHeaderRecord minus the record count.
void markExported();
