#include "wizard/qt/AppendRichText.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QPlainTextEdit>

QString BoxText(const char* bytes, size_t size) {
    QString text = QString::fromLatin1(bytes, static_cast<qsizetype>(size));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString WholeText(const QPlainTextEdit& box) {
    // The raw text: unlike toPlainText() it keeps a no-break space (byte 0xA0) as it is.
    QString text = box.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void AppendRichText(QPlainTextEdit* box, const std::string& text) {
    box->setUpdatesEnabled(false);
    box->setPlainText(WholeText(*box) + BoxText(text));
    box->moveCursor(QTextCursor::End);
    box->ensureCursorVisible();
    box->setUpdatesEnabled(true);
}
