#pragma once
// Numbers as text for what the user reads (control values, levels, rates): the "C" form, with a
// point for the decimal mark and no grouping, whatever locale the process runs under. The
// plug-in lives in its host's process, whose locale may be any, and printf's "%f" follows it.
//
// Pure functions, any thread; they allocate the returned text.

#include <string>

namespace kestova::domain {

// `value` with exactly `decimals` digits after the point, rounded as printf's "%.*f" rounds
// (correctly, from the exact binary value, ties to even); a negative value that rounds to zero
// keeps its "-". With `plus`, a value that is not negative (zero included) starts with "+",
// as printf's "%+.*f" writes it.
std::string fixed_text(double value, int decimals, bool plus = false);

// A level read out with its sign always written and one decimal: "-12.3 dB", "+0.0 dB". The
// master strip's peak and the save dialog's master level both read this way.
std::string signed_db_text(double db);

}  // namespace kestova::domain
