// The JCAMP-DX export against a reader written here from the standard's
// text (JCAMP-DX 5.01: labelled data records, blocks and link blocks, and
// the ordinate forms AFFN, SQZ, DIF and DUP with the check value), not from
// the writer.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/jcampFile.h"
#include "data/ppmScale.h"

using namespace mirvale;

namespace {

// A label compared as the standard says: without spaces, dashes, slashes
// and underscores, upper case.
std::string label(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '-' || c == '/' || c == '_') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

struct TBlock {
  std::map<std::string, std::string> records;
  // (X of the line, its ordinates) for every line of ##XYDATA, with the
  // check values taken away: X is that of the check value where there is
  // one, the point before the line's first ordinate here.
  struct TLine {
    double x;
    std::vector<double> y;
    bool checked;
  };
  std::vector<TLine> lines;
  std::vector<double> y() const {
    std::vector<double> all;
    for (const auto& l : lines) all.insert(all.end(), l.y.begin(), l.y.end());
    return all;
  }
};

// The ordinates of one line of (X++(Y..Y)) in any mixture of the forms:
// AFFN (numbers parted by blanks, commas or their signs), SQZ (@, A-I, a-i
// stand for a first digit 0, 1-9, -1 to -9), DIF (%, J-R, j-r: a
// difference from the ordinate before) and DUP (S-Z, s: the ordinate or
// difference before stands 1-9 times in all). `endsInDif` tells whether
// the line's last ordinate came from a difference; the caller then takes
// the next line's first ordinate as the check value.
std::vector<double> ordinates(const std::string& text, double& x, bool& endsInDif) {
  struct TToken {
    enum { affn, sqz, dif, dup } kind;
    std::string digits;
  };
  std::vector<TToken> tokens;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    auto start = [&](decltype(TToken::kind) kind, std::string first) { tokens.push_back({kind, std::move(first)}); };
    if (c == ' ' || c == ',' || c == '\t') {
      if (!tokens.empty() && tokens.back().kind == TToken::affn && !tokens.back().digits.empty()) tokens.push_back({TToken::affn, ""});
      continue;
    }
    if (c == '@') {
      start(TToken::sqz, "0");
    } else if (c >= 'A' && c <= 'I') {
      start(TToken::sqz, std::string(1, static_cast<char>('1' + c - 'A')));
    } else if (c >= 'a' && c <= 'i') {
      start(TToken::sqz, "-" + std::string(1, static_cast<char>('1' + c - 'a')));
    } else if (c == '%') {
      start(TToken::dif, "0");
    } else if (c >= 'J' && c <= 'R') {
      start(TToken::dif, std::string(1, static_cast<char>('1' + c - 'J')));
    } else if (c >= 'j' && c <= 'r') {
      start(TToken::dif, "-" + std::string(1, static_cast<char>('1' + c - 'j')));
    } else if (c >= 'S' && c <= 'Z') {
      start(TToken::dup, std::string(1, static_cast<char>('1' + c - 'S')));
    } else if (c == 's') {
      start(TToken::dup, "9");
    } else if (c == '+' || c == '-') {
      start(TToken::affn, std::string(1, c));
    } else {
      if (tokens.empty() || (tokens.back().kind == TToken::affn && tokens.back().digits.empty() && false)) {
        tokens.push_back({TToken::affn, ""});
      }
      if (tokens.empty()) tokens.push_back({TToken::affn, ""});
      tokens.back().digits += c;
    }
  }
  std::vector<TToken> used;
  for (const TToken& t : tokens) {
    if (!(t.kind == TToken::affn && t.digits.empty())) used.push_back(t);
  }
  EXPECT_FALSE(used.empty());
  EXPECT_EQ(used[0].kind, TToken::affn) << text;
  x = std::stod(used[0].digits);
  std::vector<double> y;
  endsInDif = false;
  double lastDifference = 0;
  for (std::size_t i = 1; i < used.size(); ++i) {
    const TToken& t = used[i];
    if (t.kind == TToken::dup) {
      const int count = std::stoi(t.digits);
      EXPECT_FALSE(y.empty());
      for (int k = 1; k < count; ++k) y.push_back(endsInDif ? y.back() + lastDifference : y.back());
      continue;
    }
    const double v = std::stod(t.digits);
    if (t.kind == TToken::dif) {
      EXPECT_FALSE(y.empty()) << text;
      lastDifference = v;
      y.push_back(y.back() + v);
      endsInDif = true;
    } else {
      y.push_back(v);
      endsInDif = false;
    }
  }
  return y;
}

