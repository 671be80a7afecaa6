// The checks of the settings before anything is exported. They sit in the
// run, above the configuration reader and the address parser they combine.
#pragma once

// The checks before anything is exported, each failing with a report that
// names the keyword and its line: ADDRESS and every AKA up to the first
// empty one must be full zone:net/node[.point] addresses (5), MSGBASE an
// existing file (53), OUTBOUND an existing directory (76), neither path
// empty nor past the system's path limit (64), FLAVOR one of the packet
// flavours of the outbound (5; no FLAVOR line gives OUT); then the routes
// and packet passwords (checkRouteSettings, 5); then ORIGIN and the echo
// areas (echo/echo_areas.h: 5, or 53 for a conference's missing file).
void checkSettings();
