// The Vnmr parameter file and the Bruker Avance "acqus"/"ser" pair, read
// from a whole parameter file of each kind and from variants made here.
#include <gmock/gmock.h>

#include <cmath>

#include "common/textFile.h"
#include "data/dataSetFiles.h"
#include "dataFileFixture.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// MIRVALE_TESTDATA_DIR has to be defined by the build as text that std::string can be made from;
// the kind of instrument is then a folder below it.
const std::string kProcpar = std::string(MIRVALE_TESTDATA_DIR) + "/vnmr/satrec2D.procpar";
const std::string kAcqus = std::string(MIRVALE_TESTDATA_DIR) + "/bruker/acqus";

// The real acqus with one line replaced (or removed, with an empty `by`).
std::string acqusWith(const std::string& line, const std::string& by) {
  std::string text = DataFileTest::bytesOf(kAcqus);
  // The newline is part of the search, so "##$TD= 1" cannot match the beginning of a longer line
  // such as "##$TD= 1024".
  const auto at = text.find(line + "\n");
  // A line that is not found leaves the text as it was and reports nothing here, so the expected
  // values of a case have to differ from those of the real file for this to show.
  if (at == std::string::npos) return text;
  // The newline goes out together with the line, so an empty `by` leaves no blank line behind.
  text.replace(at, line.size() + 1, by.empty() ? "" : by + "\n");
  return text;
}

}  // namespace

// ------------------------------------------------------------------ Vnmr

TEST(VnmrFile, ArrayedProcparGivesItsParameters) {
  // np 2048 words, sw 40322.58 Hz, sfrq 100.6128391 MHz; beside them sw1,
  // dfrq, npoint and the arrayed tau of 12 values are other parameters.
  TFID_2D set(0, 0);
  ASSERT_TRUE(set.ReadVnmrFile(kProcpar));
  // np counts the real and the imaginary word of a point separately, so 2048 words make 1024
  // points.
  EXPECT_EQ(set.al(), 1024u);
  // The dwell time in microseconds is the reciprocal of the width in Hz, here about 24.8. The
  // quotient is formed in double and rounded once to float; exact equality needs the reader to
  // round to the same value.
  EXPECT_EQ(set.dw(), static_cast<float>(1000000.0 / 40322.58));
  EXPECT_EQ(set.sf1(), 100.6128391f);
  EXPECT_EQ(set.fileName, kProcpar);
  // The parameter file sets the values of the set but adds no FID to it.
  EXPECT_EQ(set.length_2D(), 0u);
}

TEST_F(DataFileTest, VnmrNameAndValueLines) {
  // al, dw and sf1 are the values expected after the read. Every set starts at 1, 1 and 2, so
  // these numbers in a row mean that the file left the value alone. Otherwise np is halved (3846
  // gives 1923; 1 gives 0 and is refused) and dw is 1000000 / sw (100000 gives 10).
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    std::uint32_t al;
    float dw;
    float sf1;
  } cases[] = {
      {"np counts both words", "np 7 1 524288 32 2 2 1 11 1 64\n1 16384 \n", true, 8192, 1, 2},
      {"sw1 (the indirect dimension) is not sw", "sw 1 1\n1 100000 \nsw1 1 1\n1 50000 \n", true, 1, 10, 2},
      {"names that begin with np or sfrq are other parameters",
       "np 7\n1 100 \nnpoints 7\n1 64 \nsfrq 1\n1 400 \nsfrqx 1\n1 1 \n", true, 50, 1, 400},
      {"a value of another parameter is not taken", "nproc 7\n1 abc \n", true, 1, 1, 2},
      {"names are read in any case", "SFRQ 1 1\n1 400.5 \nNP 7\n1 100 \n", true, 50, 1, 400.5f},
      {"other parameters and their values are skipped", "tn 2 2\n1 \"H1\" \n0 \nat 1 1\n1 0.5 \n", true, 1, 1, 2},
      {"a value line without its closing space", "np 7\n1 3846\n", true, 1923, 1, 2},
      {"value not a number", "np 7\n1 abc \n", false, 1, 1, 2},
      {"np of one word gives no points", "np 7\n1 1 \n", false, 1, 1, 2},
      {"sw of zero", "sw 1\n1 0 \n", false, 1, 1, 2},
      {"a name line at the end", "np 7 1\n", false, 1, 1, 2},
  };
  for (const auto& c : cases) {
    writeBytes(path("procpar"), c.text);
    TFID_2D set(1, 1);
    // The constructor takes only dw and al, so the starting frequency is set here; 2 differs from
    // the frequencies in the rows and from zero.
    set.Setsf1(2);
    const TFileStatus s = set.ReadVnmrFile(path("procpar"));
    expectParametersRead(s, set, c.ok, c.al, c.dw, c.sf1, path("procpar"), c.what);
  }
  TFID_2D set(1, 1);
  EXPECT_THAT(set.ReadVnmrFile(path("none")).message, HasSubstr("No such file"));
}