// The blocks of a file; a link block's own records come first, then its
// blocks.
std::vector<TBlock> readJcamp(const std::string& text) {
  std::vector<TBlock> blocks;
  std::vector<std::size_t> open;
  std::istringstream in(text);
  std::string line;
  bool inData = false, previousEndsInDif = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const std::size_t comment = line.find("$$"); comment != std::string::npos) line.erase(comment);
    if (line.rfind("##", 0) == 0) {
      const std::size_t eq = line.find('=');
      const std::string name = label(line.substr(2, eq - 2));
      std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      inData = false;
      if (name == "TITLE") {
        blocks.push_back({});
        open.push_back(blocks.size() - 1);
      }
      EXPECT_FALSE(open.empty()) << line;
      if (open.empty()) continue;
      TBlock& b = blocks[open.back()];
      if (name == "END") {
        open.pop_back();
        continue;
      }
      b.records[name] = value;
      if (name == "XYDATA") {
        EXPECT_EQ(label(value), "(X++(Y..Y))");
        inData = true;
        previousEndsInDif = false;
      }
      continue;
    }
    if (!inData || line.empty()) continue;
    EXPECT_LE(line.size(), 80u) << line;
    TBlock& b = blocks[open.back()];
    double x = 0;
    bool endsInDif = false;
    std::vector<double> y = ordinates(line, x, endsInDif);
    const bool checked = previousEndsInDif && !b.lines.empty();
    if (checked) {
      // The check value: the last ordinate of the line before, again.
      EXPECT_FALSE(y.empty());
      EXPECT_EQ(y.front(), b.lines.back().y.back()) << line;
      y.erase(y.begin());
    }
    b.lines.push_back({x, y, checked});
    previousEndsInDif = endsInDif;
  }
  EXPECT_TRUE(open.empty());
  return blocks;
}

double numberOf(const TBlock& b, const std::string& name) { return std::stod(b.records.at(name)); }

}  // namespace

