#include "wizard/qt/WindowReportSink.h"

#include <QtWidgets/QLabel>

#include "wizard/qt/AppendRichText.h"

void TWindowReportSink::AppendLog(const std::string& line) { AppendRichText(&FLog, line); }

void TWindowReportSink::SetStatus(const std::string& text) { FStatusLine.setText(BoxText(text)); }