// ---------------------------------------------------------------- Bruker

TEST(AvanceFiles, RealAcqusHasNoPointsAndIsBigEndian) {
  // TD 1 is a processed-only data set: whole-number division leaves no point.
  TFID_2D set(0, 0);
  const TFileStatus s = set.ReadAvanceParFile(kAcqus);
  EXPECT_FALSE(s.ok);
  // The message has to name both the file and the key at fault, as the user sees nothing else of
  // the failure.
  EXPECT_THAT(s.message, HasSubstr(kAcqus));
  EXPECT_THAT(s.message, HasSubstr("TD"));
  EXPECT_EQ(set.al(), 0u);
  // BF1, BYTORDA and SW_h stand before TD in the file and keep their values.
  EXPECT_EQ(set.sf1(), 600.13f);
  // 1 stands for big-endian words, the value BYTORDA has in the file.
  EXPECT_EQ(set.avanceByteOrder, 1);
  // 100 microseconds belong to an SW_h of 10000 Hz, by 1000000 / SW_h.
  EXPECT_EQ(set.dw(), 100.0f);
}

TEST_F(DataFileTest, AcqusKeys) {
  // The expected values are those after the read, also after a failed one: what was read before
  // the bad key stays stored. Without its BYTORDA line the real file still has TD 1, so the read
  // fails and al keeps its starting 1, while dw 100 and sf1 600.13 have been taken over. An odd TD
  // loses its last word: 4097 / 2 gives 2048.
  struct Case {
    const char* what;
    // A std::string and not a const char*, because acqusWith returns some of these texts by value
    // and a pointer into them would dangle.
    std::string text;
    bool ok;
    std::uint32_t al;
    float dw;
    float sf1;
    std::int32_t byteOrder;
  } cases[] = {
      {"real file with another TD", acqusWith("##$TD= 1", "##$TD= 2048"), true, 1024, 100, 600.13f, 1},
      {"TD and SW_h", "##$TD= 2048\n##$SW_h= 100000\n", true, 1024, 10, 2, 0},
      {"spaces anywhere, odd TD", "  ##$ TD = 4097 \n##$BYTORDA= 0\n", true, 2048, 1, 2, 0},
      {"names keep their case", "##$td= 2048\n##$sw_h= 5\n##$TD0= 64\n", true, 1, 1, 2, 0},
      {"without BYTORDA the file is little-endian", acqusWith("##$BYTORDA= 1", ""), false, 1, 100, 600.13f, 0},
      {"BYTORDA other than 0 or 1", "##$BYTORDA= 2\n", false, 1, 1, 2, 0},
      {"DTYPA other than 0 or 2", "##$DTYPA= 1\n", false, 1, 1, 2, 0},
      {"SW_h of zero", "##$SW_h= 0\n", false, 1, 1, 2, 0},
      {"BF1 not a number", "##$BF1= <600>\n", false, 1, 1, 2, 0},
  };
  for (const auto& c : cases) {
    writeBytes(path("acqus"), c.text);
    TFID_2D set(1, 1);
    set.Setsf1(2);
    // Starting from big-endian makes the rows that expect 0 meaningful: they show that the reader
    // resets the order when the file gives none, instead of keeping that of an earlier file.
    set.avanceByteOrder = 1;
    const TFileStatus s = set.ReadAvanceParFile(path("acqus"));
    EXPECT_EQ(s.ok, c.ok) << c.what;
    EXPECT_EQ(set.al(), c.al) << c.what;
    EXPECT_EQ(set.dw(), c.dw) << c.what;
    EXPECT_EQ(set.sf1(), c.sf1) << c.what;
    EXPECT_EQ(set.avanceByteOrder, c.byteOrder) << c.what;
    if (!c.ok) {
      EXPECT_THAT(s.message, HasSubstr(path("acqus"))) << c.what;
    }
  }
  // A point format the reader does not know is named in the message.
  writeBytes(path("acqus"), "##$TD= 8\n##$DTYPA= 1\n");
  TFID_2D set(1, 1);
  EXPECT_THAT(set.ReadAvanceParFile(path("acqus")).message, HasSubstr("\"1\" is a point format this program cannot read (DTYPA"));
}

