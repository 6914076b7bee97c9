/*
 * Checks the plot and filter commands by their status, their text and the pixels of the pictures
 * they write, and the Qt canvas beneath them by its pixels alone. The PlotCommand fixture saves a
 * pair of two FIDs in a fresh folder; plotted runs the command on it and loads the picture for the
 * test to look at. Colours are compared exactly, at fixed places or anywhere in the picture.
 * Reading pictures back and drawing on a canvas take place with a TQtGuiSession alive. Two tests
 * start the built program through a shell, to cover its environment and the choice of command.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "canvas/qtGuiSession.h"
#include "canvas/qtPlotCanvas.h"
#include "../common/scratchFolder.h"
#include "commandRun.h"
#include "commands.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"
#include "data/dataFiles.h"

using namespace mirvale;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

TRun run(TCommand command, const std::vector<std::string>& args) { return runCommand(command, args); }

// Whether any pixel of the image has exactly this colour.
bool hasColour(const QImage& image, QColor colour) {
  // A blended pixel at a smoothed edge does not count, so a trace must have at least one pixel of
  // its pure colour. An image that failed to load has no pixels and gives false.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == colour) return true;
  return false;
}

// Red is the real trace and lime the imaginary one, as the --parts tests rely on. Aqua marks the
// polar plot and the filter's curve.
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kAqua(0, 255, 255);
const QColor kAxisGrey(85, 85, 85);

// A fresh folder with a data file pair of two FIDs of 512 points: a decaying
// cosine/sine in the first, zeros in the second.
class PlotCommand : public test::TScratchFolderTest {
 protected:
  PlotCommand() : TScratchFolderTest("mirvale_plot") {}
  // The base class goes first, because the folder it prepares is used below.
  void SetUp() override {
    TScratchFolderTest::SetUp();
    TFID_2D set(10.0f, 512);
    set.add();
    set.add();
    for (std::uint32_t i = 0; i < 512; ++i) {
      const double decay = 8000 * std::exp(-i / 120.0);
      set.FID(0).real.sig[i] = decay * std::cos(i / 6.0);
      set.FID(0).imag.sig[i] = decay * std::sin(i / 6.0);
    }
    set.FID(0).updateAbs();
    set.Setdw(10.0f);
    data = (dir / "fid.sm2d").string();
    ASSERT_TRUE(saveProcessedData(set, data, false, false));
  }

  // Runs the command on the fixture's pair with the extra options added last. Each call writes the
  // same out.png, but the returned image is held in memory, so a test can keep several. If the
  // picture cannot be read the image is null, and a check of its size fails.
  QImage plotted(std::vector<std::string> extra) {
    const std::string png = (dir / "out.png").string();
    std::vector<std::string> args{data, "--png", png};
    args.insert(args.end(), extra.begin(), extra.end());
    const TRun r = run(plotCommand, args);
    EXPECT_EQ(r.status, 0) << r.err;
    TQtGuiSession gui;
    return QImage(QString::fromStdString(png));
  }

  std::string data;
};

}  // namespace

TEST_F(PlotCommand, DrawsTheChosenParts) {
  const QImage all = plotted({"--size", "640x400"});
  ASSERT_EQ(all.size(), QSize(640, 400));
  // A corner outside the frame shows the black background.
  EXPECT_EQ(all.pixelColor(2, 2), QColor(0, 0, 0));
  // The left edge of the frame, between the top and bottom margins.
  EXPECT_EQ(all.pixelColor(20, 300), kAxisGrey);
  EXPECT_TRUE(hasColour(all, kRed));
  EXPECT_TRUE(hasColour(all, kLime));
  EXPECT_TRUE(hasColour(all, kYellow));

  const QImage imag = plotted({"--parts", "imag"});
  // Without --size the picture is 800 by 500. The polar and zero-line tests also depend on how
  // sizes are chosen.
  EXPECT_EQ(imag.size(), QSize(800, 500));
  EXPECT_TRUE(hasColour(imag, kLime));
  EXPECT_FALSE(hasColour(imag, kRed));
  EXPECT_FALSE(hasColour(imag, kYellow));
}

TEST_F(PlotCommand, PolarPlotAndOtherRecords) {
  const QImage polar = plotted({"--polar", "--size", "400x400"});
  EXPECT_TRUE(hasColour(polar, kAqua));
  EXPECT_FALSE(hasColour(polar, kYellow));

  // The second FID is all zeros: a flat trace on the zero line.
  const QImage zero = plotted({"--fid", "1", "--parts", "real"});
  // At the default size (400, 250) is the exact centre, where the zero line runs. FIDs are counted
  // from 0, so --fid 1 is the second one.
  EXPECT_EQ(zero.pixelColor(400, 250), kRed);
}

// A shell without a session (root on a console, cron) names no runtime
// folder; the picture is written all the same and Qt has nothing to say.
TEST_F(PlotCommand, WritesAPictureQuietlyWithoutARuntimeFolder) {
  const fs::path png = dir / "quiet.png";
  const fs::path said = dir / "said.txt";
  // Besides the runtime folder, the display variables and the platform choice are removed, so
  // nothing of the tester's desktop session helps. TMPDIR points into the scratch folder, which
  // lets the test find the folder the program makes for itself.
  const std::string command = "env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR='" +
                              dir.string() + "' " + MIRVALE_CLI_PATH + " plot '" + data + "' --png '" + png.string() +
                              "' > /dev/null 2> '" + said.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(png));
  // An unreadable file gives a text that is not empty, so it cannot be taken for silence.
  EXPECT_EQ(readFileBytes(said.string()).value_or("(unread)"), "");
  int folders = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // With a start position of 0, rfind can match only at the front of the name, which makes it a
    // test for the prefix.
    if (entry.path().filename().string().rfind("runtime-", 0) != 0) continue;
    ++folders;
    // Only the owner may have rights, mode 0700: Qt complains about a runtime folder with any
    // other permissions. The mask leaves out special bits such as set-group-ID, which a parent
    // folder can pass on.
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms::owner_all) << entry.path();
  }
  EXPECT_EQ(folders, 1);
}

TEST_F(PlotCommand, Failures) {
  const std::string png = (dir / "out.png").string();
  // Status 2 covers arguments that are refused before any drawing, 1 a picture that cannot be
  // written. FID 2 is out of range because the pair holds 0 and 1.
  struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{}, 2, "a data file is needed"},
      {{data}, 2, "--png OUT is needed"},
      {{(dir / "none.sm2d").string(), "--png", png}, 2, "cannot find"},
      {{data, "--png", png, "--fid", "2"}, 2, "there is no FID 2"},
      {{data, "--png", png, "--fid", "-1"}, 2, "--fid takes"},
      {{data, "--png", png, "--size", "0x100"}, 2, "--size takes"},
      {{data, "--png", png, "--size", "800"}, 2, "--size takes"},
      {{data, "--png", png, "--parts", "real,phase"}, 2, "--parts takes"},
      {{data, "--png", png, "--frobnicate"}, 2, "unknown option"},
      {{data, "--png", (dir / "missing" / "out.png").string()}, 1, "cannot write"},
  };
  for (const auto& c : cases) {
    const TRun r = run(plotCommand, c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  // None of the refused calls may leave a picture behind, although most of them name this path.
  EXPECT_FALSE(fs::exists(png));

  // A file that is not a data file pair is the reader's failure.
  ASSERT_TRUE(writeFileAtomic((dir / "notes.txt").string(), "hello\n"));
  const TRun text = run(plotCommand, {(dir / "notes.txt").string(), "--png", png});
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.err, HasSubstr("notes.txt"));
}

TEST_F(PlotCommand, ReadsBrukerDataAndRefusesParameterOnlyFiles) {
  // The real acqus with TD 8 (4 points) and a big-endian ser of two FIDs.
  const std::string testData = MIRVALE_TESTDATA_DIR;
  std::ifstream in(testData + "/bruker/acqus", std::ios::binary);
  std::stringstream acqus;
  acqus << in.rdbuf();
  std::string text = acqus.str();
  // Without this check a changed test file would make the replace below throw instead of giving a
  // clear failure.
  ASSERT_NE(text.find("##$TD= 1\n"), std::string::npos);
  text.replace(text.find("##$TD= 1\n"), 9, "##$TD= 8\n");
  const fs::path bruker = dir / "bruker";
  fs::create_directories(bruker);
  ASSERT_TRUE(writeFileAtomic((bruker / "acqus").string(), text));
  ASSERT_TRUE(writeFileAtomic((bruker / "ser").string(), std::string(64, '\1')));

  const std::string png = (dir / "bruker.png").string();
  for (const fs::path& file : {bruker, bruker / "acqus"}) {
    const TRun r = run(plotCommand, {file.string(), "--png", png, "--fid", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The index counts from 0 but the total does not, so "1 of 2" is the last FID.
    EXPECT_THAT(r.out, HasSubstr("FID 1 of 2"));
  }

  const TRun vnmr = run(plotCommand, {testData + "/vnmr/satrec2D.procpar", "--png", png});
  // A procpar without its data is enough for the info command, but here there is nothing to draw.
  EXPECT_EQ(vnmr.status, 1);
  EXPECT_THAT(vnmr.err, HasSubstr("satrec2D.procpar"));
}

TEST_F(PlotCommand, ProcessesInMemoryAndTakesEveryReadableFormat) {
  const std::string png = (dir / "p.png").string();
  const std::string real = std::string(MIRVALE_TESTDATA_DIR) + "/real/";
  fs::create_directories(dir / "r");
  // A recipe has one operation to a line, and lines that start with # are skipped.
  std::ofstream((dir / "r" / "transpose.txt").string()) << "# across the FIDs\ntranspose\n";
  // The FID number applies to the processed set: transposing 2 FIDs of 512 points gives 512 FIDs,
  // so 511 is valid although the file itself has only two. A missing plotted file is a usage
  // error, but a missing operand of an operation fails with status 1.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string inOutput;  // of out, or of err for a failure
  } cases[] = {
      {{real + "bruker/naphthoic-acid-1h", "--png", png}, 0, "FID 0 of 1"},
      {{real + "bruker/coffee-2d/acqus", "--png", png, "--fid", "39"}, 0, "FID 39 of 40"},
      {{real + "vnmr/proton", "--png", png, "--op", "fft"}, 0, "FID 0 of 1"},
      {{data, "--png", png, "--op", "transpose", "--fid", "511"}, 0, "FID 511 of 512"},
      {{data, "--png", png, "--recipe", (dir / "r" / "transpose.txt").string()}, 0, "FID 0 of 512"},
      {{data, "--png", png, "--op", "nosuchop"}, 2, "--op 1 \"nosuchop\""},
      {{data, "--png", png, "--op", "fft", "--recipe", (dir / "r" / "transpose.txt").string()}, 2, "either"},
      {{data, "--png", png, "--op", "add:" + (dir / "missing.sm2p").string()}, 1, "missing.sm2"},
  };
  for (const auto& c : cases) {
    // Removing the last picture first makes the check at the end of the loop speak for this run
    // alone.
    fs::remove(png);
    const TRun r = run(plotCommand, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back() << ": " << r.err;
    EXPECT_THAT(c.status == 0 ? r.out : r.err, HasSubstr(c.inOutput)) << c.args.back();
    EXPECT_EQ(fs::exists(png), c.status == 0) << c.args.back();
  }
}

TEST(FilterCommand, PrintsTheSettledCutoffAndWords) {
  const TRun dw = run(filterCommand, {"--dw", "10"});
  ASSERT_EQ(dw.status, 0) << dw.err;
  const auto lines = splitLines(dw.out);
  ASSERT_EQ(lines.size(), 3u);
  // The two lines show one cutoff in two units: 0.013 * 4000 kHz = 52 kHz, just as 0.5 below comes
  // out as 2000 kHz.
  EXPECT_EQ(lines[0], "cutoff: 52.0 kHz");
  EXPECT_EQ(lines[1], "CutOff: 0.013");
  ASSERT_EQ(lines[2].rfind("HexCoeffArray: ", 0), 0u);
  // The label with its space is 15 characters, and 405 hex digits make 135 words of three digits.
  EXPECT_EQ(lines[2].size(), 15u + 405u);

  // The whole band: the centre tap is the only full word.
  const TRun full = run(filterCommand, {"--cutoff", "0.5"});
  ASSERT_EQ(full.status, 0) << full.err;
  const auto words = splitLines(full.out)[2].substr(15);
  // Of the words 0 to 134 the middle one is 67, with 67 on either side, and it starts at digit 3 *
  // 67 = 201.
  EXPECT_EQ(words.substr(3 * 67, 3), "1FF");
  EXPECT_THAT(full.out, HasSubstr("cutoff: 2000.0 kHz"));

  // Typed cutoffs are settled onto the track bar too.
  EXPECT_THAT(run(filterCommand, {"--cutoff", "0.0001"}).out, HasSubstr("CutOff: 0.005\n"));
  EXPECT_THAT(run(filterCommand, {"--dw", "1"}).out, HasSubstr("CutOff: 0.137\n"));
  // With the filter off the label stays but has no words after it, not even the space.
  EXPECT_THAT(run(filterCommand, {"--dw", "10", "--off"}).out, HasSubstr("\nHexCoeffArray:\n"));
}

TEST(FilterCommand, Failures) {
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "either --dw or --cutoff"},
      {{"--dw", "10", "--cutoff", "0.1"}, "either --dw or --cutoff"},
      {{"--dw", "0"}, "--dw takes"},
      {{"--dw", "ten"}, "--dw takes"},
      {{"--cutoff"}, "--cutoff takes"},
      {{"--dw", "10", "--png", "x.png"}, "--png and --plot go together"},
      {{"--dw", "10", "--plot", "phase"}, "--plot takes"},
      {{"--dw", "10", "--taps"}, "unknown option \"--taps\""},
  };
  for (const auto& c : cases) {
    const TRun r = run(filterCommand, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // A refused call prints nothing on the normal output, so a script cannot pick up half a
    // result.
    EXPECT_TRUE(r.out.empty()) << c.message;
  }
}

TEST(FilterCommand, WritesBothPictures) {
  // The process number in the name keeps test programs that run at the same time from writing to
  // one file.
  const fs::path png = fs::temp_directory_path() / ("mirvale_filter_" + std::to_string(::getpid()) + ".png");
  TQtGuiSession gui;
  for (const char* plot : {"response", "coeff"}) {
    const TRun r = run(filterCommand, {"--dw", "5", "--png", png.string(), "--plot", plot, "--size", "450x300"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage image(QString::fromStdString(png.string()));
    ASSERT_EQ(image.size(), QSize(450, 300)) << plot;
    // The grey frame's left edge and the aqua trace of the quantised filter.
    EXPECT_EQ(image.pixelColor(25, 150), kAxisGrey) << plot;
    EXPECT_TRUE(hasColour(image, kAqua)) << plot;
  }
  fs::remove(png);
}

TEST(QtPlotCanvas, InvertingALineTwiceRestoresThePicture) {
  TQtGuiSession gui;
  // Draws the same picture on the given canvas and then inverts two vertical lines the given
  // number of times. The copy detaches the result from the canvas. Each call gets a canvas of its
  // own, so nothing carries over from one count to the next.
  auto scene = [](TQtImageCanvas& picture, int inversions) {
    TPlotCanvas& canvas = picture.canvas();
    canvas.fill(canvasColour(10, 20, 30));
    canvas.polyline({{0, 0}, {119, 79}, {0, 79}}, {canvasColour(255, 0, 0), 2});
    canvas.text(5, 5, "10 bit", {"Tahoma", 0, 9, canvasColour(0, 255, 255)});
    for (int i = 0; i < inversions; ++i) {
      canvas.invertLine({60, 10}, {60, 70}, 1);
      canvas.invertLine({30, 10}, {30, 70}, 3);
    }
    return picture.image().copy();
  };
  TQtImageCanvas plain(120, 80), once(120, 80), twice(120, 80);
  const QImage before = scene(plain, 0);
  const QImage inverted = scene(once, 1);
  // The inverted column shows the background's complement.
  EXPECT_EQ(inverted.pixelColor(30, 40), QColor(245, 235, 225));
  EXPECT_EQ(inverted.pixelColor(60, 65), QColor(245, 235, 225));
  // Between the two inverted lines the background is untouched.
  EXPECT_EQ(inverted.pixelColor(45, 40), QColor(10, 20, 30));
  EXPECT_EQ(scene(twice, 2), before);
}

TEST(QtPlotCanvas, OpaqueTextPaintsItsBoxWithTrailingSpaces) {
  TQtGuiSession gui;
  const TCanvasFont font{"Tahoma", 0, 8, canvasColour(0, 255, 255)};
  TQtImageCanvas picture(300, 40);
  TPlotCanvas& canvas = picture.canvas();
  const std::string padded = "Real: 7" + std::string(16, ' ');
  const TTextExtent box = canvas.textExtent(padded, font);
  // The measured width has to include the trailing spaces, or the pixel checks below would look at
  // the wrong edge of the box.
  ASSERT_GT(box.widthPx, canvas.textExtent("Real: 7", font).widthPx);
  canvas.fill(canvasColour(255, 255, 255));
  canvas.opaqueText(20, 3, padded, font, 0);
  // The box starts at x = 20, so its right edge is at 20 + widthPx. Two pixels inside it must be
  // the black background passed as 0, and two pixels outside still the white fill.
  const QImage& image = picture.image();
  // The spaces' part of the box is background; right of it the old picture.
  EXPECT_EQ(image.pixelColor(20 + box.widthPx - 2, 3 + box.heightPx / 2), QColor(0, 0, 0));
  EXPECT_EQ(image.pixelColor(20 + box.widthPx + 2, 3 + box.heightPx / 2), QColor(255, 255, 255));
}

// The filter call succeeds and the plot call lacks its data file. The second therefore has to end
// with the usage status 2, which WEXITSTATUS takes out of the shell's result.
TEST(CommandLine, PlotAndFilterAreDispatched) {
  const std::string exe = MIRVALE_CLI_PATH;
  EXPECT_EQ(WEXITSTATUS(std::system((exe + " filter --dw 10 > /dev/null").c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((exe + " plot 2> /dev/null").c_str())), 2);
}
