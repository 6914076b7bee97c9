// mirvale fit on arrayed runs of the virtual spectrometer's spin model: the
// fitted constants are those the model was given.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "../common/scratchFolder.h"
#include "commandRun.h"
#include "commands.h"
#include "common/textFile.h"

using namespace mirvale;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Both fields stay NaN when the fit prints no such parameter. NaN fails EXPECT_NEAR and EXPECT_LE
// alike, so a missing line cannot pass for a good value.
struct TFitted {
  double value = NAN;
  double error = NAN;
};

// "NAME = value ± error unit" from the fit's output.
TFitted parameterOf(const std::string& text, const std::string& name) {
  // The first group ties the name to the start of a line and takes index 1, so the value is group
  // 2 and the error group 3. An exponent must have a capital E, and the name goes into the pattern
  // unescaped.
  const std::regex line("(^|\n)" + name + " = ([-0-9.E]+) ± ([0-9.E]+)");
  std::smatch m;
  if (!std::regex_search(text, m, line)) return {};
  return {std::stod(m[2]), std::stod(m[3])};
}

class FitCommand : public test::TScratchFolderTest {
 protected:
  FitCommand() : TScratchFolderTest("mirvale_fit") {}

  // Runs an example on the spin model with its settings; the data pair's
  // base path.
  std::string run(const std::string& program, const std::string& settings, const std::vector<std::string>& options,
                  const std::string& name) {
    const std::string examples = std::string(MIRVALE_SOURCE_DIR) + "/examples/";
    std::vector<std::string> args = {examples + program, "--device", "sim", "--sim-config", examples + settings,
                                     "--data", path(name), "--speed", "1000"};
    args.insert(args.end(), options.begin(), options.end());
    const TRun r = runCommand(&mirvale::runCommand, args);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed run
    // the caller still gets a path and goes on.
    EXPECT_EQ(r.status, 0) << r.all();
    // The pair lies in a folder of its own name: "ir" gives ir/ir in the scratch folder, and the
    // tests add .sm2d or .sm2p to it.
    return path(name) + "/" + name;
  }
  static TRun fit(const std::vector<std::string>& args) { return runCommand(&fitCommand, args); }
};

}  // namespace

// The array option gives start, step and count in microseconds, so the last TAU is 10000 + 29 *
// 20000 = 590000. The same curve is fitted from three pairs, as recorded, transposed and
// transposed back, and the printed results must agree.
TEST_F(FitCommand, InversionRecoveryGivesTheModelsT1FromTheRunFolderAndFromTheTransposedPair) {
  // T1 = 100 ms; TAU = 10, 30, ... 590 ms.
  const std::string data =
      run("spins_inversion_recovery.ppg", "spins_inversion_recovery.ini", {"--linear", "TAU=10000,20000,30"}, "ir");
  const TRun direct = fit({data + ".sm2d", "--model", "t1-inversion", "--csv", path("ir.csv")});
  ASSERT_EQ(direct.status, 0) << direct.all();
  EXPECT_THAT(direct.out, HasSubstr("against TAU (ms)"));
  EXPECT_THAT(direct.out, HasSubstr("points: 30\n"));
  const TFitted t1 = parameterOf(direct.out, "T1");
  EXPECT_NEAR(t1.value, 100, 1) << direct.out;
  // The standard error covers the truth: within three of them, as the
  // noise of the run (its seed) falls.
  EXPECT_LE(std::fabs(t1.value - 100), 3 * t1.error) << direct.out;
  EXPECT_THAT(direct.out, ::testing::ContainsRegex("T1 = [0-9.]+ ± [0-9.]+ ms\n"));

  const auto csv = readTextLines(path("ir.csv"));
  ASSERT_TRUE(csv);
  // One header line and 30 points.
  ASSERT_EQ(csv->size(), 31u);
  EXPECT_EQ(csv->front(), "\"TAU (ms)\",value,fit");
  // The first point is still inverted: 1 - 2 * exp(-10 / 100) is about -0.81 of the full signal,
  // hence the minus sign.
  EXPECT_THAT((*csv)[1], ::testing::StartsWith("10,-"));

  // The processed pair keeps the array through the transpose and back.
  const TRun transposed = runCommand(&processCommand, {data + ".sm2d", path("curve.sm2d"), "--op", "transpose"});
  ASSERT_EQ(transposed.status, 0) << transposed.all();
  const TRun info = runCommand(&infoCommand, {path("curve.sm2p")});
  EXPECT_THAT(info.out, HasSubstr("array: TAU (ms), linear: 10 30 50 70"));
  EXPECT_THAT(info.out, HasSubstr("array steps: 30 points of each FID\n"));
  const TRun fromCurve = fit({path("curve.sm2p"), "--model", "t1-inversion"});
  ASSERT_EQ(fromCurve.status, 0) << fromCurve.all();
  // The whole text is compared, so the output must not depend on the file's name or on which way
  // round the array lies.
  EXPECT_EQ(fromCurve.out, direct.out);
  const TRun back = runCommand(&processCommand, {path("curve.sm2d"), path("back.sm2d"), "--op", "transpose"});
  ASSERT_EQ(back.status, 0) << back.all();
  EXPECT_EQ(fit({path("back.sm2d"), "--model", "t1-inversion"}).out, direct.out);
  EXPECT_THAT(runCommand(&infoCommand, {path("back.sm2p")}).out, HasSubstr("array steps: 30 FIDs\n"));
}

