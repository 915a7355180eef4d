#include "wizard/qt/WindowReportSink.h"

#include <QtWidgets/QLabel>

#include "wizard/qt/AppendRichText.h"

void TWindowReportSink::AppendLog(const std::string& line) { AppendRichText(&FLog, line); }

// A text wider than the status line ends in "…"; the whole text is its tooltip (and in the log).
void TWindowReportSink::SetStatus(const std::string& text) {
    const QString whole = BoxText(text);
    const int room = FStatusLine.width() - 2 * FStatusLine.margin();
    const QString shown = FStatusLine.fontMetrics().elidedText(whole, Qt::ElideRight, room > 0 ? room : 1);
    FStatusLine.setText(shown);
    FStatusLine.setToolTip(shown == whole ? QString() : whole);
}
