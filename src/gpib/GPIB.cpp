#include "gpib/GPIB.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/numberText.h"
#include "common/textFile.h"

namespace mirvale {

TGPIBLink::TGPIBLink(TGPIBLibrary* library, TGPIBTerminalView& view) : FLibrary(library), FView(view) {}

bool TGPIBLink::available() const { return FLibrary && FLibrary->loadResult() == kGpibLoaded; }

std::string TGPIBLink::unavailableReason() const {
  if (!FLibrary) return "no GPIB backend";
  if (FLibrary->loadResult() == kGpibLoaded) return {};
  std::string reason = FLibrary->unavailableReason();
  return reason.empty() ? "GPIB library not loaded" : reason;
}

void TGPIBLink::gpibStartUp() {
  FgpibBusy = false;
  FgpibDevice = 0;
  if (!available()) {
    // One report is enough; the write and read would only repeat it.
    reportUnavailable("");
    return;
  }
  gpibOpenDevice();
  gpibWrite("\n");
  gpibRead();
}

void TGPIBLink::gpibOpenDevice() {
  if (!available()) {
    reportUnavailable("");
    return;
  }
  FgpibDevice = FLibrary->ibdev(kGpibBoard, kGpibPrimaryAddress, kGpibSecondaryAddress, kGpibTimeoutCode,
                                kGpibEotMode, kGpibEosMode);
  if (FgpibDevice < 0 && (FLibrary->ibsta() & kGpibStatusError)) {
    addLine("IBDEV Couldn't open a handle to the device ");
    addLine("   Please verify the board number and Pad for the device ");
    addLine("");
    return;
  }
  addLine("GPIB Device Handle: " + std::to_string(FgpibDevice));
  addLine(kGpibPrompt);
}

bool TGPIBLink::gpibWrite(const std::string& text) {
  if (!available()) {
    reportUnavailable("not sent: " + text);
    return false;
  }
  bool failed = false;
  for (char c : text) {
    // A device that was never opened, or whose open failed, gets nothing:
    // descriptor 0 and below are no device of ours (0 may name the board
    // itself), so the byte counts as failed without a call.
    if (FgpibDevice <= 0) {
      failed = true;
      continue;
    }
    std::uint8_t byte = static_cast<std::uint8_t>(c);
    FLibrary->ibwrt(FgpibDevice, &byte, 1);
    if (FLibrary->ibcnt() != 1 || (FLibrary->ibsta() & kGpibStatusError)) failed = true;
  }
  if (!failed) return true;
  addText("IBWRT failed while writing " + text);
  addLine(kGpibPrompt);
  return false;
}

std::string TGPIBLink::gpibRead() {
  if (!available()) return {};
  std::string answer;
  if (FgpibDevice > 0) {
    std::vector<char> buffer(kGpibReadBufferSize);
    FLibrary->ibrd(FgpibDevice, buffer.data(), kGpibReadBufferSize);
    long count = FLibrary->ibcnt();
    // A count beyond the buffer would be the library's fault; we never read
    // past what we handed it.
    if (!(FLibrary->ibsta() & kGpibStatusError) && count > 0)
      answer.assign(buffer.data(), static_cast<std::size_t>(std::min(count, kGpibReadBufferSize)));
  }
  // The answer keeps all its lines and the prompt follows on a line of its
  // own: an answer without a final line break is not overwritten by it.
  addText(answer);
  addLine(kGpibPrompt);
  return answer;
}

void TGPIBLink::typeToTerminal(char key) {
  if (FLines.empty()) addLine(kGpibPrompt);
  if (key == kKeyEnter) {
    if (FgpibBusy) return;
    if (!available()) {
      reportUnavailable("");
      return;
    }
    FgpibBusy = true;
    std::string line = toUpperAscii(lastLine());
    if (!line.empty() && line[0] == kGpibPrompt[0]) line.erase(0, 1);
    std::string command = trimBlanks(line);
    gpibWrite(command + "\r\n");
    gpibWrite("\r");
    addLine(kGpibPrompt);
    FgpibBusy = false;
    return;
  }
  if (key == kKeyBackspace) {
    std::string line = lastLine();
    if (line.size() > 1) setLastLine(line.substr(0, line.size() - 1));
    return;
  }
  // Other control keys (Tab, Escape, Ctrl+letters) would end up in the
  // instrument's command; they are not text.
  unsigned char u = static_cast<unsigned char>(key);
  if (u < 32 || u == 127) return;
  setLastLine(lastLine() + key);
}

void TGPIBLink::addLine(const std::string& line) {
  FLines.push_back(line);
  FView.terminalLineAdded(line);
  while (FLines.size() >= kGpibTerminalLineLimit) {
    FLines.pop_front();
    FView.terminalFirstLineDeleted();
  }
}

void TGPIBLink::setLastLine(const std::string& line) {
  if (FLines.empty()) {
    addLine(line);
    return;
  }
  FLines.back() = line;
  FView.terminalLastLineSet(line);
}

void TGPIBLink::addText(const std::string& text) {
  for (const std::string& part : splitLines(text)) addLine(part);
}

void TGPIBLink::reportUnavailable(const std::string& what) {
  std::string text = "GPIB link unavailable: " + unavailableReason();
  if (!what.empty()) text += "; " + what;
  addText(text);
  addLine(kGpibPrompt);
}

}  // namespace mirvale
