#pragma once

// The engine's process-wide set-up, done once and explicitly (never through
// static initialisers, whose order across libraries is unspecified): the host
// classes the registry recognises, the registration of host classes from
// their descriptions, the dialects, and the routine libraries, registered in
// their fixed order. Every scripter calls it on construction; a host may call
// it earlier. Not thread-safe: call it from the thread that runs scripts.

namespace vorn {

void StartScriptEngine();

} // namespace vorn
