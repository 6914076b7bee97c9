// The readers on whole data sets that real Bruker and Varian instruments
// wrote, against what an independent reader gets from the same files
// (tests/testdata/real/expected.json).
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/dataPageCommands.h"
#include "data/dataSetFiles.h"
#include "data/fft.h"
#include "dataFileFixture.h"

using namespace mirvale;

namespace {

// Ends in a slash because the callers append the folder names directly.
const std::string kRealData = std::string(MIRVALE_TESTDATA_DIR) + "/real/";

// Just enough JSON for expected.json: objects, arrays, numbers, strings
// and null.
struct TJson {
  // The kind tells which one of the fields below is filled. The others keep their defaults, so
  // reading `number` of a string gives 0 and no error.
  enum class TKind { null, number, string, array, object } kind = TKind::null;
  double number = 0;
  std::string text;
  std::vector<TJson> items;
  std::vector<std::pair<std::string, TJson>> members;

  // A linear search that returns the first match. A missing key throws, so a misspelt name ends
  // the test instead of comparing against a default.
  const TJson& operator[](const std::string& key) const {
    for (const auto& [k, v] : members)
      if (k == key) return v;
    throw std::out_of_range("no key " + key);
  }
  const TJson& operator[](std::size_t i) const { return items.at(i); }
};

// A recursive descent over FText. FAt is the position shared by all the functions, and each one
// leaves it just behind what it has consumed.
class TJsonReader {
 public:
  explicit TJsonReader(std::string text) : FText(std::move(text)) {}

  // The first character after white space decides the kind. Objects and arrays call this function
  // again for their contents, so nesting needs no stack of its own.
  TJson value() {
    skip();
    TJson v;
    const char c = peek();
    if (c == '{') {
      v.kind = TJson::TKind::object;
      ++FAt;
      // The comma operator skips white space before each look for the closing brace. Text that
      // ends too early makes peek throw, so the loop cannot run on.
      while (skip(), peek() != '}') {
        std::string key = string();
        skip();
        expect(':');
        // std::move is only a cast; key is emptied when the pair is built, after value() has
        // returned.
        v.members.emplace_back(std::move(key), value());
        skip();
        // A comma is consumed where there is one but not demanded, so this reader does not check
        // the separators.
        if (peek() == ',') ++FAt;
      }
      ++FAt;
    } else if (c == '[') {
      v.kind = TJson::TKind::array;
      ++FAt;
      while (skip(), peek() != ']') {
        v.items.push_back(value());
        skip();
        if (peek() == ',') ++FAt;
      }
      ++FAt;
    } else if (c == '"') {
      v.kind = TJson::TKind::string;
      v.text = string();
    } else if (FText.compare(FAt, 4, "null") == 0) {
      // A new TJson is already of kind null, so only the position moves.
      FAt += 4;
    } else {
      v.kind = TJson::TKind::number;
      std::size_t used = 0;
      // stod stops at the first character that does not belong to the number, and `used` tells how
      // far it got. Words such as true make it throw.
      v.number = std::stod(FText.substr(FAt), &used);
      FAt += used;
    }
    return v;
  }

 private:
  char peek() const {
    if (FAt >= FText.size()) throw std::runtime_error("unexpected end of JSON");
    return FText[FAt];
  }
  void skip() {
    while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt]))) ++FAt;
  }
  void expect(char c) {
    if (peek() != c) throw std::runtime_error(std::string("expected ") + c);
    ++FAt;
  }
  // Takes the text up to the next quote as it stands. Escapes are not interpreted, so
  // expected.json must not use them.
  std::string string() {
    expect('"');
    const std::size_t end = FText.find('"', FAt);
    std::string s = FText.substr(FAt, end - FAt);
    FAt = end + 1;
    return s;
  }

  std::string FText;
  std::size_t FAt = 0;
};

TJson expectedValues() { return TJsonReader(DataFileTest::bytesOf(kRealData + "expected.json")).value(); }

// The set read through the in-memory entry points, from the same files.
std::unique_ptr<TFID_2D> readFromBytes(const TDataSetFiles& files) {
  auto set = std::make_unique<TFID_2D>(0, 0);
  const std::string par = DataFileTest::bytesOf(files.parameterFile);
  const std::string data = DataFileTest::bytesOf(files.dataFile);
  const TDataFormat& format = dataFormat(files.format);
  TFileStatus s = format.readParameterBytes(*set, par, files.parameterFile);
  if (s) s = format.readDataBytes(*set, data, files.dataFile, nullptr);
  EXPECT_TRUE(s.ok) << s.message;
  return set;
}

}  // namespace