// The signal falls as exp(-2 * TAU / T2), so a fit against the bare TAU would give 10 ms. The
// scale of 2 turns the axis into the echo time and the result into 20 ms.
TEST_F(FitCommand, HahnEchoTopsDecayWithTheModelsT2) {
  // T2 = 20 ms; the echo time is twice the arrayed TAU = 1 ... 10 ms.
  const std::string data = run("spins_hahn_echo.ppg", "spins_hahn_echo.ini", {"--linear", "TAU=1000,1000,10"}, "echo");
  const TRun r = fit({data + ".sm2p", "--model", "t2", "--scale", "2", "--png", path("echo.png")});
  ASSERT_EQ(r.status, 0) << r.all();
  EXPECT_THAT(r.out, HasSubstr("against 2*TAU (ms)"));
  const TFitted t2 = parameterOf(r.out, "T2");
  EXPECT_NEAR(t2.value, 20, 0.2) << r.out;
  EXPECT_LE(std::fabs(t2.value - 20), 3 * t2.error) << r.out;
  // A missing picture fails here too, since file_size throws for it.
  EXPECT_GT(fs::file_size(path("echo.png")), 1000u);
}

// At 50 kHz a full turn takes 20 us and a quarter of it 5 us. The pulse lengths of 1 to 20 us
// cover one whole turn.
TEST_F(FitCommand, NutationGivesTheNinetyDegreePulseOfTheRfAmplitude) {
  // 50 kHz nutation: the 90-degree pulse is 5 us.
  const std::string data = run("nutation.ppg", "spins_nutation.ini", {"--linear", "P1=1,1,20"}, "nutation");
  const TRun r = fit({data + ".sm2d", "--model", "nutation"});
  ASSERT_EQ(r.status, 0) << r.all();
  EXPECT_NEAR(parameterOf(r.out, "P90").value, 5, 0.05) << r.out;
  EXPECT_THAT(r.out, ::testing::ContainsRegex("P90 = [0-9.]+ ± [0-9.]+ us\n"));
}

TEST_F(FitCommand, RefusesSetsWithoutAnArrayOrWithTooFewStepsAndBadOptions) {
  const std::string single = run("spins_inversion_recovery.ppg", "spins_inversion_recovery.ini", {}, "single");
  const TRun noArray = fit({single + ".sm2d", "--model", "t1-inversion"});
  // Status 1 stands for data that was found but cannot be fitted; the table at the end expects 2
  // for bad arguments.
  EXPECT_EQ(noArray.status, 1);
  EXPECT_THAT(noArray.err, HasSubstr("has no array: a fit needs the data of an arrayed run"));
  EXPECT_EQ(noArray.out, "");

  // Three steps, at 10, 60 and 110 ms: as many points as the inversion model has parameters, which
  // the fit refuses.
  const std::string three =
      run("spins_inversion_recovery.ppg", "spins_inversion_recovery.ini", {"--linear", "TAU=10000,50000,3"}, "three");
  const TRun tooFew = fit({three + ".sm2d", "--model", "t1-inversion"});
  EXPECT_EQ(tooFew.status, 1);
  EXPECT_THAT(tooFew.err, HasSubstr("has 3 parameters; the curve has 3 points"));
  // An average over the array leaves one FID: the array no longer fits.
  const TRun averaged = fit({three + ".sm2d", "--model", "t2", "--op", "average"});
  EXPECT_EQ(averaged.status, 1);
  EXPECT_THAT(averaged.err, HasSubstr("no longer matches"));

  // Except in the last row the data file exists, so the options are what the command objects to. A
  // file that cannot be found counts as a usage error as well.
  struct TCase {
    std::vector<std::string> args;
    const char* message;
  } usage[] = {
      {{three + ".sm2d"}, "--model is needed"},
      {{three + ".sm2d", "--model", "t3"}, "not \"t3\""},
      {{three + ".sm2d", "--model", "t2", "--point", "1", "--region", "0:3"}, "either --point or --region"},
      {{three + ".sm2d", "--model", "t2", "--region", "5"}, "--region takes FROM:TO"},
      {{three + ".sm2d", "--model", "t2", "--scale", "0"}, "--scale takes a positive number"},
      {{path("missing.sm2d"), "--model", "t2"}, "missing.sm2d"},
  };
  for (const TCase& c : usage) {
    const TRun r = fit(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}
