// What the data-file readers and writers hand back, and the progress display
// that the long readers drive. Nothing in the data files throws: every
// failure comes back as a status whose message names the file, so that the
// window can show it in a message box and a script can print it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace mirvale {

struct [[nodiscard]] TFileStatus {
  bool ok = true;
  // Why the operation failed; empty on success.
  std::string message;
  // On success, something the user should know (a partial FID at the end of
  // a data file that was ignored, for instance); empty otherwise.
  std::string warning;

  explicit operator bool() const { return ok; }
  static TFileStatus success() { return TFileStatus{}; }
  static TFileStatus failure(std::string why) { return TFileStatus{false, std::move(why), {}}; }
};

// A progress bar as a data reader sees it. The window adapts its progress
// bar to this; tests record the calls.
class TProgress {
 public:
  virtual ~TProgress() = default;
  virtual void setMaximum(std::uint32_t n) = 0;
  virtual void setPosition(std::uint32_t k) = 0;
  virtual void setVisible(bool visible) = 0;
  // True once whoever watches wants the reading to end early (a read run
  // off the main thread and cancelled): the reader then stops at its next
  // FID and fails, so nothing half-read is kept.
  virtual bool stopRequested() const { return false; }
};

}  // namespace mirvale
