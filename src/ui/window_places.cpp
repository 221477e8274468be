#include "ui/window_places.h"

#include <algorithm>
#include <array>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zorvan::ui {

namespace {

constexpr int kGap = 8;

int Area(const QRect& r) {
  return r.isValid() ? r.width() * r.height() : 0;
}

// Moves a rectangle by as little as needed to lie inside an area; one larger than the area keeps
// its top-left corner in it.
QRect ClampInto(QRect r, const QRect& area) {
  r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() - r.width() + 1)));
  r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() - r.height() + 1)));
  return r;
}

}  // namespace

QRect FittedInto(QRect rect, const QRect& area) {
  rect.setSize(rect.size().boundedTo(area.size()));
  return ClampInto(rect, area);
}

void KeepOnScreen(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen || window.isMaximized() || window.isFullScreen()) return;
  const QRect inner = window.geometry();
  const QRect outer = window.frameGeometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  const QRect fitted = FittedInto(outer, screen->availableGeometry());
  if (fitted == outer) return;
  const QSize size = fitted.marginsRemoved(frame).size().expandedTo(window.minimumSize());
  window.resize(size);
  window.move(fitted.topLeft());  // a top-level window's position is that of its frame
}

void PlaceBeside(QWidget& window, const QWidget& anchor) {
  const QScreen* screen = anchor.screen() ? anchor.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect anchor_frame = anchor.frameGeometry();
  // A window never shown has no frame yet: take the anchor's, as the same window manager draws
  // both.
  const QMargins frame(anchor.geometry().left() - anchor_frame.left(),
                       anchor.geometry().top() - anchor_frame.top(),
                       anchor_frame.right() - anchor.geometry().right(),
                       anchor_frame.bottom() - anchor.geometry().bottom());
  // A window larger than the screen (a large font, a high scale) is shrunk to fit it first.
  const QSize room = area.size().shrunkBy(frame);
  if (window.width() > room.width() || window.height() > room.height())
    window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
  const QSize outer = window.size().grownBy(frame);

  const std::array<QPoint, 4> corners = {
      QPoint(anchor_frame.right() + 1 + kGap, anchor_frame.top()),
      QPoint(anchor_frame.left() - kGap - outer.width(), anchor_frame.top()),
      QPoint(anchor_frame.left(), anchor_frame.bottom() + 1 + kGap),
      QPoint(anchor_frame.left(), anchor_frame.top() - kGap - outer.height()),
  };
  QRect best;
  int best_overlap = -1;
  for (const QPoint& corner : corners) {
    const QRect candidate = ClampInto(QRect(corner, outer), area);
    const int overlap = Area(candidate.intersected(anchor_frame));
    if (best_overlap < 0 || overlap < best_overlap) {
      best = candidate;
      best_overlap = overlap;
    }
    if (overlap == 0) break;
  }
  window.move(best.topLeft());  // a top-level window's position is that of its frame
}

void PlaceBesideOnce(QWidget& window, const QWidget& anchor) {
  // Qt marks a window as moved once anything sets its position.
  if (!window.testAttribute(Qt::WA_Moved)) PlaceBeside(window, anchor);
}

QRect PulledOntoScreen(const QRect& rect) {
  const QScreen* target = nullptr;
  int most = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const int overlap = Area(rect.intersected(screen->availableGeometry()));
    if (overlap > most) {
      most = overlap;
      target = screen;
    }
  }
  if (!target) target = QGuiApplication::primaryScreen();
  if (!target) return rect;
  return FittedInto(rect, target->availableGeometry());
}

}  // namespace zorvan::ui
