#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QPoint>
#include <QScrollArea>
#include <QWidget>

#include "editor/image_view.h"

class QAction;
class QColorDialog;
class QComboBox;
class QFontDialog;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace zorvan::editor {

// The picture editor (DrawForm): a picture view on the right, and on the left the outline, fill,
// tool, sample text and font, and the picture coordinates under the mouse. A left drag draws the
// chosen tool's figure as an inverted rubber band and, on release, into the picture; Ctrl with a
// click zooms; any other button drags the picture about.
class TDrawForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPanelWidth = 193;  // or what a larger font needs: PanelWidth()

  explicit TDrawForm(QWidget* parent = nullptr);
  ~TDrawForm() override;

  // Takes a copy of a picture, keeping the view's fit style; a hidden editor shows itself with
  // the picture fitted best.
  void ShowPicture(const QImage& picture);
  // A new copy of the picture as it stands.
  QImage TakePicture() const;

  // How the editor's dialogs run (the colour and font dialogs and the view's own).
  DialogRunner runDialog = RunModal;

  // Event handlers.
  void FormCreate();
  void FormResize();
  void OnViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);
  void OnViewMouseMove(QPoint at);
  void OnViewMouseUp(Qt::MouseButton button, QPoint at);
  void OnLineStyleChanged();
  void OnFillStyleChanged();
  void OnLineWidthChanged();
  void OnLineColourClicked();
  void OnFillColourClicked();
  void OnFontClicked();

  // Esc: hides the editor, asking first when the picture has changes not yet taken back.
  void CloseAsked();
  QAction* closeAction;

  // The picture point under a window point of the view, rounded half to even.
  QPoint PicturePoint(QPoint window) const;

  // Editor state.
  bool Drawing = false;
  bool Panning = false;
  QPoint StartPoint;
  QPoint EndPoint;
  struct {
    QPoint point;
    int horizontal = 0;
    int vertical = 0;
  } PanOrigin;

  // Controls.
  QFrame* controlPanel;
  // Holds the panel, and scrolls it where the window is shorter than the panel (a large scale on
  // a small screen).
  QScrollArea* controlPanelArea;
  ImageView* imageView;
  QToolButton* undoButton;
  QToolButton* redoButton;
  QComboBox* cbLineStyle;
  QSpinBox* speLineWidth;
  QPushButton* btnLineColor;
  QLineEdit* ebLineColor;
  QComboBox* cbFillstyle;
  QPushButton* btnFillColor;
  QLineEdit* ebFillColor;
  QComboBox* cbTool;
  QLineEdit* ebSampleText;
  QPushButton* btnFont;
  QLineEdit* ebFont;
  QLineEdit* ebStart;
  QLineEdit* ebEnd;
  QColorDialog* colourDialog;
  QFontDialog* fontDialog;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Keeps the panel's spin box from taking the undo and redo keys for its own text.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  int PanelWidth() const;
  int ScrollBarWidth() const;
  // Shows or takes away the chosen tool's rubber band from StartPoint to EndPoint.
  void ShowRubberBand();
  void EraseRubberBand();
  // Opens the shared colour dialog on the colour chosen last; the chosen colour, or none.
  std::optional<QColor> ChooseColour();

  std::optional<ImageView::Outline> band_;  // the rubber band on the view, if any
  QColor dialog_colour_ = Qt::black;
};

// The program's one picture editor: made on the first ShowPicture, then hidden and shown but
// kept until the program ends.
class PictureEditor {
 public:
  PictureEditor();
  ~PictureEditor();

  void ShowPicture(const QImage& picture);
  // A new copy of the editor's picture; nothing while no editor was ever made.
  std::optional<QImage> TakePicture() const;
  // The editor, once made.
  TDrawForm* Form() const { return form_.get(); }

  // Places the editor when it has just been made, before it is first shown.
  std::function<void(QWidget& editor)> placeNew;

 private:
  std::unique_ptr<TDrawForm> form_;
};

}  // namespace zorvan::editor
