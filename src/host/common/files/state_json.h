// The firmware's state as a JSON document: settings, redraw requests, blink and acquisition
// state, the readout texts as last drawn, the signal source and the rows of the trace on
// screen. Written by --state-json and carried in every PNG screenshot. The layout is the one
// docs/state-document.md documents; STATE_SCHEMA goes up whenever a field changes meaning or
// goes away.
#pragma once

#include <string>
#include <string_view>

inline constexpr int STATE_SCHEMA = 1;

// The PNG text chunk that carries the document.
inline constexpr const char* STATE_PNG_KEY = "hr7413:state";

// The document for the state as it is now. This is the one host module that reads firmware
// structures directly rather than through app/core.h, and it only reads them. It reads them
// unguarded: call it on the firmware thread between passes, or while no firmware thread runs.
// Plain ASCII.
std::string state_json();

// text as a JSON string literal, quotes included: " \ and control characters escaped, bytes
// outside printable ASCII as \u00XX, so the result is always ASCII.
std::string json_quote(std::string_view text);
