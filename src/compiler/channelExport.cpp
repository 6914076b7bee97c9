/*
 * Writes the channel files in ascending order from channel 1 and returns at the first failure, so
 * the files of lower channels stay on disk.
 */
#include "compiler/channelExport.h"

#include "common/textFile.h"

namespace mirvale {

bool exportChannels(const TnmrPPG& ppg, const std::string& chosen, std::string& error,
                    const std::function<void(int, const std::string&)>& written) {
  for (int c = 1; c <= ppg.NOFChannels(); ++c) {
    const std::string file = replaceExtension(chosen, ".ch" + std::to_string(c));
    if (!writeTextLines(file, ppg.table(c).compiledPPG, &error, "\r\n")) return false;
    if (written) written(c, file);
  }
  return true;
}

}  // namespace mirvale
