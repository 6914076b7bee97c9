// INI text files: "[section]" lines and "key=value" lines. Section and key
// names are compared without regard to case; the first of two equal keys
// counts, as readers of such files have always done. Values are trimmed.
// Numbers are written with "." whatever the locale.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mirvale {

class TIniFile {
 public:
  TIniFile() = default;
  // Reads the file; a missing or unreadable file gives an empty table and
  // loadFromFile returns false.
  explicit TIniFile(const std::string& fileName);
  bool loadFromFile(const std::string& fileName);
  void loadFromText(const std::string& text);

  const std::string& fileName() const { return FFileName; }

  bool sectionExists(const std::string& section) const;
  bool valueExists(const std::string& section, const std::string& key) const;
  // Section names in file order, as written.
  std::vector<std::string> readSections() const;
  // Key names of one section in file order.
  std::vector<std::string> readSection(const std::string& section) const;

  std::optional<std::string> value(const std::string& section, const std::string& key) const;
  std::string readString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  long long readInteger(const std::string& section, const std::string& key, long long defaultValue) const;
  double readFloat(const std::string& section, const std::string& key, double defaultValue) const;
  bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;

  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, long long value);
  void writeFloat(const std::string& section, const std::string& key, double value);
  void writeBool(const std::string& section, const std::string& key, bool value);
  void eraseSection(const std::string& section);
  void deleteKey(const std::string& section, const std::string& key);

  std::string toText(const std::string& lineEnd = "\r\n") const;
  // Writes the table atomically to `fileName` (or to the file it was read from).
  bool saveToFile(const std::string& fileName = "", std::string* error = nullptr) const;

 private:
  struct TEntry {
    std::string key;
    std::string value;
  };
  // Keys in file order, and where each stands by its upper-case name, so
  // that reading or writing a key costs the same in a section of 200 000.
  struct TSection {
    std::string name;
    std::vector<TEntry> entries;
    std::unordered_map<std::string, std::size_t> index;
    const TEntry* find(const std::string& key) const;
    TEntry* find(const std::string& key);
    void add(const std::string& key, const std::string& value);
    void erase(const std::string& key);
  };
  TSection* findSection(const std::string& name);
  const TSection* findSection(const std::string& name) const;

  std::string FFileName;
  std::vector<TSection> FSections;
};

}  // namespace mirvale
