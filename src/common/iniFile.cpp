/*
 * Keeps an INI table in memory as a list of sections, each with its entries in file order and an
 * index from upper-case key to position. Loading clears the table and fills it line by line; the
 * typed reads all go through value() and the typed writes through writeString(). Loading and
 * writing both look a name up before adding it, so a section or key is held once whatever its
 * case. Comments and lines that do not fit the form are not stored, so text written later lacks
 * them.
 */
#include "common/iniFile.h"

#include "common/numberText.h"
#include "common/textFile.h"

namespace mirvale {

// The pointer goes straight into `entries`, so it holds only until the next add or erase in this
// section.
const TIniFile::TEntry* TIniFile::TSection::find(const std::string& key) const {
  auto at = index.find(toUpperAscii(key));
  return at == index.end() ? nullptr : &entries[at->second];
}

TIniFile::TEntry* TIniFile::TSection::find(const std::string& key) {
  auto at = index.find(toUpperAscii(key));
  return at == index.end() ? nullptr : &entries[at->second];
}

// The caller must have checked that the key is absent: emplace would keep the old position, and
// the second entry would be written out but never found.
void TIniFile::TSection::add(const std::string& key, const std::string& value) {
  // Taken before the push_back, the size is the position the new entry is about to get.
  index.emplace(toUpperAscii(key), entries.size());
  entries.push_back({key, value});
}

void TIniFile::TSection::erase(const std::string& key) {
  auto at = index.find(toUpperAscii(key));
  if (at == index.end()) return;
  const std::size_t k = at->second;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
  index.erase(at);
  // Entries behind the gap have moved up by one, so their positions must follow: after erasing
  // position 1 of 3, the entry indexed at 2 is found at 1. This makes erasing linear in the size
  // of the section.
  for (auto& [name, position] : index)
    if (position > k) --position;
}

TIniFile::TIniFile(const std::string& fileName) { loadFromFile(fileName); }

bool TIniFile::loadFromFile(const std::string& fileName) {
  // The name is kept even when reading fails, so a table started for a missing file can still be
  // saved there without naming it again.
  FFileName = fileName;
  FSections.clear();
  auto bytes = readFileBytes(fileName);
  if (!bytes) return false;
  loadFromText(*bytes);
  return true;
}

void TIniFile::loadFromText(const std::string& text) {
  FSections.clear();
  TSection* current = nullptr;
  for (const std::string& raw : splitLines(withoutByteOrderMark(text))) {
    std::string line = trimBlanks(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      auto close = line.find(']');
      // "[ Data ] x" gives "Data"; without a closing bracket the rest of the line is the name.
      std::string name = trimBlanks(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // A section that appears again continues the earlier one, so its keys join the same entries.
      current = findSection(name);
      if (!current) {
        FSections.push_back({name, {}, {}});
        current = &FSections.back();
      }
      continue;
    }
    auto eq = line.find('=');
    // Keys ahead of the first section header have nowhere to go and are skipped.
    if (eq == std::string::npos || !current) continue;
    std::string key = trimBlanks(line.substr(0, eq));
    // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c".
    std::string value = trimBlanks(line.substr(eq + 1));
    if (key.empty()) continue;
    if (!current->find(key)) current->add(key, value);
  }
}

TIniFile::TSection* TIniFile::findSection(const std::string& name) {
  for (auto& s : FSections)
    if (equalsNoCase(s.name, name)) return &s;
  return nullptr;
}

const TIniFile::TSection* TIniFile::findSection(const std::string& name) const {
  for (const auto& s : FSections)
    if (equalsNoCase(s.name, name)) return &s;
  return nullptr;
}

bool TIniFile::sectionExists(const std::string& section) const { return findSection(section) != nullptr; }

bool TIniFile::valueExists(const std::string& section, const std::string& key) const {
  return value(section, key).has_value();
}

std::vector<std::string> TIniFile::readSections() const {
  std::vector<std::string> names;
  for (const auto& s : FSections) names.push_back(s.name);
  return names;
}

std::vector<std::string> TIniFile::readSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const TSection* s = findSection(section))
    for (const auto& e : s->entries) keys.push_back(e.key);
  return keys;
}

std::optional<std::string> TIniFile::value(const std::string& section, const std::string& key) const {
  const TSection* s = findSection(section);
  if (!s) return std::nullopt;
  if (const TEntry* e = s->find(key)) return e->value;
  return std::nullopt;
}

std::string TIniFile::readString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  auto v = value(section, key);
  return v ? *v : defaultValue;
}

long long TIniFile::readInteger(const std::string& section, const std::string& key, long long defaultValue) const {
  auto v = value(section, key);
  if (!v) return defaultValue;
  // Text that is no whole number, such as "1.5", counts like a missing key and gives the default.
  auto n = parseInteger(*v);
  return n ? *n : defaultValue;
}

double TIniFile::readFloat(const std::string& section, const std::string& key, double defaultValue) const {
  auto v = value(section, key);
  if (!v) return defaultValue;
  auto n = parseNumber(*v);
  return n ? *n : defaultValue;
}

bool TIniFile::readBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // Any whole number but 0 is true; words such as "true" do not parse and give the default.
  return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
  TSection* s = findSection(section);
  if (!s) {
    FSections.push_back({section, {}, {}});
    s = &FSections.back();
  }
  if (TEntry* e = s->find(key)) {
    // Only the value changes; the key keeps its place and its first spelling.
    e->value = value;
    return;
  }
  s->add(key, value);
}

void TIniFile::writeInteger(const std::string& section, const std::string& key, long long value) {
  writeString(section, key, std::to_string(value));
}

void TIniFile::writeFloat(const std::string& section, const std::string& key, double value) {
  writeString(section, key, formatNumber(value));
}

void TIniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void TIniFile::eraseSection(const std::string& section) {
  for (auto it = FSections.begin(); it != FSections.end(); ++it)
    if (equalsNoCase(it->name, section)) {
      // Erasing invalidates the iterator, so the loop must end here; names are unique, so nothing
      // further could match.
      FSections.erase(it);
      return;
    }
}

void TIniFile::deleteKey(const std::string& section, const std::string& key) {
  if (TSection* s = findSection(section)) s->erase(key);
}

std::string TIniFile::toText(const std::string& lineEnd) const {
  std::string out;
  for (size_t i = 0; i < FSections.size(); ++i) {
    if (i > 0) out += lineEnd;
    out += "[" + FSections[i].name + "]" + lineEnd;
    for (const auto& e : FSections[i].entries) out += e.key + "=" + e.value + lineEnd;
  }
  return out;
}

bool TIniFile::saveToFile(const std::string& fileName, std::string* error) const {
  // Saving under another name leaves FFileName as it was, so a later save without a name still
  // goes to the file loaded.
  return writeFileAtomic(fileName.empty() ? FFileName : fileName, toText(), error);
}

}  // namespace mirvale
