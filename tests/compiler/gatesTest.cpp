// The gate table: reading gate definition files and the output lines each
// kind of gate word raises for its value.
#include <gtest/gtest.h>

#include "compiler/gates.h"
#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

// Builds gate tables from text, files or direct add calls and compares the table's info and
// message texts and the output bits of its words with literal values. The reading tests go through
// TRead, which writes the text to a temporary folder and parses it in its constructor, so a test
// starts with a finished table and its result. The later tests assign output lines by hand to
// check the word arithmetic, then run the compiler to see how a failed read surfaces in its own
// reports.
TlineBitsSet bits(std::initializer_list<int> lines) {
  TlineBitsSet s = 0;
  // The one is widened before the shift because lines of 32 and above would overrun a plain int.
  // Repeating a line changes nothing, since bits are merged with OR.
  for (int l : lines) s |= TlineBitsSet{1} << l;
  return s;
}

// The result is stored in ok instead of being asserted here, because the failure cases need to
// inspect a table whose read returned false.
struct TRead {
  TTempFolder folder;
  std::string fn;
  TGates gates;
  bool ok = false;
  explicit TRead(const std::string& text) {
    fn = folder.write("g.ini", text);
    ok = gates.readFromFile(fn);
  }
};

}  // namespace

TEST(Gates, LogicGateFromFile) {
  TRead r("[tx]\nKind=logic\nBitLength=1\nchannel=1\nTX_0=5\n");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.gates.Count(), 1);
  const TGateControlWord& g = *r.gates.gate[0];
  EXPECT_EQ(g.name, "TX");
  EXPECT_EQ(g.Kind(), TKindOfGate::logic);
  EXPECT_EQ(g.channel(), 1);
  EXPECT_EQ(g.output(), bits({5}));
  EXPECT_EQ(g.caption, "no caption");
  EXPECT_EQ(r.gates.info, std::vector<std::string>{" [Info] : TX (no caption) has been defined as a logic gate having 1 bit length."});
  EXPECT_TRUE(r.gates.messages.empty());
  EXPECT_EQ(r.gates.index("TX"), 0);
  // Section names are stored in upper case, but the lookup does not fold its argument, so a caller
  // must pass the upper-case name; -1 means not found.
  EXPECT_EQ(r.gates.index("tx"), -1);
}

TEST(Gates, KeysIgnoreCaseAndInfoLines) {
  TRead r("[amp]\nKIND=Amplitude\nbitlength=2\nCHANNEL=2\namp_0=7\nAMP_1=70\ncaption=rf amplitude\n"
          "[f]\nkind=AD9858\nBitLength=16\nchannel=3\n" +
          [] {
            std::string s;
            // An AD9858 gate must have 16 assigned bits, so the keys F_0 to F_15 are generated,
            // with bit i on line i.
            for (int i = 0; i < 16; ++i) s += "F_" + std::to_string(i) + "=" + std::to_string(i) + "\n";
            return s;
          }() +
          "Offset=1.5\n[iv]\nKind=integer\nBitLength=3\nchannel=1\niv_0=1\niv_1=2\niv_2=3\n"
          "[ph]\nKind=phase\nBitLength=1\nchannel=1\nph_0=1\n[lv]\nKind=logic_vector\nBitLength=1\nchannel=1\nlv_0=1\n");
  ASSERT_TRUE(r.ok) << (r.gates.messages.empty() ? "" : r.gates.messages[0]);
  const std::vector<std::string> info = {
      " [Info] : AMP (rf amplitude) has been defined as an amplitude gate having 2 bit length.",
      " [Info] : F (no caption) has been defined as an AD9858 (Offset: 1.5 MHz)  gate having 16 bit length.",
      " [Info] : IV (no caption) has been defined as an integer gate having 3 bit length.",
      " [Info] : PH (no caption) has been defined as a phase gate having 1 bit length.",
      " [Info] : LV (no caption) has been defined as a logic_vector gate having 1 bit length."};
  EXPECT_EQ(r.gates.info, info);
  const TGateControlWord& amp = *r.gates.gate[0];
  EXPECT_EQ(amp.channel(), 2);
  // Line 70 is kept as read but raises nothing.
  EXPECT_EQ(amp.getAssignment(1), 70);
  EXPECT_EQ(amp.output(100.0f), bits({7}));
  EXPECT_EQ(r.gates.gate[1]->Offset, 1.5);
  EXPECT_EQ(r.gates.gate[2]->Kind(), TKindOfGate::integer);
}

