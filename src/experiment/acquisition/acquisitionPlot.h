// The acquisition plot of the "NMR" page: what it shows of the data set
// being acquired (the FID, the parts, polar or normal, the scale mode and
// scale, the vertical offset, the range bars and the cursor) and the
// merging of repaint requests. The commands change the plot's view
// (acqView) and ask for a repaint; the window pulls data() and record()
// when it paints. The run replaces the data set through replaceData and
// asks for repaints as transfers come.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "experiment/acquisition/acquisitionContext.h"

namespace mirvale {

// What the acquisition plot tells the window.
class TAcquisitionPlotView {
 public:
  virtual ~TAcquisitionPlotView() = default;
  // The plot should be repainted showing record `fid` (with the cursor
  // when it is on). The view pulls what it draws when it paints: data()
  // and record(). The requests come at about 30 a second at most.
  virtual void redrawAcquisition(std::uint32_t fid) = 0;
  // The data set was replaced by a new one: whatever the view keeps of
  // the old set (a pointer, a cached picture) is stale.
  virtual void acquisitionDataReplaced() {}
};

class TAcquisitionPlot : private TAcquisitionService {
 public:
  TAcquisitionPlot(TAcquisitionContext& shared, TAcquisitionPlotView& view);

  // What the plot draws when it paints: the data set (kept alive while
  // the view holds it) and the record to show.
  std::shared_ptr<TFID_2D> data() const { return FState.acqData; }
  std::uint32_t record() const;
  // The FID the plot shows, chosen by the user: it stays until the next
  // run, or until the last FID is chosen, from which the plot follows the
  // FID being acquired again. stepFID goes to the one before (-1) or
  // after (+1).
  void showFID(std::uint32_t k);
  void stepFID(int direction);
  // The plot's range tools changed its shown range: the range bars follow.
  void rangeChanged();
  // Left button at pixel column xPx of a plot widthPx wide: places the
  // cursor (a click on the column where it stands switches it off); only
  // after a run has started.
  void placeCursor(int xPx, int widthPx);
  // "Real", "Imag" or "Abs" shown or not.
  void showPart(TControlId id, bool shown);
  void setPolarPlot(bool polar);
  // "Receiver scale", "Data scale" or "Manual scale" chosen.
  void chooseScaleMode(TControlId id);
  // The manual scale, one step larger or smaller.
  void scaleUp();
  void scaleDown();
  // The vertical offset bar, 0 … 1000 with the zero line centred at 500.
  void setVerticalOffset(int position);
  // The range bars moved to a point index, and "Fix plot range".
  void setFirstPointShown(int position);
  void setLastPointShown(int position);
  void fixRange(bool fixed);
  // The acquisition style taken over and the plot repainted.
  void applyStyle();

  // For the run and the options, which change the data set.
  // The data set replaced, the view told; the new set shows whole.
  void replaceData(std::shared_ptr<TFID_2D> next);
  // A repaint showing record fid; requests in quick succession are merged
  // into one repaint at most every 33 ms.
  void requestRedraw(std::uint32_t fid);
  void redrawLastRecord();
  // The range bars' limits and positions from the data set's length and
  // the shown range.
  void resetRangeBars();
  // The plot's view takes the scale, parts and polar choice of the
  // page's controls.
  void takeControls();

 private:
  // The range bars where a move of one of them left them, and the plot.
  void showRangeBars(const TPlotView::TRangeBars& bars);

  TAcquisitionPlotView& FView;
  // The record the plot shows, and the merging of repaints.
  std::uint32_t FPlotRecord = 0;
  bool FRedrawPending = false;
  std::int64_t FLastRedrawMs = 0;
  bool FRedrawnOnce = false;
  // The FID the user chose to see, if any.
  std::optional<std::uint32_t> FChosenFID;
};

}  // namespace mirvale