TEST_F(DataFileTest, DtypaTwoIsReadAsDoublesInEitherByteOrder) {
  // Values no 32-bit float holds, so that a 32-bit read shows.
  const double values[8] = {0.1, -2.5e-7, 123456789.123, -1, 1e300, 0, 3.25, -7e-300};
  for (bool bigEndian : {false, true}) {
    // The eight doubles fill 64 bytes. TD 4 means 2 points, or 32 bytes, per FID, so the file
    // holds two FIDs back to back: values[0] to values[3] and values[4] to values[7].
    std::string fid;
    for (double v : values) {
      // Shifting the bit pattern as an integer fixes the order of the bytes whatever the byte
      // order of the machine. Big-endian takes the shifts 56, 48, ... 0, little-endian 0, 8, ...
      // 56.
      const auto w = std::bit_cast<std::uint64_t>(v);
      for (int i = 0; i < 8; ++i) fid.push_back(static_cast<char>(w >> (bigEndian ? 56 - 8 * i : 8 * i)));
    }
    writeBytes(path("acqus"), std::string("##$TD= 4\n##$DTYPA= 2\n##$BYTORDA= ") + (bigEndian ? "1" : "0") + "\n");
    writeBytes(path("fid"), fid);
    TFID_2D set(0, 0);
    // The acqus has to be read first: ReadAvanceDataFile gets only a path, and takes the point
    // count, the word format and the byte order from the set.
    ASSERT_TRUE(set.ReadAvanceParFile(path("acqus")));
    EXPECT_EQ(set.avanceDataType, 2);
    const TFileStatus s = set.ReadAvanceDataFile(path("fid"));
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_EQ(s.warning, "");
    ASSERT_EQ(set.length_2D(), 2u) << bigEndian;
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 2; ++k) {
        // Real and imaginary words alternate, so point k of FID i starts at 4 i + 2 k. Point 1 of
        // FID 1 is (values[6], values[7]), that is (3.25, -7e-300).
        EXPECT_EQ(set.FID(i).real.sig[k], values[4 * i + 2 * k]) << bigEndian << i << k;
        EXPECT_EQ(set.FID(i).imag.sig[k], values[4 * i + 2 * k + 1]) << bigEndian << i << k;
      }
    }
    // Point 1 of FID 0 is (123456789.123, -1). The same formula on point 0 of FID 1 would
    // overflow, as the square of 1e300 is beyond the range of a double.
    EXPECT_EQ(set.FID(0).abs.sig[1], std::sqrt(123456789.123 * 123456789.123 + 1.0));
  }
}