// The reader itself on ordinates written by hand in each form.
TEST(JcampReader, ReadsEveryOrdinateForm) {
  const std::vector<double> expected = {10, 11, 12, 12, 12, 13, 9, -5, -5, 0};
  for (const std::string& data : {std::string("0 10 11 12 12 12 13 9 -5 -5 0"), std::string("0 10,11,12,12,12,13,9-5-5+0"),
                                  std::string("0A0A1A2A2A2A3Iee@"), std::string("0A0JJ%%Jmj4%N"),
                                  std::string("0A0JT%TJmj4%N"), std::string("0A0JT%TJ\r\n5A3mj4%N")}) {
    SCOPED_TRACE(data);
    const std::vector<TBlock> blocks = readJcamp("##TITLE= t\r\n##XYDATA= (X++(Y..Y))\r\n" + data + "\r\n##END=\r\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].y(), expected);
  }
}

// A complex spectrum with a ppm scale goes out as a link file of its real
// and imaginary parts, each read back to within YFACTOR with the
// abscissae the scale gives; a time signal goes out as an NMR FID.
TEST(JcampFile, ReadsBackWithinYFactor) {
  constexpr std::uint32_t n = 1000;
  TFID_2D set(50, n);  // 20 kHz wide
  set.Setsf1(400.1f);
  set.carrierMHz = 400.1021;
  set.zeroPpmMHz = 400.1;
  set.add();
  TFID& f = set.FID(0);
  f.domain = TDomain::dmFrequency;
  for (std::uint32_t k = 0; k < n; ++k) {
    // Lines, long flat runs (DUP) and steps of either sign.
    const std::complex<double> z = 3000.0 / std::complex<double>(2, -(k - 300.0)) +
                                   1500.0 / std::complex<double>(5, -(k - 640.0)) + (k > 800 && k < 900 ? 0.0 : 1e-3 * k);
    f.real.sig[k] = z.real();
    f.imag.sig[k] = k >= 950 ? 0 : z.imag();
  }
  f.updateAbs();
  const std::vector<TBlock> blocks = readJcamp(jcampText(set, 0, "test spectrum"));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].records.at("DATATYPE"), "LINK");
  EXPECT_EQ(blocks[0].records.at("BLOCKS"), "2");
  const TPpmScale scale = ppmScale(set);
  for (std::size_t b = 1; b <= 2; ++b) {
    SCOPED_TRACE(b);
    const TBlock& block = blocks[b];
    EXPECT_EQ(block.records.at("JCAMPDX"), "5.01");
    EXPECT_EQ(block.records.at("DATATYPE"), "NMR SPECTRUM");
    EXPECT_EQ(block.records.at("XUNITS"), "HZ");
    EXPECT_DOUBLE_EQ(numberOf(block, ".OBSERVEFREQUENCY"), 400.1);
    EXPECT_EQ(numberOf(block, "NPOINTS"), n);
    // X / observe frequency is the shift: point 0 at +10 kHz from the
    // carrier, which is itself 5.1 ppm.
    EXPECT_NEAR(numberOf(block, "FIRSTX") / 400.1, scale.ppmOfOffset(10000), 1e-9);
    EXPECT_NEAR(numberOf(block, "LASTX") / 400.1, scale.ppmOfOffset(offsetHzOfPoint(set, n, n - 1)), 1e-9);
    const double yFactor = numberOf(block, "YFACTOR");
    const std::vector<double> y = block.y();
    ASSERT_EQ(y.size(), n);
    const THalfFID& channel = b == 1 ? f.real : f.imag;
    for (std::uint32_t k = 0; k < n; ++k) EXPECT_NEAR(y[k] * yFactor, channel.sig[k], 0.5 * yFactor * 1.0001) << k;
    // Each line's X is that of its first ordinate.
    const double step = (numberOf(block, "LASTX") - numberOf(block, "FIRSTX")) / (n - 1);
    std::size_t index = 0;
    for (const TBlock::TLine& l : block.lines) {
      const double first = l.checked ? index - 1.0 : index;
      EXPECT_NEAR(l.x, numberOf(block, "FIRSTX") + step * first, 1e-3) << index;
      index += l.y.size();
    }
  }

  TFID_2D fid(50, 4);
  fid.Setsf1(100);
  fid.add();
  for (std::uint32_t k = 0; k < 4; ++k) fid.FID(0).real.sig[k] = 4.0 - k;
  const std::vector<TBlock> one = readJcamp(jcampText(fid, 0, "fid"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].records.at("DATATYPE"), "NMR FID");
  EXPECT_EQ(one[0].records.at("XUNITS"), "SECONDS");
  EXPECT_DOUBLE_EQ(numberOf(one[0], "LASTX"), 3 * 50e-6);
  const double yFactor = numberOf(one[0], "YFACTOR");
  const std::vector<double> y = one[0].y();
  ASSERT_EQ(y.size(), 4u);
  for (std::uint32_t k = 0; k < 4; ++k) EXPECT_NEAR(y[k] * yFactor, 4.0 - k, 0.5 * yFactor) << k;
}

// A Bruker or Varian set is named after its folder, whichever of its files
// (or the folder itself) was read; other files keep their own names.
TEST(JcampFile, TitleNamesTheDataSet) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/data/naphthoic-acid-1h/fid", "naphthoic-acid-1h"},
      {"/data/coffee-2d/ser", "coffee-2d"},
      {"/data/coffee-2d/acqus", "coffee-2d"},
      {"/data/coffee-2d/", "coffee-2d"},
      {"/data/proton/procpar", "proton"},
      {"/data/run/s.sm2p", "s.sm2p"},
      {"fid", "fid"},
  };
  for (const auto& c : cases) EXPECT_EQ(jcampTitle(c.path), c.title) << c.path;
}
