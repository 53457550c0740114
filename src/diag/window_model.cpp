/*
 * Implements the model: every setter goes through Update, which changes the view under lock_ and
 * then raises the revision count, and Snapshot copies the view and the event deque under the same
 * lock. The event list is a deque bounded at kEventListLines, turned into a vector only in the
 * copy.
 */
#include "diag/window_model.h"

#include "diag/texts.h"

namespace qz {

template <class Change>
void WindowModel::Update(Change&& change) {
  std::lock_guard guard(lock_);
  change();
  // Raised while the lock is still held, so a Snapshot, which reads the count under the same lock,
  // always pairs a state with its own count.
  revision_.fetch_add(1, std::memory_order_release);
}

// The status lines start with their design-time texts; Prn and Com keep these until SetStatusLine
// replaces them, because SetStatistics leaves both alone.
WindowModel::WindowModel() {
  view_.Caption = text::kWindowDesignCaption;
  view_.LabelName = text::kLabelNameDesign;
  view_.LabelVersion = text::kLabelVersionDesign;
  view_.GroupCaption = text::kGroupBoxCaption;
  view_.StatusLines = {std::string(text::kLabelIdleDesign), std::string(text::kLabelTransmitDesign),
                       std::string(text::kLabelPacketDesign), std::string(text::kLabelPrnDesign),
                       std::string(text::kLabelComDesign), std::string(text::kLabelMemDesign)};
  events_.emplace_back(text::kEventListDesign);
}

void WindowModel::AddEvent(std::string_view text) {
  Update([&] {
    while (events_.size() >= kEventListLines) events_.pop_front();
    events_.emplace_back(text);
  });
}

void WindowModel::SetCaption(std::string_view text) {
  Update([&] { view_.Caption = text; });
}

void WindowModel::SetLabelName(std::string_view text) {
  Update([&] { view_.LabelName = text; });
}

void WindowModel::SetLabelVersion(std::string_view text) {
  Update([&] { view_.LabelVersion = text; });
}

void WindowModel::SetStatusLine(StatusLine line, std::string_view text) {
  // The enum runs from Idle at 0 to Mem at 5, matching the six slots of StatusLines.
  Update([&] { view_.StatusLines[static_cast<std::size_t>(line)] = text; });
}

void WindowModel::SetStatistics(const StatisticsLines& lines) {
  Update([&] {
    auto& shown = view_.StatusLines;
    shown[static_cast<std::size_t>(StatusLine::Idle)] = lines.Idle;
    shown[static_cast<std::size_t>(StatusLine::Transmit)] = lines.Transmit;
    shown[static_cast<std::size_t>(StatusLine::Packet)] = lines.Packet;
    shown[static_cast<std::size_t>(StatusLine::Mem)] = lines.Mem;
  });
}

void WindowModel::SetVisible(bool visible) {
  Update([&] { view_.Visible = visible; });
}

void WindowModel::SetState(WindowState state) {
  Update([&] { view_.State = state; });
}

// Nothing in this file clears the flag again.
void WindowModel::Focus() {
  Update([&] { view_.Focused = true; });
}

void WindowModel::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  Update([&] {
    view_.Left = left;
    view_.Top = top;
    view_.Width = width;
    view_.Height = height;
  });
}

void WindowModel::SetEnabled(bool enabled) {
  Update([&] { view_.Enabled = enabled; });
}

WindowView WindowModel::Snapshot() const {
  std::lock_guard guard(lock_);
  WindowView copy = view_;
  // The deque is copied into the snapshot's vector, oldest line first.
  copy.EventList.assign(events_.begin(), events_.end());
  copy.Revision = revision_.load(std::memory_order_relaxed);
  return copy;
}

void AddEvent(WindowModel* window, std::string_view text) {
  if (window) window->AddEvent(text);
}

}  // namespace qz