TEST_F(DataFileTest, SerFollowsTheByteOrderOfItsAcqus) {
  // Two FIDs of 4 points, back to back; 16777217 needs 25 bits and becomes
  // 16777216 as a 32-bit float.
  const std::initializer_list<std::int32_t> words = {1,  -2,  3,  -4,  256, 65536,    -65536,      16777217,
                                                     -1, 100, 7,  0,   0,   -2147483647 - 1, 2147483647, 5};
  // The words pair up as (real, imaginary), eight to a FID, so the second row of `words` is FID 1.
  // Its 2147483647 needs 31 bits and rounds up to 2147483648 on the way through a 32-bit float,
  // whereas -2147483648 is a power of two and stays exact.
  const double expectedRe[2][4] = {{1, 3, 256, -65536}, {-1, 7, 0, 2147483648.0}};
  const double expectedIm[2][4] = {{-2, -4, 65536, 16777216}, {100, 0, -2147483648.0, 5}};
  for (bool bigEndian : {true, false}) {
    // TD 8 gives 4 points per FID, so the 16 words make two FIDs.
    std::string acqus = acqusWith("##$TD= 1", "##$TD= 8");
    // 13 is the length of "##$BYTORDA= 1". If that line were not in the text, find would return
    // npos and replace would throw, so a changed test file cannot go unnoticed here.
    if (!bigEndian) acqus.replace(acqus.find("##$BYTORDA= 1"), 13, "##$BYTORDA= 0");
    writeBytes(path("acqus"), acqus);
    writeBytes(path("ser"), int32s(words, bigEndian));
    TFID_2D set(0, 0);
    ASSERT_TRUE(set.ReadAvanceParFile(path("acqus")));
    EXPECT_EQ(set.avanceByteOrder, bigEndian ? 1 : 0);
    TRecordingProgress progress;
    const TFileStatus s = set.ReadAvanceDataFile(path("ser"), progress);
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_EQ(s.warning, "");
    // The bar gets its maximum before it is shown, then one position per FID counted from 0, and
    // is hidden at the end.
    EXPECT_THAT(progress.calls, ElementsAre("max 2", "show", "pos 0", "pos 1", "hide"));
    ASSERT_EQ(set.length_2D(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(set.FID(i).DW(), 100.0f);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(set.FID(i).real.sig[k], expectedRe[i][k]) << bigEndian << i << k;
        EXPECT_EQ(set.FID(i).imag.sig[k], expectedIm[i][k]) << bigEndian << i << k;
        // The magnitude is formed in double from the values after their rounding to 32 bits, not
        // from the integers in the file.
        EXPECT_EQ(set.FID(i).abs.sig[k], std::sqrt(expectedRe[i][k] * expectedRe[i][k] + expectedIm[i][k] * expectedIm[i][k])) << bigEndian << i << k;
      }
    }
  }
}

namespace {

// `count` FIDs of `al` points, point k of FID i being (100 i + k, -k), as
// little-endian 32-bit integers or 64-bit floats, each followed by
// `padTo` - (its size) bytes of a filler that no point holds.
std::string avanceFIDs(int count, int al, bool doubles, int padTo = 0) {
  std::string b;
  // Writes one word with its lowest byte first. The cast to 32 unsigned bits wraps a negative
  // number to its two's complement pattern, so -1 becomes four bytes of FF.
  auto word = [&](std::int64_t v) {
    const std::uint64_t w = doubles ? std::bit_cast<std::uint64_t>(static_cast<double>(v)) : static_cast<std::uint32_t>(v);
    for (int i = 0; i < (doubles ? 8 : 4); ++i) b.push_back(static_cast<char>(w >> (8 * i)));
  };
  for (int i = 0; i < count; ++i) {
    const std::size_t start = b.size();
    for (int k = 0; k < al; ++k) {
      word(100 * i + k);
      word(-k);
    }
    // Counted from the start of this FID, so each one takes padTo bytes in all: 100 integer points
    // leave 1024 - 800 = 224 bytes of filler. padTo must not be below the size of the points,
    // because the difference is unsigned and would wrap to a huge length.
    if (padTo > 0) b.append(start + padTo - b.size(), '\x5a');
  }
  return b;
}

}  // namespace

