#pragma once

#include <functional>
#include <string>

#include <QString>

#include "conversion/conversion_host.h"

class QWidget;

namespace zorvan::ui {

// One modal message: a text, a caption and an icon, with an OK button, or with OK and Cancel when
// the program asks a question.
struct MessageRequest {
  QString text;
  QString caption;
  MessageIcon icon = MessageIcon::Information;
  bool ok_cancel = false;
};

// Shows a message modally and returns true for OK. The window holds one of these so that tests
// can answer its boxes without anyone clicking.
using MessageBoxFunction = std::function<bool(QWidget* parent, const MessageRequest&)>;

bool ShowMessageBox(QWidget* parent, const MessageRequest& request);

// A question with the buttons "Да" (the default) and "Нет", and a check box under it when
// check_box is not empty.
struct YesNoQuestion {
  QString text;
  QString caption;
  QString check_box;
};
struct YesNoAnswer {
  bool yes = false;
  bool checked = false;
};
using QuestionFunction = std::function<YesNoAnswer(QWidget* parent, const YesNoQuestion&)>;

YesNoAnswer AskYesNo(QWidget* parent, const YesNoQuestion& question);

// The caption of the error report and of the program's own dialogs.
QString ApplicationTitle();

// The text of the error report: the error's message, with a full stop added when it does not
// already end in a character that sorts at or before ".".
QString ErrorReportText(const QString& message);

// Runs a command at an event boundary: whatever the command raises is shown in the error report
// and goes no further, so no exception ever crosses the window system's event dispatch.
void RunGuarded(const std::function<void()>& command,
                const std::function<void(const QString& message)>& report);

}  // namespace zorvan::ui
