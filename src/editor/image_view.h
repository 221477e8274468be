#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QWidget>

#include "editor/shapes.h"

class QAction;
class QDialog;
class QScrollBar;
class QToolBar;
class QUndoStack;

namespace zorvan::editor {

// How the picture is fitted into the view; None shows it at the zoom factor.
enum class FitStyle { None, Best, Width, Height, InWindow };

// Runs a modal dialog and says whether it was accepted. Tests put a function here that fills
// the dialog in and answers it, so that no window waits for a person.
using DialogRunner = std::function<bool(QDialog& dialog)>;
bool RunModal(QDialog& dialog);

// Shows a picture of its own at any zoom, with scroll bars, fit styles and a toolbar of picture
// commands, and draws into the picture on request. The mouse is left to whoever listens to its
// Mouse signals; positions are window points of this widget, whose picture area begins below
// the toolbar.
class ImageView : public QWidget {
  Q_OBJECT

 public:
  enum class ViewCursor { Default, ZoomIn, ZoomOut, Scroll };

  // An outline shown on the view's surface, in window points.
  struct Outline {
    Shape shape;
    QPoint a, b;
    bool operator==(const Outline&) const = default;
  };

  // Pixel art is edited at whole zooms: the steps go from 1x to 16x in whole numbers, and only
  // fitting gives a zoom between them (or below 1x, for a picture larger than the view).
  static constexpr int kMinZoomStep = 1;
  static constexpr int kMaxZoomStep = 16;
  static constexpr double kMinZoom = 1.0 / 32;
  static constexpr double kMaxZoom = 64;

  explicit ImageView(QWidget* parent = nullptr);
  ~ImageView() override;

  // The picture. A copy goes in and a copy comes out: nobody else ever holds the view's own.
  // Loading a picture starts a new edit history.
  void LoadPicture(const QImage& picture);
  QImage CopyPicture() const;
  const QImage& Picture() const { return picture_; }

  // Where the picture area begins, in window points.
  QPoint PictureArea() const;
  // Window pixels per picture pixel. Setting it ends any fitting.
  double ZoomFactor() const { return zoom_; }
  void SetZoomFactor(double zoom);
  // One zoom step in or out: the next whole zoom above or below the current one, within
  // kMinZoomStep..kMaxZoomStep. The picture point under a window point of the view stays where
  // it is; without a point, the one in the middle of the picture area.
  void ZoomIn(std::optional<QPoint> at = std::nullopt);
  void ZoomOut(std::optional<QPoint> at = std::nullopt);
  FitStyle Fit() const { return fit_; }
  void SetFit(FitStyle fit);
  // The scale on each axis: the zoom factor, unless fitting into the window stretches the
  // picture.
  double HorizontalScale() const { return h_scale_; }
  double VerticalScale() const { return v_scale_; }
  // The scroll positions count picture pixels: they are the first shown column and row.
  int HorzScrollPosition() const;
  int VertScrollPosition() const;
  void SetHorzScrollPosition(int position);
  void SetVertScrollPosition(int position);
  int FirstColumn() const { return HorzScrollPosition(); }
  int FirstRow() const { return VertScrollPosition(); }

  // Shows a thin outline on the surface, inverting what lies below; showing the same outline
  // again takes it away. The picture is not touched.
  void InvertOutline(Shape shape, QPoint a, QPoint b);
  const std::vector<Outline>& Outlines() const { return outlines_; }

  // The pen, brush and font of the drawing into the picture.
  DrawingAttributes& Attributes() { return attributes_; }
  // Draw into the picture, in picture coordinates, as one step of the edit history each.
  void DrawShape(Shape shape, QPoint a, QPoint b);
  void DrawText(QPoint at, const QString& text);

  void SetViewCursor(ViewCursor cursor);

  // The toolbar's commands that change the picture or the view.
  void OpenPicture();
  void SavePicture();
  void CopyToClipboard();
  void PasteFromClipboard();
  void Rotate(int degrees_clockwise);
  void Flip(bool horizontally);
  // Keeps only the part of the picture that the view shows.
  void CropToShown();
  void ShowInformation();

  QToolBar* ToolBar() const { return tool_bar_; }
  // The widget that shows the picture and takes the mouse.
  QWidget* Surface() const { return surface_; }
  QUndoStack* History() const { return history_; }
  QAction* UndoAction() const { return undo_; }
  QAction* RedoAction() const { return redo_; }
  // Changes made since the picture came in or was last taken out.
  bool HasChangesNotTaken() const;
  void MarkTaken();

  // How the view's dialogs (file choice, information, errors) are run.
  DialogRunner runDialog = RunModal;

 signals:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);
  void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Ctrl with the wheel zooms at the pointer; the wheel scrolls up and down, with Shift (or
  // sideways on a touchpad) left and right.
  void WheelTurned(QWheelEvent* event);
  void ZoomAround(double zoom, std::optional<QPoint> at);
  friend class PictureSurface;

  void CreateActions();
  void UpdateActions();
  // Works out the scales from the fit style and places the toolbar, the surface and the scroll
  // bars.
  void Relayout();
  void PaintSurface(QPainter& painter, const QRect& dirty);
  // Puts a changed picture in place as one step of the edit history; area is the part that
  // changed, or empty for all of it.
  void ChangePicture(const QString& what, const QImage& changed, const QRect& area = {});
  // Puts a part of the picture in place at area, or the whole picture when area is empty.
  void ApplyPicture(const QImage& part, const QRect& area);
  // A rectangle of picture pixels in surface coordinates.
  QRect SurfaceRect(const QRect& picture_area) const;
  // The picture pixels that the surface shows, whole or in part.
  QRect ShownPart() const;
  void Message(const QString& caption, const QString& text);

  QImage picture_;
  FitStyle fit_ = FitStyle::None;
  double zoom_ = 1.5;
  double h_scale_ = 1.5;
  double v_scale_ = 1.5;
  std::vector<Outline> outlines_;
  DrawingAttributes attributes_;

  QToolBar* tool_bar_;
  QWidget* surface_;
  QScrollBar* h_bar_;
  QScrollBar* v_bar_;
  QWidget* corner_;
  QUndoStack* history_;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  std::vector<std::pair<FitStyle, QAction*>> fit_actions_;
  QAction* save_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* paste_ = nullptr;
  QAction* crop_ = nullptr;
  QPoint wheel_rest_;  // wheel turns of less than a notch, kept for the next
};

}  // namespace zorvan::editor