TEST_F(DataFileTest, SerFIDsPaddedToWholeBlocksOrBackToBack) {
  // 100 points take 800 bytes as integers and 1600 as doubles: padded to
  // 1024 and 2048. 128 integer points fill a block exactly; 16 take 128
  // bytes, so one padded FID is as long as 8 unpadded ones.
  struct Case {
    const char* what;
    const char* file;
    bool doubles;
    int al;
    std::string bytes;
    bool ok;
    int fids;
    const char* inMessage;  // of the failure, or of the warning
    int acqu2sTD = 0;       // the FIDs acqu2s gives; 0: no acqu2s
  } cases[] = {
      {"integers padded", "ser", false, 100, avanceFIDs(3, 100, false, 1024), true, 3, ""},
      // acqu2s decides a size that fits both layouts.
      {"acqu2s: 32 FIDs back to back, not 25 padded", "ser", false, 100, avanceFIDs(32, 100, false), true, 32, "", 32},
      {"acqu2s: 8 FIDs back to back, not 1 padded", "ser", false, 16, avanceFIDs(8, 16, false), true, 8, "", 8},
      {"acqu2s: 1 padded FID, not 8 back to back", "ser", false, 16, avanceFIDs(1, 16, false, 1024), true, 1, "", 1},
      {"integers back to back", "ser", false, 100, avanceFIDs(3, 100, false), true, 3, ""},
      {"doubles padded", "ser", true, 100, avanceFIDs(2, 100, true, 2048), true, 2, ""},
      {"doubles back to back", "ser", true, 100, avanceFIDs(2, 100, true), true, 2, ""},
      {"FIDs that fill their blocks", "ser", false, 128, avanceFIDs(3, 128, false), true, 3, ""},
      {"a size that fits both is read padded", "ser", false, 16, avanceFIDs(1, 16, false, 1024), true, 1,
       "would also fit 8 unpadded FIDs"},
      // A fid filled up to its last block is whole; bytes beyond that block
      // are not.
      {"a fid padded to its block", "fid", false, 100, avanceFIDs(1, 100, false, 1024), true, 1, ""},
      {"a fid is one FID; what follows it is ignored", "fid", false, 100, avanceFIDs(1, 100, false, 1024) + "abcd",
       true, 1, "228 bytes"},
      // A ser whose writing stopped part way gives its whole FIDs, padded
      // as the acquisition software writes them.
      {"cut inside the points of the last FID", "ser", false, 100, avanceFIDs(4, 100, false, 1024).substr(0, 3500),
       true, 3, "ends part way, as if its writing had stopped: 3 whole FIDs of 100 points (padded to 1024 bytes each) "
                "were read, and the 428 bytes after them were ignored."},
      {"cut inside the padding of the last FID", "ser", false, 100, avanceFIDs(3, 100, false, 1024).substr(0, 2900),
       true, 3, "3 whole FIDs of 100 points (padded to 1024 bytes each) were read, and the 52 bytes after them"},
      {"doubles cut inside the second FID", "ser", true, 100, avanceFIDs(2, 100, true, 2048).substr(0, 3000), true, 1,
       "1 whole FID of 100 points (padded to 2048 bytes each) was read, and the 952 bytes after them"},
      {"filled blocks with a partial FID after them", "ser", false, 128, avanceFIDs(2, 128, false) + "abcd", true, 2,
       "2 whole FIDs of 128 points (1024 bytes each) were read, and the 4 bytes after them"},
  };
  for (const auto& c : cases) {
    writeBytes(path("acqus"), "##$TD= " + std::to_string(2 * c.al) + "\n##$DTYPA= " + (c.doubles ? "2" : "0") + "\n");
    writeBytes(path(c.file), c.bytes);
    std::filesystem::remove(path("acqu2s"));
    if (c.acqu2sTD > 0) writeBytes(path("acqu2s"), "##$TD= " + std::to_string(c.acqu2sTD) + "\n");
    TFID_2D set(0, 0);
    ASSERT_TRUE(set.ReadAvanceParFile(path("acqus"))) << c.what;
    const TFileStatus s = set.ReadAvanceDataFile(path(c.file));
    ASSERT_EQ(s.ok, c.ok) << c.what << ": " << s.message;
    if (c.ok) {
      if (*c.inMessage == '\0') {
        EXPECT_EQ(s.warning, "") << c.what;
      } else {
        EXPECT_THAT(s.warning, HasSubstr(c.inMessage)) << c.what;
        EXPECT_THAT(s.warning, HasSubstr(path(c.file))) << c.what;
      }
    } else {
      EXPECT_THAT(s.message, HasSubstr(path(c.file))) << c.what;
      EXPECT_THAT(s.message, HasSubstr(c.inMessage)) << c.what;
    }
    ASSERT_EQ(set.length_2D(), static_cast<std::uint32_t>(c.fids)) << c.what;
    for (int i = 0; i < c.fids; ++i) {
      for (int k = 0; k < c.al; ++k) {
        ASSERT_EQ(set.FID(i).real.sig[k], 100.0 * i + k) << c.what << " FID " << i << " point " << k;
        ASSERT_EQ(set.FID(i).imag.sig[k], -1.0 * k) << c.what << " FID " << i << " point " << k;
      }
    }
  }
}