TEST(RealDataSets, ReadAsAnIndependentReaderReadsThem) {
  const TJson expected = expectedValues();
  ASSERT_EQ(expected.members.size(), 3u);
  for (const auto& [folder, e] : expected.members) {
    SCOPED_TRACE(folder);
    TDataSetFiles files;
    ASSERT_TRUE(locateDataSet(kRealData + folder, files));
    EXPECT_EQ(files.format, e["format"].text == "Bruker" ? TDataSetFormat::bruker : TDataSetFormat::vnmr);
    EXPECT_EQ(files.dataFile, kRealData + folder + "/" + e["file"].text);

    TFID_2D set(0, 0);
    const TFileStatus s = readDataSet(files, set);
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_EQ(s.warning, "");
    EXPECT_EQ(set.al(), e["al"].number);
    ASSERT_EQ(set.length_2D(), e["fids"].number);
    EXPECT_EQ(set.dw(), static_cast<float>(e["dw_us"].number));
    EXPECT_EQ(set.sf1(), static_cast<float>(e["sf1_MHz"].number));

    // The independent reader gives the stored words; a Varian point is
    // their complex conjugate, so that its spectrum stands the instrument's
    // way round.
    const double imagSign = e["format"].text == "Varian" ? -1 : 1;
    const TFID& first = set.FID(0);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(first.real.sig[k], e["first_points"][k][0].number) << k;
      EXPECT_EQ(first.imag.sig[k], imagSign * e["first_points"][k][1].number) << k;
    }
    const TFID& last = set.FID(set.length_2D() - 1);
    EXPECT_EQ(last.real.sig[100], e["point_100_of_last_fid"][0].number);
    EXPECT_EQ(last.imag.sig[100], imagSign * e["point_100_of_last_fid"][1].number);
    double sumAbs = 0;
    for (std::uint32_t i = 0; i < set.length_2D(); ++i) sumAbs += set.FID(i).abs.Sum();
    EXPECT_NEAR(sumAbs, e["sum_abs"].number, 1e-6 * e["sum_abs"].number);

    // The in-memory entry points read the same points.
    const auto fromBytes = readFromBytes(files);
    ASSERT_EQ(fromBytes->length_2D(), set.length_2D());
    EXPECT_EQ(fromBytes->al(), set.al());
    EXPECT_EQ(fromBytes->dw(), set.dw());
    for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
      EXPECT_EQ(fromBytes->FID(i).real.sig, set.FID(i).real.sig) << i;
      EXPECT_EQ(fromBytes->FID(i).imag.sig, set.FID(i).imag.sig) << i;
    }
  }
}

// A data set added under real/ without its values would go unread.
TEST(RealDataSets, EveryFolderOfDataHasItsValues) {
  std::vector<std::string> folders, listed;
  // Two levels are walked, vendor and data set, and joined as "vendor/set", the form of the keys
  // in expected.json.
  for (const auto& vendor : std::filesystem::directory_iterator(kRealData)) {
    if (!vendor.is_directory()) continue;
    for (const auto& set : std::filesystem::directory_iterator(vendor.path()))
      if (set.is_directory()) folders.push_back(vendor.path().filename().string() + "/" + set.path().filename().string());
  }
  for (const auto& [folder, e] : expectedValues().members) listed.push_back(folder);
  // A directory iterator returns entries in no specified order, so both lists are sorted before
  // they are compared.
  std::sort(folders.begin(), folders.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(folders, listed);
}

// Known lines of the samples stand on their known side of the carrier in
// the spectrum of the first FID. The transform puts higher frequencies to
// the left (lower index), as a spectrum is drawn: index k is
// carrier + (N/2 - k) * SW / N in Hz.
TEST(RealDataSets, SpectraStandTheInstrumentsWayRound) {
  struct TLine {
    const char* folder;
    double carrierPpm;  // of the set's own reference
    double swHz;
    double sf1MHz;
    double linePpm;
    const char* what;
  };
  const TLine lines[] = {
      // O1 7501.95 Hz over BF1 500.13 MHz; acetone-d6's residual quintet.
      {"bruker/naphthoic-acid-1h", 7501.95 / 500.13, 17482.5174825175, 500.13, 2.05, "acetone-d5"},
      // sw / 2 - rfl + rfp over sfrq (6009.6 - 1240.7 + 37.2 Hz); in cd3od.
      {"vnmr/proton", (12019.2307692 / 2 - 1240.69360581 + 37.1892340354) / 599.8311617, 12019.2307692, 599.8311617,
       4.87, "HOD"},
      {"vnmr/proton", (12019.2307692 / 2 - 1240.69360581 + 37.1892340354) / 599.8311617, 12019.2307692, 599.8311617,
       3.31, "CHD2OD"},
  };
  for (const TLine& line : lines) {
    SCOPED_TRACE(std::string(line.folder) + " " + line.what);
    TDataSetFiles files;
    ASSERT_TRUE(locateDataSet(kRealData + line.folder, files));
    TFID_2D set(0, 0);
    ASSERT_TRUE(readDataSet(files, set).ok);
    std::vector<double> re = set.FID(0).real.sig, im = set.FID(0).imag.sig;
    const std::uint32_t n = static_cast<std::uint32_t>(re.size());
    ASSERT_EQ(n & (n - 1), 0u);
    fftForwardCentred(re.data(), im.data(), n);
    // The largest magnitude within 0.05 ppm of an index.
    const double pointsPerPpm = n * line.sf1MHz / line.swHz;
    auto peakNear = [&](double index) {
      double peak = 0;
      const double half = 0.05 * pointsPerPpm;
      for (auto k = static_cast<std::int64_t>(index - half); k <= static_cast<std::int64_t>(index + half); ++k)
        if (k >= 0 && k < n) peak = std::max(peak, std::hypot(re[k], im[k]));
      return peak;
    };
    const double offset = (line.carrierPpm - line.linePpm) * pointsPerPpm;
    ASSERT_GT(offset, 0.0) << "the line lies below the carrier";
    const double atLine = peakNear(n / 2.0 + offset);
    const double atMirror = peakNear(n / 2.0 - offset);
    EXPECT_GT(atLine, 20 * atMirror);
  }
}

TEST(RealDataSets, ImportBrukerDataReadsTheFidOfAOneDimensionalSet) {
  TFID_2D procData(1, 1);
  const TFileStatus s = importBrukerData(procData, kRealData + "bruker/naphthoic-acid-1h/acqus");
  ASSERT_TRUE(s.ok) << s.message;
  EXPECT_EQ(procData.length_2D(), 1u);
  EXPECT_EQ(procData.al(), 8192u);
}