TEST(Gates, FileProblemsAreAllCollected) {
  // The messages are the expected beginning of the report, not necessarily the whole of it. An
  // empty list therefore checks no wording, just that the read fails.
  struct TCase {
    const char* text;
    std::vector<std::string> messages;  // "FN" stands for the file name
  };
  const TCase cases[] = {
      {"[x]\nKind=logic\nBitLength=2\nchannel=1\nX_0=1\nX_1=2\n",
       {"The bitLength has to be 1 for logic gate parameter \"X\"."}},
      {"[x]\nKind=AD9858\nBitLength=17\nchannel=1\n",
       {"The bitLength has to be 16 for AD9858 gate parameter \"X\". (Length has been changed from 17 to 16 in Ver 0.958 and later)",
        // The section goes on with its 17 bits, none of them assigned.
        "Failed to assign the 0-th bit  for the gate [X]"}},
      {"[x]\nKind=PHASELIST\nBitLength=2\nchannel=1\n", {}},
      {"[x]\nKind=logic\nchannel=1\nX_0=1\n",
       {"In the gate definition file \"FN\", the key \"BitLength\" is missing in the section [X]"}},
      {"[x]\nKind=logic\nBitLength=one\nchannel=1\nX_0=1\n",
       {"Invalid assignment of \"BitLength\" for the section [X] in the gate definition file \"FN\"."}},
      {"[x]\nBitLength=1\nchannel=1\nX_0=1\n",
       {"In the gate difinition file \"FN\", the key \"Kind\" is missing, or syntax is invalid."}},
      {"[x]\nKind=logic\nBitLength=1\nX_0=1\n",
       {"In the gate difinition file \"FN\", the key \"Channel\" is missing for the section [X]."}},
      {"[x]\nKind=logic\nBitLength=1\nchannel=0\nX_0=1\n",
       {"Invalid channel assignment for the section [X] in the gate definition file \"FN\"."}},
      {"[x]\nKind=amplitude\nBitLength=2\nchannel=1\nX_0=1\n", {"Failed to assign the 1-th bit  for the gate [X]"}},
      {"[x]\nKind=logic\nBitLength=1\nchannel=1\nX_0=1.5\n",
       {"Invalid bit assignment \"1.5\" for the key X_0 in the gate definition file \"FN\": the output line must be an integer."}},
      // Problems of several sections are all reported.
      {"[a]\nKind=logic\nBitLength=1\nA_0=1\n[b]\nKind=phase\nBitLength=1\nchannel=1\n",
       {"In the gate difinition file \"FN\", the key \"Channel\" is missing for the section [A].",
        "Failed to assign the 0-th bit  for the gate [B]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TRead r(c.text);
    EXPECT_FALSE(r.ok);
    std::vector<std::string> expected;
    for (std::string m : c.messages) {
      auto p = m.find("FN");
      if (p != std::string::npos) m.replace(p, 2, r.fn);
      expected.push_back(m);
    }
    auto got = r.gates.messages;
    // Extra messages are cut off, as in the 17-bit case, where one unassigned-bit report is listed
    // and more may follow. A report shorter than expected still fails the comparison.
    if (got.size() > expected.size()) got.resize(expected.size());
    EXPECT_EQ(got, expected);
    // The text in memory reads as the file does.
    TGates fromText;
    // Passing the same file name makes messages that quote it identical, so the two complete lists
    // can be compared without trimming.
    EXPECT_FALSE(fromText.readFromText(c.text, r.fn));
    EXPECT_EQ(fromText.messages, r.gates.messages);
  }
}

TEST(Gates, MissingFile) {
  TGates g;
  EXPECT_FALSE(g.readFromFile("/nonexistent/gates.ini"));
  EXPECT_EQ(g.messages, std::vector<std::string>{"Gate definition file \"/nonexistent/gates.ini\" is not found."});
  EXPECT_EQ(g.Count(), 0);
}

TEST(Gates, AddRefusals) {
  TGates g;
  // The type of the third argument selects the rule: an int is a length or order, a double belongs
  // to AD9858, and leaving it out is for LOGIC. Kind names are accepted in either case.
  EXPECT_TRUE(g.add("A", "amplitude", 8));
  EXPECT_FALSE(g.add("A", "PHASE", 8));
  EXPECT_FALSE(g.add("B", "LOGIC", 1));
  EXPECT_FALSE(g.add("C", "PHASE2", 1));
  EXPECT_FALSE(g.add("D", "PHASE"));
  EXPECT_FALSE(g.add("E", "LOGIC", 1.0));
  EXPECT_TRUE(g.add("F", "ad9858", 2.0));
  EXPECT_TRUE(g.add("P", "PHASELIST", 3));
  // The error flag stays set although the two adds just before succeeded; a later success does not
  // clear an earlier refusal.
  EXPECT_TRUE(g.error);
  const std::vector<std::string> expected = {
      "Multiple declaration of the gate variable A", "A logic word does not require length.",
      "Only AMPLITUDE, PHASE, LOGIC, LOGIC_VECTOR, INTEGER, AMPSHAPE, PHASESHAPE, and APSHAPE are allowed.",
      "Only LOGIC is allowed.", "Only AD9858 is allowed."};
  EXPECT_EQ(g.messages, expected);
  EXPECT_EQ(g.Count(), 3);
  EXPECT_EQ(g.gate[2]->Kind(), TKindOfGate::phaselist);
  // Refused adds take no slot, so A, F and P sit at 0, 1 and 2. The cast is unchecked and relies
  // on the kind tested just above; for a phase list the integer given to add ends up in order.
  EXPECT_EQ(static_cast<const TphaseListWord&>(*g.gate[2]).order, 3);
  EXPECT_EQ(g.gate[2]->channel(), 0);
}

TEST(Gates, WordOutputs) {
  TGates g;
  g.add("A", "AMPLITUDE", 8);
  g.add("P", "PHASE", 8);
  g.add("V", "LOGIC_VECTOR", 40);
  g.add("F", "AD9858", 0.0);
  // Bit i goes to line i for both words, so the output set can be read directly as the 8-bit
  // value.
  for (int i = 0; i < 8; ++i) g.gate[0]->gateAssign(i, i), g.gate[1]->gateAssign(i, i);
  for (int i = 0; i < 40; ++i) g.gate[2]->gateAssign(i, i);
  for (int i = 0; i < 16; ++i) g.gate[3]->gateAssign(i, i + 16);
  const TGateControlWord& a = *g.gate[0];
  EXPECT_EQ(a.output(100.0f), 0xFFu);
  // Amplitudes above 100 % are held at full scale. Unclamped, 150 % would be about 382, which does
  // not fit in 8 bits.
  EXPECT_EQ(a.output(150.0f), 0xFFu);
  EXPECT_EQ(a.output(0.0f), 0u);
  // 255 x 50 %, 255 x 90 %, 255 x 10 % and 255 x 30 % are exact halves
  // (127.5, 229.5, 25.5, 76.5): they go to even.
  EXPECT_EQ(a.output(50.0f), 128u);
  EXPECT_EQ(a.output(90.0f), 230u);
  EXPECT_EQ(a.output(10.0f), 26u);
  // This half separates the rounding rules: 76.5 goes to the even 76, where rounding halves up
  // would give 77.
  EXPECT_EQ(a.output(30.0f), 76u);
  EXPECT_EQ(a.output(33.0f), 84u);
  const TGateControlWord& p = *g.gate[1];
  // Phase divides a turn into 256 steps, unlike the 255 of amplitude: 90 / 360 x 256 = 64. A full
  // turn gives 256, which wraps to 0, and negative angles wrap the same way.
  EXPECT_EQ(p.output(90.0f), 64u);
  EXPECT_EQ(p.output(360.0f), 0u);
  EXPECT_EQ(p.output(-360.0f), 0u);
  EXPECT_EQ(p.output(-90.0f), p.output(270.0f));
  // Bits above 31 repeat the value's bits (bit i carries bit i mod 32).
  EXPECT_EQ(g.gate[2]->output(std::int32_t{1}), bits({0, 32}));
  EXPECT_EQ(g.gate[2]->output(std::int32_t{-1}), (TlineBitsSet{1} << 40) - 1);
  // 10 MHz: W = 028F5C29; step 1 of profile 0 writes 29 to address 10 with
  // the strobe on bit 14; step 5 raises only bit 15.
  EXPECT_EQ(ad9858TuningWord(10e6), 0x028F5C29u);
  const TGateControlWord& f = *g.gate[3];
  // 4A29 is the strobe 4000, address 0A in the bits from 8 up, and data byte 29. The shift by 16
  // matches the lines assigned above.
  EXPECT_EQ(f.output(std::int8_t{0}, 10e6, 1), TlineBitsSet{0x4A29} << 16);
  // Step 4 has moved on three addresses to 0D and carries the highest byte of W, 02, while step 1
  // carried the lowest.
  EXPECT_EQ(f.output(std::int8_t{0}, 10e6, 4), TlineBitsSet{0x4D02} << 16);
  // Profiles lie six addresses apart: profile 2 starts at 10 + 2 x 6 = 22, hex 16, and profile -1
  // below at 10 - 6 = 4.
  EXPECT_EQ(f.output(std::int8_t{2}, 10e6, 1), TlineBitsSet{0x5629} << 16);
  EXPECT_EQ(f.output(std::int8_t{-1}, 10e6, 1), TlineBitsSet{0x4429} << 16);
  EXPECT_EQ(f.output(std::int8_t{0}, 10e6, 5), TlineBitsSet{0x8000} << 16);
}

TEST(Gates, CompilerReportsGateFileFailures) {
  auto r = compileSource("uses=gates.ini;\nstart\ninit\nrelax\n", "[x]\nKind=logic\nBitLength=2\nchannel=1\nX_0=1\nX_1=2\n");
  EXPECT_FALSE(r->compiled);
  // The reader's own messages come first, followed by the compiler's error at the line of the uses
  // statement.
  const std::vector<std::string> expected = {"The bitLength has to be 1 for logic gate parameter \"X\".",
                                             "[ERROR (101) AT LINE 1] : Failed to read the gate-definition file gates.ini."};
  EXPECT_EQ(r->Messages, expected);

  auto notInteger = compileSource("uses=gates.ini;\nstart\ninit\nrelax\n", "[x]\nKind=logic\nBitLength=1\nchannel=1\nX_0=a\n");
  // The size is asserted first so that indexing the second message cannot run past the end.
  ASSERT_EQ(notInteger->Messages.size(), 2u);
  EXPECT_EQ(notInteger->Messages[1], "[ERROR (101) AT LINE 1] : Failed to read the gate-definition file gates.ini.");

  // This gate file reads without error; the name is refused afterwards by the compiler, so error
  // 130 stands alone without a 101.
  auto reserved = compileSource("uses=gates.ini;\nstart\ninit\nrelax\n", standardGates() + gateSection("NA", "LOGIC", 1, 1, 9));
  EXPECT_EQ(reserved.messages(),
            "[ERROR (130) AT LINE 1] : You are trying to define a gate parameter named \"NA\", but it is a reserved word.");

  auto missing = compileSource("uses=nothere.ini;\nstart\ninit\nrelax\n");
  ASSERT_EQ(missing->Messages.size(), 2u);
  // The name is written in lower case in the source but reported in upper case when no such file
  // is found.
  EXPECT_EQ(missing->Messages[0], "Gate definition file \"" + missing.folder->path() + "NOTHERE.INI\" is not found.");
  EXPECT_EQ(missing->Messages[1], "[ERROR (101) AT LINE 1] : Failed to read the gate-definition file NOTHERE.INI.");
}