TEST_F(DataFileTest, SerShorterThanOneFIDGivesNone) {
  writeBytes(path("ser"), int32s({1, 2, 3}, false));
  // Three 32-bit words are 12 bytes, while a FID of 2 points takes 16 as integers and 32 as
  // doubles. No acqus is read, so the point count is that of the constructor.
  TFID_2D set(1, 2);
  const TFileStatus s = set.ReadAvanceDataFile(path("ser"));
  EXPECT_FALSE(s.ok);
  EXPECT_THAT(s.message, HasSubstr(path("ser")));
  EXPECT_EQ(set.length_2D(), 0u);
}

// ------------------------------------------------------ Vnmr binary fid

namespace {

// A Vnmr "fid" of `blocks` blocks of `traces` traces of `points` points,
// point k of trace t of block b being (100 b + 10 t + k, -k), in the word
// format the status bits give. `blocksWritten` blocks are in the file.
std::string vnmrFid(int blocks, int traces, int points, int status, int wordBytes, int blocksWritten,
                    int headerBytesFix = 0) {
  // The lowest `bytes` bytes of v, highest first. Going through an unsigned type keeps the two's
  // complement pattern of a negative number: -3 in two bytes is FF FD.
  auto be = [](std::int64_t v, int bytes) {
    std::string b;
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
    return b;
  };
  // A trace of 4 points in 16-bit words takes 2 * 4 * 2 = 16 bytes.
  const int traceBytes = 2 * points * wordBytes;
  // The file header has 32 bytes: six fields of four bytes, two of two bytes and one of four. The
  // sixth, the bytes per block, includes the 28 bytes of a block header; headerBytesFix falsifies
  // that field alone and leaves the blocks as they are.
  std::string f = be(blocks, 4) + be(traces, 4) + be(2 * points, 4) + be(wordBytes, 4) + be(traceBytes, 4) +
                  be(traces * traceBytes + 28 + headerBytesFix, 4) + be(0, 2) + be(status, 2) + be(1, 4);
  // The header announces `blocks`, but the loop writes `blocksWritten`; a smaller number gives the
  // file of an acquisition that stopped early.
  for (int b = 0; b < blocksWritten; ++b) {
    f += std::string(28, '\0');
    for (int t = 0; t < traces; ++t) {
      for (int k = 0; k < points; ++k) {
        for (double v : {100.0 * b + 10.0 * t + k, -1.0 * k}) {
          // Bit 0x8 marks 32-bit floats, which take four bytes here whatever wordBytes says. The
          // row that combines it with a word size of 2 thus has a header that contradicts itself.
          if (status & 0x8) {
            f += be(std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4);
          } else {
            f += be(static_cast<std::int64_t>(v), wordBytes);
          }
        }
      }
    }
  }
  return f;
}

}  // namespace

