#include "ui/window_places.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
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

void PlaceBeside(QWidget& window, const QWidget& anchor, const QRect& avoid) {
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
  for (const QPoint& corner : corners) {
    const QRect candidate = ClampInto(QRect(corner, outer), area);
    if (!candidate.intersects(anchor_frame)) {
      window.move(candidate.topLeft());  // a top-level window's position is that of its frame
      return;
    }
  }
  // No room beside it: over it, where it hides least of what the user watches there.
  const int middle = anchor_frame.top() + (anchor_frame.height() - outer.height()) / 2;
  const std::array<QPoint, 3> over = {
      QPoint(anchor_frame.left() + (anchor_frame.width() - outer.width()) / 2, middle),
      QPoint(anchor_frame.left() + kGap, middle),
      QPoint(anchor_frame.right() - kGap - outer.width(), middle),
  };
  QRect best;
  int best_hidden = -1;
  for (const QPoint& corner : over) {
    const QRect candidate = ClampInto(QRect(corner, outer), area);
    const int hidden = Area(candidate.intersected(avoid));
    if (best_hidden < 0 || hidden < best_hidden) {
      best = candidate;
      best_hidden = hidden;
    }
  }
  window.move(best.topLeft());
}

void PlaceBesideOnce(QWidget& window, const QWidget& anchor, const QRect& avoid) {
  // Qt marks a window as moved once anything sets its position.
  if (!window.testAttribute(Qt::WA_Moved)) PlaceBeside(window, anchor, avoid);
}

namespace {

class ScreenKeeper : public QObject {
 public:
  static constexpr const char* kName = "screenKeeper";
  explicit ScreenKeeper(QWidget& window) : QObject(&window), window_(&window) {
    setObjectName(QString::fromLatin1(kName));
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      KeepOnScreen(*window_);
      // The frame comes from the window manager a moment after the window is mapped.
      QTimer::singleShot(kFrameDelayMs, this, [this] {
        if (window_->isVisible()) KeepOnScreen(*window_);
      });
    }
    return false;
  }

 private:
  static constexpr int kFrameDelayMs = 250;
  QWidget* window_;
};

}  // namespace

void KeepOnScreenAtEveryShow(QWidget& window) {
  if (!window.findChild<QObject*>(QString::fromLatin1(ScreenKeeper::kName),
                                  Qt::FindDirectChildrenOnly)) {
    new ScreenKeeper(window);
  }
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
