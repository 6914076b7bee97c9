// INI text as nmr.ini, an experiment file and the virtual spectrometer's
// settings: a table written out reads back with the same sections, keys and
// values; the settings read from it, written and read again, give the same
// file; an experiment file that loads is written so that it loads again to
// the same text.
#include "common/iniFile.h"
#include "experiment/configuration/configuration.h"
#include "experiment/queue/experimentFile.h"
#include "fuzzInput.h"
#include "link/sim/simConfig.h"

using namespace mirvale;

namespace {

void checkSameValues(const TIniFile& a, const TIniFile& b) {
  const auto sections = a.readSections();
  fuzz::check(sections == b.readSections(), "sections differ after a write and read");
  for (const std::string& section : sections) {
    const auto keys = a.readSection(section);
    fuzz::check(keys == b.readSection(section), "keys of [" + section + "] differ after a write and read");
    for (const std::string& key : keys)
      fuzz::check(a.value(section, key) == b.value(section, key), "[" + section + "] " + key + " differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TIniFile ini;
  ini.loadFromText(text);
  const std::string written = ini.toText();
  TIniFile again;
  again.loadFromText(written);
  checkSameValues(ini, again);
  fuzz::check(again.toText() == written, "a table written twice gives two texts");

  // nmr.ini: the settings, written and read back, are a fixed point.
  std::vector<std::string> warnings;
  const TConfiguration config = readConfiguration(ini, "/nonexistent-fuzz-folder/", &warnings);
  TIniFile firstWrite;
  writeConfiguration(firstWrite, config);
  const TConfiguration reread = readConfiguration(firstWrite, "/nonexistent-fuzz-folder/");
  TIniFile secondWrite;
  writeConfiguration(secondWrite, reread);
  fuzz::check(firstWrite.toText() == secondWrite.toText(), "nmr.ini settings do not read back as written");

  // The virtual spectrometer's settings.
  (void)readSimConfig(ini, &warnings);

  // An experiment file.
  TExperimentRecord record;
  if (!readExperimentText(text, "fuzz.exp", record).ok) return 0;
  std::string expText;
  fuzz::check(experimentFileText(record, expText).ok, "a loaded experiment file cannot be written");
  TExperimentRecord back;
  const TFileStatus status = readExperimentText(expText, "fuzz.exp", back);
  fuzz::check(status.ok, "a written experiment file does not load: " + status.message);
  std::string expAgain;
  fuzz::check(experimentFileText(back, expAgain).ok && expAgain == expText,
              "an experiment file does not read back as written");
  return 0;
}