TEST_F(DataFileTest, VnmrFidBlocksAndTracesBecomeFIDs) {
  struct Case {
    const char* what;
    std::string fid;
    std::uint32_t al;  // of the set before the read; 0: from the file
    bool ok;
    std::uint32_t fids;
    std::uint32_t traces;   // per block
    const char* inMessage;  // of the failure, or of the warning
  } cases[] = {
      {"16-bit integers, 2 blocks of 3 traces", vnmrFid(2, 3, 4, 0x1, 2, 2), 4, true, 6, 3, ""},
      {"32-bit integers", vnmrFid(1, 2, 4, 0x1 | 0x4, 4, 1), 4, true, 2, 2, ""},
      {"32-bit floats, point count from the file", vnmrFid(3, 1, 5, 0x1 | 0x8 | 0x10, 4, 3), 0, true, 3, 1, ""},
      {"a stopped acquisition keeps its whole blocks", vnmrFid(3, 2, 4, 0x1, 2, 2) + "xy", 4, true, 4, 2,
       "holds 2 of the 3 blocks"},
      {"bytes after the last block", vnmrFid(1, 1, 4, 0x1, 2, 1) + "xyz", 4, true, 1, 1, "3 bytes after"},
      {"np of the parameters differs", vnmrFid(1, 1, 4, 0x1, 2, 1), 8, false, 0, 1,
       "hold 4 points, the parameters give 8"},
      {"word size that does not match the status", vnmrFid(1, 1, 4, 0x1 | 0x8, 2, 1), 4, false, 0, 1, "bytes per word"},
      {"block size that does not match", vnmrFid(1, 1, 4, 0x1, 2, 1, 4), 4, false, 0, 1, "bytes per block"},
      {"no whole block", vnmrFid(1, 2, 4, 0x1, 2, 1).substr(0, 70), 4, false, 0, 2,
       "less than its header and one block"},
      {"no header", "abc", 4, false, 0, 1, "no file header"},
  };
  for (const auto& c : cases) {
    writeBytes(path("fid"), c.fid);
    TFID_2D set(2, 0);
    if (c.al > 0) set.setFileParameters(c.al, 2, 0);
    const TFileStatus s = vnmrFormat().readData(set, path("fid"), nullptr);
    ASSERT_EQ(s.ok, c.ok) << c.what << ": " << s.message;
    EXPECT_THAT(c.ok ? s.warning : s.message, HasSubstr(c.inMessage)) << c.what;
    ASSERT_EQ(set.length_2D(), c.fids) << c.what;
    if (!c.ok) continue;
    for (std::uint32_t i = 0; i < c.fids; ++i) {
      const TFID& f = set.FID(i);
      EXPECT_EQ(f.DW(), 2.0f) << c.what;
      EXPECT_EQ(f.AL(), set.al()) << c.what;
      for (std::uint32_t k = 0; k < f.AL(); ++k) {
        EXPECT_EQ(f.real.sig[k], 100.0 * (i / c.traces) + 10.0 * (i % c.traces) + k) << c.what << i << k;
        // The stored -k read as its conjugate: Varian's quadrature sign.
        EXPECT_EQ(f.imag.sig[k], 1.0 * k) << c.what << i << k;
      }
    }
  }
}

// A Bruker folder without data names both files a set keeps its FIDs in.
TEST_F(DataFileTest, ABrukerFolderWithoutDataNamesSerAndFid) {
  writeBytes(path("acqus"), "##$TD= 8\n");
  TDataSetFiles files;
  ASSERT_TRUE(locateDataSet(folder(), files));
  TFID_2D set(0, 0);
  const TFileStatus s = readDataSet(files, set);
  EXPECT_FALSE(s.ok);
  EXPECT_THAT(s.message, HasSubstr("neither \"" + path("ser") + "\" nor \"" + path("fid") + "\""));
}

// AQ_mod 0 (one receiver channel): every word is a real point with
// imaginary 0, TD of them a FID, DW = 1 / (2 SW_h).
TEST_F(DataFileTest, SingleChannelBrukerDataAreRealPoints) {
  writeBytes(path("acqus"), "##$AQ_mod= 0\n##$TD= 8\n##$SW_h= 1000\n");
  // The words 0, 0, 1, -1, 2, -2, 3, -3 of one FID, as the pairs (k, -k).
  writeBytes(path("fid"), avanceFIDs(1, 4, false));
  TFID_2D set(0, 0);
  ASSERT_TRUE(set.ReadAvanceParFile(path("acqus")));
  EXPECT_EQ(set.al(), 8u);
  EXPECT_EQ(set.dw(), 500.0f);
  const TFileStatus s = set.ReadAvanceDataFile(path("fid"));
  ASSERT_TRUE(s.ok) << s.message;
  EXPECT_EQ(s.warning, "");
  ASSERT_EQ(set.length_2D(), 1u);
  EXPECT_EQ(set.FID(0).real.sig, (std::vector<double>{0, 0, 1, -1, 2, -2, 3, -3}));
  EXPECT_EQ(set.FID(0).imag.sig, std::vector<double>(8, 0.0));
  EXPECT_EQ(set.FID(0).abs.sig, (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));

  writeBytes(path("acqus"), "##$AQ_mod= 0\n##$TD= 7\n");
  ASSERT_TRUE(set.ReadAvanceParFile(path("acqus")));
  EXPECT_THAT(set.ReadAvanceDataFile(path("fid")).message, HasSubstr("odd number of words"));
}
