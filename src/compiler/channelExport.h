// The per-channel export files of a compiled program: channel c's lines,
// each ended by CR LF, in `chosen` with its extension replaced by ".ch" and
// c. The window's "Export to File" and `mirvale compile --export` write the
// same bytes through it.
#pragma once

#include <functional>
#include <string>

#include "compiler/ppgCompiler.h"

namespace mirvale {

// Writes every channel's file, stopping at the first that cannot be
// written (false, with its message in `error`); `written` hears of each
// file written, with its channel.
bool exportChannels(const TnmrPPG& ppg, const std::string& chosen, std::string& error,
                    const std::function<void(int channel, const std::string& file)>& written = {});

}  // namespace mirvale
