#include "wizard/qt/Unit2.h"

#include <QtGui/QScreen>

#include "wizard/qt/FontStandIn.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent), TForm2Components(this) {
    // A dialog border with a title but no title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    UseLocalFaces(*this);
    if (const QScreen* shown = screen()) move(shown->availableGeometry().center() - rect().center());
    Form2 = this;
}

TForm2::~TForm2() {
    if (Form2 == this) Form2 = nullptr;
}
