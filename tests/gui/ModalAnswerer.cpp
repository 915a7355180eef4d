/*
 * Polls every 20 ms for the active modal message box and clicks the next chosen button, recording
 * each box it answers.
 */
#include "ModalAnswerer.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

TModalAnswerer::TModalAnswerer(std::vector<QMessageBox::StandardButton> answers) : FAnswers(std::move(answers)) {
    connect(&FTimer, &QTimer::timeout, this, &TModalAnswerer::AnswerOpenBox);
    FTimer.start(20);
}

void TModalAnswerer::AnswerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // FSeen counts the boxes answered, so with two answers the third box takes index min(2, 1) =
    // 1.
    const size_t index = std::min(static_cast<size_t>(FSeen.size()), FAnswers.size() - 1);
    QAbstractButton* button = box->button(FAnswers[index]);
    if (!button) return;  // not the box this answer is for; leave it to the test's time limit
    FSeen.append(box->windowTitle() + ": " + box->text());
    button->click();
}
