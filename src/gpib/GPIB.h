// The GPIB instrument link and its terminal (the "GPIB-488" page): opening
// the device, writing commands one byte per call, reading the answer, and
// the terminal's key handling. Everything the terminal shows goes through
// a small view interface, so the desktop program mirrors it into a memo and
// the tests read the lines directly.
//
// When the backend could not be loaded (library or entry point missing) no
// GPIB call is ever made: every operation reports in the terminal that the
// link is unavailable instead.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "gpib/gpibLibrary.h"

namespace mirvale {

// The addressing and timing of our instrument: the magnet supply listens at
// primary address 4 on board 0; time limit code 11 is one second; no EOI
// with the last byte (every command ends with its line feed instead); reads
// end on EOI only.
constexpr int kGpibBoard = 0;
constexpr int kGpibPrimaryAddress = 4;
constexpr int kGpibSecondaryAddress = 0;
constexpr int kGpibTimeoutCode = 11;
constexpr int kGpibEotMode = 0;
constexpr int kGpibEosMode = 0;
// The longest answer one read takes.
constexpr long kGpibReadBufferSize = 2000;

// The terminal keeps at most 199 lines: when a change leaves exactly 200,
// the first is deleted.
constexpr std::size_t kGpibTerminalLineLimit = 200;

// The keys the terminal treats specially, as the window passes them.
constexpr char kKeyEnter = '\r';
constexpr char kKeyBackspace = '\b';

constexpr const char* kGpibPrompt = "$";

class TGPIBTerminalView {
 public:
  virtual ~TGPIBTerminalView() = default;
  // The terminal's text changed; the view scrolls to the last line after
  // each of these.
  virtual void terminalLineAdded(const std::string& line) = 0;
  virtual void terminalLastLineSet(const std::string& line) = 0;
  virtual void terminalFirstLineDeleted() = 0;
};

class TGPIBLink {
 public:
  // library may be null (no backend could be created); it must outlive the
  // link.
  TGPIBLink(TGPIBLibrary* library, TGPIBTerminalView& view);

  // The backend loaded completely; otherwise why not.
  bool available() const;
  std::string unavailableReason() const;

  // The descriptor of the open device; 0 before it was opened.
  int gpibDevice() const { return FgpibDevice; }
  // Set while a command is being written, by the terminal or by the
  // magnet-current setting; the terminal ignores Enter then.
  bool gpibBusy() const { return FgpibBusy; }
  void setGpibBusy(bool busy) { FgpibBusy = busy; }

  // The start-up of a program that uses GPIB: opens the device, writes one
  // line feed to it and reads its reply into the terminal.
  void gpibStartUp();
  void gpibOpenDevice();
  // Sends text one byte per call; false when any byte failed (reported
  // once in the terminal) or the link is unavailable.
  bool gpibWrite(const std::string& text);
  // Reads the device's answer (empty when there is none) and shows it in
  // the terminal followed by a new prompt line.
  std::string gpibRead();

  // A key typed into the terminal.
  void typeToTerminal(char key);

  // The terminal's lines (GPIBTerminalMemo).
  const std::deque<std::string>& lines() const { return FLines; }
  void addLine(const std::string& line);
  void setLastLine(const std::string& line);

 private:
  // Adds the lines of text (CR LF, LF or CR start a new line; a break at
  // the very end adds no empty line).
  void addText(const std::string& text);
  void reportUnavailable(const std::string& what);
  std::string lastLine() const { return FLines.empty() ? std::string() : FLines.back(); }

  TGPIBLibrary* FLibrary;
  TGPIBTerminalView& FView;
  int FgpibDevice = 0;
  bool FgpibBusy = false;
  std::deque<std::string> FLines;
};

}  // namespace mirvale
