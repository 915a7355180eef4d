// Answers the modal message boxes that the window opens while a test's click runs (a question
// inside a procedure loop, the error box): a repeating timer finds the open box, notes its title
// and text, and presses the button the test chose.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <vector>

class TModalAnswerer : public QObject {
public:
    // The answers in the order the boxes come; the last one answers every further box.
    explicit TModalAnswerer(std::vector<QMessageBox::StandardButton> answers);

    // "title: text" of every box answered so far.
    const QStringList& Seen() const { return FSeen; }

private:
    void AnswerOpenBox();

    std::vector<QMessageBox::StandardButton> FAnswers;
    QStringList FSeen;
    QTimer FTimer;
};
